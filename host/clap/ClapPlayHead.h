#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace dvx::clap
{
// The host's transport as the processor's play head. The transport describes one moment in the block
// (its start, or the time of a transport event); the processor is asked for the position at the start of
// the part of the block it is processing, which moves on from there at the host's tempo while it plays.
// Audio thread only.
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate > 0.0 ? rate : 48000.0; }

    // The block's transport (null when the host gives none), valid from the block's first sample.
    void setTransport (const clap_event_transport_t* transport) noexcept;
    // A transport event that takes over from sample `time` of the block.
    void setTransportFrom (const clap_event_transport_t& transport, uint32_t time) noexcept;
    // The processor is about to process from sample `offset` of the block.
    void moveTo (uint32_t offset) noexcept { chunkStart = offset; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    clap_event_transport_t current {};
    bool hasTransport = false;
    uint32_t transportTime = 0;
    uint32_t chunkStart = 0;
    double sampleRate = 48000.0;
};
} // namespace dvx::clap
