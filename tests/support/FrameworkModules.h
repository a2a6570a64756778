/*
 * Four stereo effects that work in place on a left and a right buffer and read their settings from
 * RackParams on each process call. prepare has to come first, as it sets the rate, block size and
 * memory that process relies on. Phaser and Eq remember the settings they last applied and act
 * only on changes, while Compressor and Delay work out their coefficients again in each enabled
 * call. Filter memories, envelopes, delay lines and phases carry over between blocks. Each module
 * leaves the audio untouched when switched off.
 */
#pragma once

#include "dsp/OnePoleLowPass.h"
#include "dsp/RackParams.h"
#include "dsp/RationalTanh.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

// The phaser, EQ, compressor and tape delay as they were first written, on the framework's classes and with
// the standard library's transcendental functions: the reference the modules' own inner loops are held to.
namespace framework_modules
{
class Phaser
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        maxBlockSize = static_cast<int> (spec.maximumBlockSize);
        phaser.prepare (spec);
        phaser.setCentreFrequency (900.0f);
        phaser.setMix (1.0f);
        // Makes the next enabled block apply its settings and then reset the phaser, in that
        // order.
        settled = false;
        haveSettings = false;
    }

    // The settings stay applied; clearing settled only asks for one more reset at the next enabled
    // block.
    void reset()
    {
        phaser.reset();
        settled = false;
    }

    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept
    {
        if (! dvx::isOn (p.phasOn))
            return;
        // Half the mix setting, so full mix blends dry and phase-shifted sound equally, where the
        // notches are deepest.
        const float settings[] = { p.phasRate, p.phasDepth, p.phasFb, 0.5f * p.phasMix };
        if (! haveSettings || ! std::equal (std::begin (settings), std::end (settings), lastSettings))
        {
            phaser.setRate (settings[0]);
            phaser.setDepth (settings[1]);
            phaser.setFeedback (settings[2]);
            phaser.setMix (settings[3]);
            std::copy (std::begin (settings), std::end (settings), lastSettings);
            haveSettings = true;
        }
        // Runs after the setters so that the framework's smoothed parameters begin at the new
        // values instead of gliding towards them.
        if (! settled)
        {
            phaser.reset();
            settled = true;
        }
        float* channels[] = { left, right };
        // Splits calls longer than the prepared block size, which is also the loop's step, so
        // prepare must have set it. The last piece holds the remainder.
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            const auto length = static_cast<size_t> (juce::jmin (maxBlockSize, numSamples - start));
            juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (start), length);
            phaser.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

private:
    juce::dsp::Phaser<float> phaser;
    int maxBlockSize = 0;
    bool settled = false, haveSettings = false;
    float lastSettings[4] {};
};

// Three second-order filters in series per channel: a low shelf at 120 Hz, a peak at the chosen
// frequency and a high shelf at 8 kHz.
class Eq
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        // The flat design passes audio unchanged and is already second order, so prepare sizes the
        // filter memories before a shelf or peak takes its place.
        for (auto* band : { &low, &mid, &high })
            for (auto& filter : *band)
            {
                *filter.coefficients = Design { 1, 0, 0, 1, 0, 0 };
                filter.prepare (spec);
            }
        // Marks the designs as out of date: a setting other than -99 makes process design its band
        // again, now for the new rate.
        cached.fill (-99.0f);
    }

    // Clears the filter memories only; the designs and their cached settings still belong
    // together.
    void reset()
    {
        for (auto* band : { &low, &mid, &high })
            for (auto& filter : *band)
                filter.reset();
    }

    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept
    {
        using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
        if (! dvx::isOn (p.eqOn))
            return;
        // Keeps design frequencies below half the sample rate. At 16 kHz the high shelf moves from
        // 8000 to 7840 Hz.
        const auto fitted = [this] (float f) { return std::min (f, static_cast<float> (0.49 * sampleRate)); };
        const auto gain = [] (float dB) { return juce::Decibels::decibelsToGain (dB); };
        // An exact comparison works here because the cache holds the very value that was last
        // used, so an unchanged setting costs no new design.
        if (p.eqLow != cached[0])
        {
            cached[0] = p.eqLow;
            assign (low, Maker::makeLowShelf (sampleRate, fitted (120.0f), 0.7f, gain (p.eqLow)));
        }
        // The peak depends on gain and frequency, so a change of either one designs it again.
        if (p.eqMid != cached[1] || p.eqMidf != cached[2])
        {
            cached[1] = p.eqMid;
            cached[2] = p.eqMidf;
            assign (mid, Maker::makePeakFilter (sampleRate, fitted (p.eqMidf), 0.8f, gain (p.eqMid)));
        }
        if (p.eqHigh != cached[3])
        {
            cached[3] = p.eqHigh;
            assign (high, Maker::makeHighShelf (sampleRate, fitted (8000.0f), 0.7f, gain (p.eqHigh)));
        }
        for (int i = 0; i < numSamples; ++i)
        {
            const float xl = left[i], xr = right[i];
            left[i] = high[0].processSample (mid[0].processSample (low[0].processSample (xl)));
            right[i] = high[1].processSample (mid[1].processSample (low[1].processSample (xr)));
        }
    }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Design = std::array<float, 6>;

    // Overwrites the coefficients each filter already owns and leaves its memory alone, so a
    // change of gain does not interrupt the signal. Both channels get the same design.
    static void assign (std::array<Filter, 2>& filters, const Design& design) noexcept
    {
        for (auto& filter : filters)
            *filter.coefficients = design;
    }

    std::array<Filter, 2> low, mid, high;
    double sampleRate = 48000.0;
    // Settings behind the current designs, in the order low gain, mid gain, mid frequency, high
    // gain.
    std::array<float, 4> cached {};
};

// Follows the louder of the two channels and gives both the same gain, either over the full range
// or separately in three bands split at 120 and 2500 Hz.
class Compressor
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = static_cast<float> (spec.sampleRate);
        const std::pair<Splitter*, std::pair<Splitter::Type, float>> splitters[] = {
            { &lowPass120, { Splitter::Type::lowpass, 120.0f } },
            { &highPass120, { Splitter::Type::highpass, 120.0f } },
            { &lowPass2500, { Splitter::Type::lowpass, 2500.0f } },
            { &highPass2500, { Splitter::Type::highpass, 2500.0f } },
        };
        for (const auto& [filter, setting] : splitters)
        {
            // Two channels whatever the spec says, since process addresses channels 0 and 1.
            filter->prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
            filter->setType (setting.first);
            filter->setCutoffFrequency (setting.second);
        }
        reset();
    }

    void reset()
    {
        for (auto* filter : { &lowPass120, &highPass120, &lowPass2500, &highPass2500 })
            filter->reset();
        envelopes.fill (0.0f);
    }

    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept
    {
        if (! dvx::isOn (p.compOn))
            return;
        // The share of the old envelope kept per sample. 10 ms at 48 kHz is 480 samples, giving
        // exp(-1/480), about 0.998; after that time the envelope has covered some 63 % of a step.
        const float attack = std::exp (-1.0f / (p.compAtk * 0.001f * sampleRate));
        const float release = std::exp (-1.0f / (p.compRel * 0.001f * sampleRate));
        const float makeup = juce::Decibels::decibelsToGain (p.compGain);
        // The slope is the share of the excess that gets removed: 0.75 at ratio 4, nothing at
        // ratio 1.
        const float threshold = p.compThresh, slope = 1.0f - 1.0f / p.compRatio, amount = p.compAmt;
        const bool multiband = p.compMode > 0.5f;

        // Updates one band's envelope and turns its level into a gain. With a threshold of -20 dB
        // and a slope of 0.75, a level of -10 dB is lowered by 7.5 dB. With upward set, a level of
        // -40 dB is raised by 0.5 * 20 * 0.75 = 7.5 dB.
        const auto bandGain = [&] (int band, float x, bool upward)
        {
            auto& e = envelopes[static_cast<size_t> (band)];
            // A rising level uses the attack time, a falling or equal one the release time.
            const float factor = x > e ? attack : release;
            e = (1.0f - factor) * x + factor * e;
            const float lv = juce::Decibels::gainToDecibels (e);
            float g = 0.0f;
            if (lv > threshold)
                g = -(lv - threshold) * slope;
            else if (upward && lv > -70.0f)
                g = std::min (0.5f * (threshold - lv) * slope, 12.0f);
            return juce::Decibels::decibelsToGain (g);
        };

        for (int i = 0; i < numSamples; ++i)
        {
            const float xl = left[i], xr = right[i];
            float wl = 0.0f, wr = 0.0f;
            if (multiband)
            {
                // First splits at 120 Hz, then splits the upper part at 2500 Hz. Each filter runs
                // once per channel and frame, because each call moves its memory on.
                const float restL = highPass120.processSample (0, xl),
                            restR = highPass120.processSample (1, xr);
                const float bandL[] = { lowPass120.processSample (0, xl),
                                        lowPass2500.processSample (0, restL),
                                        highPass2500.processSample (0, restL) };
                const float bandR[] = { lowPass120.processSample (1, xr),
                                        lowPass2500.processSample (1, restR),
                                        highPass2500.processSample (1, restR) };
                for (int b = 0; b < 3; ++b)
                {
                    // One gain from the louder channel keeps the stereo balance; separate gains
                    // would pull the image to one side.
                    const float g = bandGain (b, std::max (std::abs (bandL[b]), std::abs (bandR[b])), true);
                    wl += bandL[b] * g;
                    wr += bandR[b] * g;
                }
            }
            else
            {
                // Uses envelope 0, which is also the low band's, so a change of mode carries on
                // from that value. This mode only lowers levels.
                const float g = bandGain (0, std::max (std::abs (xl), std::abs (xr)), false);
                wl = g * xl;
                wr = g * xr;
            }
            // Makeup gain acts on the compressed part alone, so an amount of 0 returns the input.
            left[i] = xl + amount * (wl * makeup - xl);
            right[i] = xr + amount * (wr * makeup - xr);
        }
    }

private:
    using Splitter = juce::dsp::LinkwitzRileyFilter<float>;
    Splitter lowPass120, highPass120, lowPass2500, highPass2500;
    std::array<float, 3> envelopes {};
    float sampleRate = 48000.0f;
};

// The delay, all three modes, with the standard library's sine for the tape wow.
class Delay
{
public:
    enum Mode
    {
        stereo = 0,
        pingPong = 1,
        tape = 2
    };

    static constexpr int numTimes = 7;
    static constexpr double beatsPerTime[numTimes] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0 };
    static constexpr float minDelaySamples = 16.0f;
    static constexpr double minBpm = 20.0;

    // Allocates both lines (zeroed) for the sample rate.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Zeroes both lines and unsets the glide; the write position, tone filters and wow phase carry on.
    void reset();

    // Processes both channels in place. While switched off it only unsets the glide, so the next enabled call
    // starts at its target time; the lines keep their echoes.
    void process (float* left, float* right, int numSamples, const RackParams& p, double bpm) noexcept;

    // The limited target time in samples for a time choice and tempo at the prepared rate.
    float targetDelaySamples (int timeIndex, double bpm) const noexcept;

    int getLineLength() const noexcept { return lineLength; }
    float getCurrentDelay() const noexcept { return currentDelay; }

private:
    double sampleRate = 48000.0;
    std::vector<float> lines[2]; // sized in prepare only
    int lineLength = 0;          // N = trunc(8 * sampleRate) + 4
    int writeIndex = 0;          // next position written, 0 <= writeIndex < N
    float currentDelay = -1.0f;  // after the glide, in samples; negative means unset
    float toneState[2] {};
    double wowPhase = 0.0; // tape wow, in cycles
};

namespace delay_detail
{
constexpr float glideFactor = 0.0005f; // one-pole glide per sample, a time constant of 2000 samples
constexpr double wowRateHz = 0.6;
constexpr float wowDepth = 0.003f;
constexpr float tapeDrive = 1.2f;
constexpr float dryCut = 0.3f; // the dry signal falls to 70 % at full mix

// Dividing by the drive takes back the gain applied in front of the curve, so the drive sets how
// soon the signal bends and not how loud it is written.
inline float tapeWrite (float v) noexcept { return dvx::saturate (tapeDrive * v) / tapeDrive; }
} // namespace delay_detail
using namespace delay_detail;

inline void Delay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Eight seconds plus four samples, 384004 at 48 kHz. Four beats at 20 BPM would need 12
    // seconds, so targetDelaySamples has to limit such times.
    lineLength = static_cast<int> (8.0 * sampleRate) + 4;
    for (auto& line : lines)
        line.assign (static_cast<size_t> (lineLength), 0.0f);

    // A new rate may shorten the lines; the write position must stay inside them.
    writeIndex %= lineLength;
}

inline void Delay::reset()
{
    // Fills in place without changing the size, so nothing is allocated.
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    currentDelay = -1.0f;
}

inline float Delay::targetDelaySamples (int timeIndex, double bpm) const noexcept
{
    // "! (bpm >= minBpm)" also catches a tempo that is not a number.
    const double tempo = bpm >= minBpm ? bpm : minBpm;
    // An index outside the table takes the nearest end.
    const double beats = beatsPerTime[juce::jlimit (0, numTimes - 1, timeIndex)];
    // 0.75 beats at 120 BPM last 0.375 seconds, which is 18000 samples at 48 kHz.
    const auto target = static_cast<float> (beats * 60.0 / tempo * sampleRate);

    if (target < minDelaySamples)
        return minDelaySamples;
    return std::min (target, static_cast<float> (lineLength - 8));
}

inline void Delay::process (float* left, float* right, int numSamples, const RackParams& p,
                            double bpm) noexcept
{
    if (! dvx::isOn (p.dlyOn))
    {
        currentDelay = -1.0f;
        return;
    }
    // Until prepare has run there are no lines to read or write, so the audio passes unchanged.
    if (lineLength <= 0)
        return;

    const int mode = juce::jlimit (0, 2, dvx::choiceIndex (p.dlyMode));
    const float target = targetDelaySamples (dvx::choiceIndex (p.dlyTime), bpm);
    // From the unset state the delay jumps straight to its target; later changes glide there.
    if (currentDelay < 0.0f)
        currentDelay = target;

    // The corner runs from 300 Hz to 15 kHz in equal ratios; a tone of 0.5 gives about 2121 Hz.
    const float toneStep =
        dvx::onePoleStep (300.0f * std::pow (50.0f, p.dlyTone), static_cast<float> (sampleRate));
    const float fb = p.dlyFb;
    const float mix = p.dlyMix;
    const float dryLoss = dryCut * mix;
    const double wowIncrement = wowRateHz / sampleRate;

    const auto length = static_cast<float> (lineLength);
    // The tape wow may stretch the longest time past the line; the read never reaches further back than this.
    const auto longest = static_cast<float> (lineLength - 8);
    float* const lineL = lines[0].data();
    float* const lineR = lines[1].data();

    for (int n = 0; n < numSamples; ++n)
    {
        const float inL = left[n];
        const float inR = right[n];

        // Moving the read position bit by bit turns a change of time into a short slide in pitch
        // instead of a click.
        currentDelay = currentDelay + (target - currentDelay) * glideFactor;

        float d = currentDelay;
        if (mode == tape)
        {
            wowPhase += wowIncrement;
            if (wowPhase > 1.0)
                wowPhase -= 1.0;
            // The wow swings the delay by 0.3 % either way, so 18000 samples vary by up to 54.
            d = std::min (currentDelay
                              * (1.0f + wowDepth * std::sin (static_cast<float> (wowPhase) * 6.2831853f)),
                          longest);
        }

        // The read position wraps around the line. With a line of 384004 samples, write position
        // 10 and a delay of 16.25, r is -6.25 and becomes 383997.75.
        float r = static_cast<float> (writeIndex) - d;
        if (r < 0.0f)
            r += length;
        if (r >= length) // a read just behind position 0 can round up to the line length
            r -= length;
        const int i0 = static_cast<int> (r);
        // The neighbour of the last sample is the first one, as the line is a ring.
        const int i1 = i0 + 1 < lineLength ? i0 + 1 : 0;
        const float fraction = r - static_cast<float> (i0);

        // Blends the two neighbours by the fraction: a position ending in .75 takes a quarter of
        // the first and three quarters of the second. Without this a gliding delay would move in
        // whole-sample steps.
        const float wetL = lineL[i0] + (lineL[i1] - lineL[i0]) * fraction;
        const float wetR = lineR[i0] + (lineR[i1] - lineR[i0]) * fraction;

        // Only the feedback passes through the tone filter. The echo heard below is the unfiltered
        // read, so the first repeat keeps its full tone and later ones grow darker.
        dvx::onePoleLowPass (toneState[0], wetL, toneStep);
        dvx::onePoleLowPass (toneState[1], wetR, toneStep);

        switch (mode)
        {
            case stereo:
                lineL[writeIndex] = inL + fb * toneState[0];
                lineR[writeIndex] = inR + fb * toneState[1];
                break;
            case pingPong: // both inputs enter the left line; each bounce crosses to the other side
                // The first echo sounds on the left, the second on the right scaled by the
                // feedback, the third on the left again by its square. The right line gets no
                // direct input.
                lineL[writeIndex] = 0.5f * (inL + inR) + fb * toneState[1];
                lineR[writeIndex] = fb * toneState[0];
                break;
            default: // tape: the saturation bounds what is written
                lineL[writeIndex] = tapeWrite (inL + fb * toneState[0]);
                lineR[writeIndex] = tapeWrite (inR + fb * toneState[1]);
                break;
        }

        // Moves on only after the read and the write of this frame, so both lines share one
        // position.
        if (++writeIndex == lineLength)
            writeIndex = 0;

        // At a mix of 0.5 the dry part stays at 85 %, because the loss is 0.3 times the mix.
        left[n] = inL + mix * wetL - dryLoss * inL;
        right[n] = inR + mix * wetR - dryLoss * inR;
    }
}

} // namespace framework_modules
