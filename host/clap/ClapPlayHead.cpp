/*
 * Turns the host's transport event into the position the framework's processor asks for. The two
 * setters store a copy of the event and the sample at which it holds; getPosition moves that
 * position forward to chunkStart and fills in only the fields whose flags the host has set.
 */
#include "ClapPlayHead.h"

namespace dvx::clap
{
namespace
{
// Beat and second positions arrive as fixed-point integers; dividing by the factor gives beats or
// seconds.
double fromBeatTime (clap_beattime t) noexcept
{
    return static_cast<double> (t) / static_cast<double> (CLAP_BEATTIME_FACTOR);
}
double fromSecTime (clap_sectime t) noexcept
{
    return static_cast<double> (t) / static_cast<double> (CLAP_SECTIME_FACTOR);
}
} // namespace

void ClapPlayHead::setTransport (const clap_event_transport_t* transport) noexcept
{
    // Without a transport getPosition returns nothing, and the copy from an earlier call is left
    // unused.
    hasTransport = transport != nullptr;
    if (hasTransport)
        current = *transport;
    transportTime = 0;
    chunkStart = 0;
}

void ClapPlayHead::setTransportFrom (const clap_event_transport_t& transport, uint32_t time) noexcept
{
    // The event applies from sample time on, so getPosition counts from there and not from sample
    // 0.
    hasTransport = true;
    current = transport;
    transportTime = time;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (! hasTransport)
        return {};

    const auto flags = current.flags;
    const bool playing = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    const bool hasTempo = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0;

    // Samples between the moment the transport describes and the start of the current chunk.
    const double elapsed =
        playing ? static_cast<double> (chunkStart) - static_cast<double> (transportTime) : 0.0;

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    if (hasTempo)
        info.setBpm (current.tempo);

    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        // At 120 bpm and 48000 Hz a sample lasts 1/24000 beat, so 192 samples add 0.008 beats.
        // Without a tempo the beat position stays at the event's value.
        const double beatsPerSample = hasTempo ? current.tempo / 60.0 / sampleRate : 0.0;
        info.setPpqPosition (fromBeatTime (current.song_pos_beats) + elapsed * beatsPerSample);
        info.setPpqPositionOfLastBarStart (fromBeatTime (current.bar_start));
        info.setBarCount (current.bar_number);

        if ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
            info.setLoopPoints (LoopPoints { fromBeatTime (current.loop_start_beats),
                                             fromBeatTime (current.loop_end_beats) });
    }

    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const double seconds = fromSecTime (current.song_pos_seconds) + elapsed / sampleRate;
        info.setTimeInSeconds (seconds);
        // Derived from the advanced seconds so both agree: 2.004 s at 48000 Hz is sample 96192.
        info.setTimeInSamples (static_cast<juce::int64> (std::llround (seconds * sampleRate)));
    }

    // A signature with a zero or negative part is left unset, even if flagged.
    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && current.tsig_num > 0 && current.tsig_denom > 0)
        info.setTimeSignature (TimeSignature { current.tsig_num, current.tsig_denom });

    return info;
}
} // namespace dvx::clap
