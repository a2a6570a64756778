#include "DravixFxProcessor.h"
#include "Motion.h"

#include <cstdint>
#include <cstring>

namespace
{
float decibelsToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f; }

float peakOf (const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = juce::jmax (peak, std::abs (samples[i]));
    return peak;
}

// True when no sample is an infinity or NaN (every exponent bit set). Counted on the bits, so that the
// loop stays vectorised.
bool allFinite (const float* samples, int numSamples) noexcept
{
    int nonFinite = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        nonFinite += (bits & 0x7f800000u) == 0x7f800000u ? 1 : 0;
    }
    return nonFinite == 0;
}

// The magnitude's bits of a sample, the ordering of the magnitudes kept; 0 for a NaN, which a peak passes over.
inline std::uint32_t magnitudeBits (float sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    bits &= 0x7fffffffu;
    return bits > 0x7f800000u ? 0u : bits;
}

inline float floatOfBits (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// The input gain on a stereo sub-block, and the largest magnitude after it. The peak is taken on the bits
// (for floats that are not NaN their order is the magnitudes'), so the loop is vectorised.
float applyInputGain (float* l, float* r, int numSamples, float gain) noexcept
{
    std::uint32_t peak = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        l[i] *= gain;
        r[i] *= gain;
        const std::uint32_t a = magnitudeBits (l[i]), b = magnitudeBits (r[i]);
        peak = peak < a ? a : peak;
        peak = peak < b ? b : peak;
    }
    return floatOfBits (peak);
}

float applyInputGain (float* samples, int numSamples, float gain) noexcept
{
    std::uint32_t peak = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        samples[i] *= gain;
        const std::uint32_t a = magnitudeBits (samples[i]);
        peak = peak < a ? a : peak;
    }
    return floatOfBits (peak);
}

// Output gain, a gain per sample and the clip for one channel of a sub-block; false when a value before the
// clip is not finite (the clip would pass NaN and hide an infinity). Counted on the bits and without a branch,
// so that the loop stays vectorised.
bool applyOutputGains (float* samples, int numSamples, float outGain, const float* gains) noexcept
{
    int nonFinite = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float value = outGain * samples[i] * gains[i];
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        nonFinite += (bits & 0x7f800000u) == 0x7f800000u ? 1 : 0;
        samples[i] = juce::jlimit (-1.0f, 1.0f, value);
    }
    return nonFinite == 0;
}

// A value that is not finite, from the host or made inside a module, would stay in every recursive
// module's memory for ever. The block that carried it leaves as silence and the rack starts again from
// rest; the two envelopes are cleared only if they caught it. Clearing allocates nothing and locks
// nothing.
void recoverFromNonFinite (EffectRack& rack, float* left, float* right, int numSamples, float& motionFollower,
                           float& duckEnvelope) noexcept
{
    juce::FloatVectorOperations::clear (left, numSamples);
    if (right != left)
        juce::FloatVectorOperations::clear (right, numSamples);

    rack.reset();
    if (! std::isfinite (motionFollower))
        motionFollower = 0.0f;
    if (! std::isfinite (duckEnvelope))
        duckEnvelope = 0.0f;
}
} // namespace

void DravixFxProcessor::refreshParamBlock() noexcept
{
    // One load per float of the block through pointers resolved at construction: no lookup and no test.
    float values[ParamBlock::numValues];
    for (size_t i = 0; i < blockSources.size(); ++i)
        values[i] = blockSources[i]->load (std::memory_order_relaxed);
    std::memcpy (&paramBlock, values, sizeof (values));
}

DravixFxProcessor::Transport DravixFxProcessor::readTransport() const
{
    Transport transport;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            transport.bpm = position->getBpm().orFallback (128.0);
            transport.ppqPosition = position->getPpqPosition().orFallback (0.0);
            transport.playing = position->getIsPlaying();
        }
    }
    return transport;
}

void DravixFxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    refreshParamBlock();

    const auto transport = readTransport();
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const double beatsPerSample = transport.bpm / 60.0 / sampleRate;
    const double blockStart = transport.playing ? transport.ppqPosition : songPosition;
    songPosition = blockStart + numSamples * beatsPerSample;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 && getChannelCountOfBus (true, 0) > 1 ? buffer.getWritePointer (1) : left;

    // The sidechain's channels follow the main input's in the host buffer.
    int sidechainFirst = 0, sidechainCount = 0;
    if (getBusCount (true) >= 2 && getBus (true, 1)->isEnabled())
    {
        sidechainFirst = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        sidechainCount = juce::jmin (getChannelCountOfBus (true, 1), numChannels - sidechainFirst);
    }
    const bool sidechainAvailable = sidechainCount > 0;

    const float inGain = decibelsToGain (paramBlock.input);
    const float outGain = decibelsToGain (paramBlock.output);
    const bool motionOn = dvx::choiceIndex (paramBlock.modSrc) > dvx::motion::off;
    const bool peakHeard = dvx::choiceIndex (paramBlock.modSrc) == dvx::motion::envelope;
    const bool duckOn = dvx::isOn (paramBlock.duckOn);
    const int subBlockLength = dvx::subBlockLength (paramBlock, preparedBlockSize);
    lastSubBlockLength = subBlockLength;

    const float followerCoef = motionOn ? dvx::followerCoefficient (subBlockLength, sampleRate) : 0.0f;
    const float releaseCoef = duckOn ? dvx::duckReleaseCoefficient (paramBlock.duckRel, sampleRate) : 0.0f;

    bool healthy = true;
    for (int start = 0; start < numSamples; start += subBlockLength)
    {
        const int n = juce::jmin (subBlockLength, numSamples - start);
        float* l = left + start;
        float* r = right + start;

        // The input's peak is heard only by MOTION's envelope, and a gain of exactly 1 changes nothing.
        float inputPeak = 0.0f;
        if (peakHeard)
            inputPeak = r != l ? applyInputGain (l, r, n, inGain) : applyInputGain (l, n, inGain);
        else if (inGain != 1.0f)
            for (float* channel : { l, r != l ? r : nullptr })
                if (channel != nullptr)
                    juce::FloatVectorOperations::multiply (channel, inGain, n);

        float sidechainPeak = 0.0f;
        if (sidechainAvailable)
            for (int ch = 0; ch < sidechainCount; ++ch)
                sidechainPeak = juce::jmax (sidechainPeak,
                                            peakOf (buffer.getReadPointer (sidechainFirst + ch, start), n));

        const double position = blockStart + start * beatsPerSample;
        RackParams frame = paramBlock.rack;
        const float volume = dvx::applyMotion (frame, paramBlock, { position, inputPeak, sidechainPeak },
                                               followerCoef, motionFollower);

        const auto order = rack.getOrderWord();
        for (int slot = 0; slot < ModuleId::count; ++slot)
            rack.processModule (EffectRack::moduleInSlot (order, slot), l, r, n, frame, transport.bpm);

        if (duckOn)
        {
            // DUCK's gains first (the envelope runs from sample to sample), then both channels through them.
            const auto duck = dvx::duckSubBlock (paramBlock, position, beatsPerSample, sidechainPeak,
                                                 sidechainAvailable, releaseCoef, volume);
            jassert (n <= dvx::motion::modulatedSubBlock); // DUCK always cuts the block into short sub-blocks
            float gains[dvx::motion::modulatedSubBlock];
            for (int i = 0; i < n; ++i)
                gains[i] = dvx::duckGain (duck, i, duckEnvelope);
            healthy = applyOutputGains (l, n, outGain, gains) && healthy;
            if (r != l)
                healthy = applyOutputGains (r, n, outGain, gains) && healthy;
        }
        else
        {
            // The rack's output and the one gain are checked apart from the clip, which stays vectorised.
            healthy = healthy && allFinite (l, n) && (r == l || allFinite (r, n))
                      && std::isfinite (outGain * volume);
            for (int i = 0; i < n; ++i)
            {
                l[i] = juce::jlimit (-1.0f, 1.0f, outGain * l[i] * volume);
                if (r != l)
                    r[i] = juce::jlimit (-1.0f, 1.0f, outGain * r[i] * volume);
            }
        }
    }

    if (! healthy)
        recoverFromNonFinite (rack, left, right, numSamples, motionFollower, duckEnvelope);
}
