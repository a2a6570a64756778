/*
 * Four stereo effects that change a left and a right buffer in place, with their settings read
 * from RackParams on each process call. prepare takes the sample rate or block size, reset clears
 * signal memory, and process does the work. Filter memories, the oscillator phase and the hold
 * counter stay in the objects between calls, so consecutive blocks join without a seam and one
 * object serves one stereo stream. Switched off, three of the modules return at once, while
 * Utility keeps its tone filters running and may still apply its high-pass.
 */
#pragma once

#include "dsp/HilbertDesign.h"
#include "dsp/OnePoleLowPass.h"
#include "dsp/RackParams.h"
#include "dsp/RationalTanh.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

// The rack modules as they were first written, before their own loops: the reference those loops are held
// to. The utility on the framework's Linkwitz-Riley filters, designing its filters and gains on every call;
// the frequency shifter with a library sine and cosine per sample; the chorus on the framework's chorus; the distortion
// one channel after the other.
namespace first_modules
{
// Each frame passes through the mono bass stage, then mid/side and width, then the high-pass and
// low-pass, and last gain and pan.
class Utility
{
public:
    // Prepares the splitters for 48 kHz, matching the initial sampleRate, so process can run
    // before prepare has been called.
    Utility() { prepareSplitters ({ 48000.0, 512, 2 }); }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = static_cast<float> (spec.sampleRate);
        prepareSplitters (spec);
        // No mono frequency above 10 lies within 0.5 of -1, so the next block with the mono stage
        // on sets both cutoffs again.
        cachedMonoFrequency = -1.0f;
    }

    // Clears the signal memories only; the designed coefficients and the cached mono frequency
    // stay valid.
    void reset()
    {
        monoLowPass.reset();
        monoHighPass.reset();
        for (auto* filters : { &highPass, &lowPass })
            for (auto& filter : *filters)
                filter.ic1 = filter.ic2 = 0.0f;
    }

    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept
    {
        if (! dvx::isOn (p.utilOn))
        {
            // Switched off, the module skips mono, width, gain and pan, but the high-pass still
            // applies when it is set above 21 Hz. The low-pass runs without being heard, which
            // keeps its memory in step with the signal.
            designFilters (p);
            const bool highPassOn = p.utilHp > 21.0f;
            for (int i = 0; i < numSamples; ++i)
            {
                float l = left[i], r = right[i];
                filterFrame (l, r, highPassOn, false);
            }
            return;
        }

        const float gain = juce::Decibels::decibelsToGain (p.utilGain);
        // Maps pan -1 .. 1 to an angle of 0 .. pi/2. The factor 1.4142 brings the centre to about
        // 1 on both sides, and the limit of 1 means that panning only lowers the far side. Pan 0.5
        // gives an angle of 0.375 pi: the left gain is about 0.54, while the right would be 1.31
        // and is held at 1.
        const float theta =
            (juce::jlimit (-1.0f, 1.0f, p.utilPan) + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        const float panL = std::min (1.4142f * std::cos (theta), 1.0f);
        const float panR = std::min (1.4142f * std::sin (theta), 1.0f);

        const bool monoOn = p.utilMono > 10.0f;
        // Compares with the frequency last applied, not the one last seen, so a slow drift still
        // gets through: after 100, a value of 100.4 is ignored and 100.8 sets the cutoffs.
        if (monoOn && std::abs (p.utilMono - cachedMonoFrequency) > 0.5f)
        {
            cachedMonoFrequency = p.utilMono;
            monoLowPass.setCutoffFrequency (p.utilMono);
            monoHighPass.setCutoffFrequency (p.utilMono);
        }

        // The ends of both ranges mean off: 21 Hz or below for the high-pass, 19900 Hz or above
        // for the low-pass.
        const bool highPassOn = p.utilHp > 21.0f;
        const bool lowPassOn = p.utilLp < 19900.0f;
        designFilters (p);

        const int mode = juce::jlimit (0, 3, dvx::choiceIndex (p.utilMs));
        const float width = p.utilWidth;

        for (int i = 0; i < numSamples; ++i)
        {
            float l = left[i], r = right[i];
            if (monoOn)
            {
                // Splits each channel at the mono frequency, averages the two low bands and adds
                // each channel's own high band back. Bass of 1 on the left and 0 on the right
                // comes out as 0.5 on both.
                const float lowL = monoLowPass.processSample (0, l);
                const float lowR = monoLowPass.processSample (1, r);
                const float highL = monoHighPass.processSample (0, l);
                const float highR = monoHighPass.processSample (1, r);
                const float m = 0.5f * (lowL + lowR);
                l = m + highL;
                r = m + highR;
            }

            // With l = 1, r = 0 and width 1, mid and side are both 0.5. Mode 0 then returns 1 and
            // 0, mode 1 gives 0.5 and 0.5, mode 2 gives 0.5 and -0.5, and mode 3 swaps the
            // channels to 0 and 1. Width scales the side alone, so it has no effect in mode 1, and
            // width 0 makes mode 0 mono.
            const float midSignal = 0.5f * (l + r);
            const float side = 0.5f * (l - r) * width;
            switch (mode)
            {
                case 1:
                    l = r = midSignal;
                    break;
                case 2:
                    l = side;
                    r = -side;
                    break;
                case 3:
                    l = midSignal - side;
                    r = midSignal + side;
                    break;
                default:
                    l = midSignal + side;
                    r = midSignal - side;
                    break;
            }

            filterFrame (l, r, highPassOn, lowPassOn);
            left[i] = l * gain * panL;
            right[i] = r * gain * panR;
        }
    }

private:
    // A two-integrator filter whose memories are ic1 and ic2. design touches the coefficients
    // only, so a new frequency takes over in the middle of the signal without clearing anything.
    struct StateVariable
    {
        float ic1 = 0.0f, ic2 = 0.0f;
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f;

        void design (float frequency, float resonance, float fs) noexcept
        {
            // The upper limit of 0.49 fs, 23520 Hz at 48 kHz, keeps the tangent below its pole at
            // half the sample rate.
            const float fc = frequency < 10.0f ? 10.0f : std::min (frequency, 0.49f * fs);
            const float g = std::tan (juce::MathConstants<float>::pi * fc / fs);
            // Damping falls from 2 to 0.02 as resonance goes from 0 to 1, so it stays above zero.
            // The 0.1 passed by designFilters gives 1.802.
            k = 2.0f - 1.98f * juce::jlimit (0.0f, 1.0f, resonance);
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }

        // Solves the band-pass and low-pass outputs from the old memories and then moves both
        // memories on. The outputs have to come first, because lp still needs the old ic1.
        void tick (float x, float& bp, float& lp) noexcept
        {
            const float d = x - ic2;
            bp = a1 * ic1 + a2 * d;
            lp = ic2 + a2 * ic1 + a3 * d;
            ic1 = 2.0f * bp - ic1;
            ic2 = 2.0f * lp - ic2;
        }

        // The high-pass is what remains of the input once the damped band-pass and the low-pass
        // are taken away.
        float highPass (float x) noexcept
        {
            float bp, lp;
            tick (x, bp, lp);
            return x - k * bp - lp;
        }

        // Each call moves the memories on by one sample, so one object can give only one of the
        // two responses per frame. That is why the module holds separate highPass and lowPass
        // arrays.
        float lowPass (float x) noexcept
        {
            float bp, lp;
            tick (x, bp, lp);
            return lp;
        }
    };

    using Splitter = juce::dsp::LinkwitzRileyFilter<float>;

    void prepareSplitters (const juce::dsp::ProcessSpec& spec)
    {
        // Prepares two channels whatever spec.numChannels says, since process addresses channels 0
        // and 1.
        monoLowPass.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
        monoHighPass.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
        monoLowPass.setType (Splitter::Type::lowpass);
        monoHighPass.setType (Splitter::Type::highpass);
    }

    void designFilters (const RackParams& p) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            highPass[ch].design (p.utilHp, 0.1f, sampleRate);
            lowPass[ch].design (p.utilLp, 0.1f, sampleRate);
        }
    }

    // Both filters run on each frame even when their result is dropped, so switching one on finds
    // memories that match the current signal instead of stale ones. With the high-pass off, the
    // low-pass gets the plain input.
    void filterFrame (float& l, float& r, bool highPassOn, bool lowPassOn) noexcept
    {
        const float highL = highPass[0].highPass (l);
        const float highR = highPass[1].highPass (r);
        if (highPassOn)
        {
            l = highL;
            r = highR;
        }
        const float lowL = lowPass[0].lowPass (l);
        const float lowR = lowPass[1].lowPass (r);
        if (lowPassOn)
        {
            l = lowL;
            r = lowR;
        }
    }

    Splitter monoLowPass, monoHighPass;
    float cachedMonoFrequency = -1.0f;
    std::array<StateVariable, 2> highPass, lowPass;
    float sampleRate = 48000.0f;
};
// The frequency shifter with a library sine and cosine per sample and each chain's memories in the object.
class FrequencyShifter
{
public:
    FrequencyShifter() { useNetworkFor (sampleRate); }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        useNetworkFor (sampleRate);
    }

    // Clears the filter chains; the oscillator phase carries on from where it was.
    void reset()
    {
        hilbert[0] = {};
        hilbert[1] = {};
    }

    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept
    {
        if (! dvx::isOn (p.shiftOn))
            return;
        const int mode = juce::jlimit (0, 2, dvx::choiceIndex (p.shiftMode));
        const double a = p.shiftAmt;
        // Cycles per sample, with the amount squared for finer control near zero. An amount of 0.5
        // means 500 Hz, or about 0.0104 cycles per sample at 48 kHz.
        const double increment = 2000.0 * (a * a) / sampleRate;
        const float mix = p.shiftMix;
        // Mode 0 adds the two products in both channels, mode 1 subtracts them in both, and mode 2
        // adds on the left and subtracts on the right, so its channels shift in opposite
        // directions.
        const bool leftUp = mode != 1;
        const bool rightUp = mode == 0;
        // Picks the section count once per block, so the sample loops are compiled with a fixed
        // length.
        if (sectionsPerChain == 6)
            run<6> (left, right, numSamples, increment, leftUp, rightUp, mix);
        else
            run<4> (left, right, numSamples, increment, leftUp, rightUp, mix);
    }

private:
    struct Section
    {
        float x1, x2, y1, y2;
    };

    // Memory of one channel: two chains fed with the same input, plus the single-sample delay that
    // ends the in-phase chain. With four sections per chain the last two entries are not used.
    struct HilbertPair
    {
        Section inPhase[6];
        Section quadrature[6];
        float inPhaseDelay;
    };

    // A second-order all-pass: it leaves the level of each frequency alone and changes only its
    // phase. The output is computed before the memories shift, since it needs the input and output
    // of two samples ago.
    static float allpass (float x, float k, float& x1, float& x2, float& y1, float& y2) noexcept
    {
        const float y = k * (x + y2) - x2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Up to and including 48 kHz the fixed four-section tables are used; above that, a pair with
    // six sections per chain is designed for the rate.
    void useNetworkFor (double rate)
    {
        constexpr float publishedInPhase[4] = { 0.4794009f, 0.8762185f, 0.97659755f, 0.99749923f };
        constexpr float publishedQuadrature[4] = { 0.1617585f, 0.73302889f, 0.94534963f, 0.99059916f };
        if (rate <= 48000.0)
        {
            sectionsPerChain = 4;
            std::copy (std::begin (publishedInPhase), std::end (publishedInPhase), inPhaseCoefficients);
            std::copy (std::begin (publishedQuadrature), std::end (publishedQuadrature),
                       quadratureCoefficients);
            return;
        }
        double designed[12];
        dvx::designHilbertPair (designed, 12, 20.0, rate);
        sectionsPerChain = 6;
        for (int n = 0; n < 6; ++n)
        {
            // The design is split alternately, even entries to the quadrature chain and odd ones
            // to the in-phase chain. The fixed tables interleave the same way: 0.162, 0.479,
            // 0.733, 0.876 and so on.
            quadratureCoefficients[n] = static_cast<float> (designed[2 * n]);
            inPhaseCoefficients[n] = static_cast<float> (designed[2 * n + 1]);
        }
    }

    template <int sections>
    void analyse (HilbertPair& h, float x, float& i, float& q) const noexcept
    {
        float v = x;
        for (int n = 0; n < sections; ++n)
        {
            auto& s = h.inPhase[n];
            v = allpass (v, inPhaseCoefficients[n], s.x1, s.x2, s.y1, s.y2);
        }
        // Hands out the previous result and keeps the new one for the next sample. Without this
        // delay the two chains would not hold their quarter-cycle phase difference.
        i = h.inPhaseDelay;
        h.inPhaseDelay = v;
        float w = x;
        for (int n = 0; n < sections; ++n)
        {
            auto& s = h.quadrature[n];
            w = allpass (w, quadratureCoefficients[n], s.x1, s.x2, s.y1, s.y2);
        }
        q = w;
    }

    template <int sections>
    void run (float* left, float* right, int numSamples, double increment, bool leftUp, bool rightUp,
              float mix) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
        {
            // One oscillator drives both channels. The phase is kept in cycles and wrapped below
            // 1, so it does not lose precision as it runs on; a single subtraction is enough while
            // the increment is below 1.
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
            const auto theta = static_cast<float> (2.0 * juce::MathConstants<double>::pi * phase);
            const float c = std::cos (theta);
            const float s = std::sin (theta);

            float i, q;
            const float xL = left[n];
            analyse<sections> (hilbert[0], xL, i, q);
            // Multiplying by the oscillator creates a shifted copy above and one below each
            // frequency; the sum or difference with the quadrature product cancels one of them.
            const float yL = leftUp ? i * c + q * s : i * c - q * s;
            left[n] = xL + mix * (yL - xL);

            const float xR = right[n];
            analyse<sections> (hilbert[1], xR, i, q);
            const float yR = rightUp ? i * c + q * s : i * c - q * s;
            right[n] = xR + mix * (yR - xR);
        }
    }

    double sampleRate = 48000.0;
    int sectionsPerChain = 4;
    float inPhaseCoefficients[6] {}, quadratureCoefficients[6] {};
    HilbertPair hilbert[2] {};
    double phase = 0.0;
};
// The chorus on the framework's chorus class.
class Chorus
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        maxBlockSize = static_cast<int> (spec.maximumBlockSize);
        chorus.prepare (spec);
        chorus.setCentreDelay (7.0f);
        chorus.setFeedback (0.0f);
        chorus.setMix (1.0f);
        // Clearing both flags makes the next enabled block pass its settings on, which also
        // replaces the full mix set above, and then reset the chorus.
        settled = false;
        haveSettings = false;
    }

    void reset()
    {
        chorus.reset();
        settled = false;
    }

    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept
    {
        if (! dvx::isOn (p.chorOn) || maxBlockSize <= 0)
            return;
        // The mix is halved, so a full setting blends dry and delayed sound equally.
        const float settings[] = { p.chorRate, p.chorDepth, 0.5f * p.chorMix };
        if (! haveSettings || ! std::equal (std::begin (settings), std::end (settings), lastSettings))
        {
            chorus.setRate (settings[0]);
            chorus.setDepth (settings[1]);
            chorus.setMix (settings[2]);
            std::copy (std::begin (settings), std::end (settings), lastSettings);
            haveSettings = true;
        }
        // Has to come after the setters: the framework smooths some parameters, and a reset makes
        // them start at the values just set instead of gliding there from older ones.
        if (! settled)
        {
            chorus.reset();
            settled = true;
        }
        float* channels[] = { left, right };
        // The framework's chorus is prepared for at most maxBlockSize samples, so longer calls are
        // cut up. With 512, a call of 1200 runs as 512, 512 and 176.
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            const auto length = static_cast<size_t> (juce::jmin (maxBlockSize, numSamples - start));
            juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (start), length);
            chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

private:
    juce::dsp::Chorus<float> chorus;
    int maxBlockSize = 0;
    bool settled = false, haveSettings = false;
    // Meaningful only while haveSettings is true.
    float lastSettings[3] {};
};
// The distortion with the channels one after the other, every shape in single precision per channel.
class Distortion
{
public:
    enum Mode
    {
        tube = 0,
        overdrive = 1,
        wavefold = 2,
        bitcrush = 3,
        rectify = 4
    };

    static constexpr float rectifyDcCornerHz = 5.0f;

    void prepare (const juce::dsp::ProcessSpec& spec) { sampleRate = static_cast<float> (spec.sampleRate); }

    void reset()
    {
        toneState[0] = toneState[1] = 0.0f;
        dcBlocker[0] = dcBlocker[1] = {};
    }

    // Shapes a sample, smooths it into toneState and blends that with the dry input. Mix 0 leaves
    // the input as it was, and wetGain scales the distorted part alone.
    template <typename Shaper>
    void run (float* left, float* right, int numSamples, Shaper&& shape, float toneStep, float mix,
              float wetGain) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Left, then right: when both pointers name one buffer the right channel reads the left's result.
            const float xL = left[i];
            dvx::onePoleLowPass (toneState[0], shape (xL), toneStep);
            left[i] = xL + mix * (wetGain * toneState[0] - xL);

            const float xR = right[i];
            dvx::onePoleLowPass (toneState[1], shape (xR), toneStep);
            right[i] = xR + mix * (wetGain * toneState[1] - xR);
        }
    }

    // Lowers both resolution and sample rate. One counter serves both channels, so they capture on
    // the same frame; a hold of 3 captures on each third frame. With 8 levels, an input of 0.3
    // becomes 2.4, rounds to 2 and is held as 0.25.
    void runBitcrush (float* left, float* right, int numSamples, float levels, int holdLength, float toneStep,
                      float mix) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // ">=" rather than "==": a shorter hold after a drive change captures at once instead of never.
            bool capture = false;
            if (++holdCounter >= holdLength)
            {
                holdCounter = 0;
                capture = true;
            }

            const float xL = left[i];
            if (capture)
                heldSample[0] = std::round (xL * levels) / levels;
            // The low-pass runs on each frame, also between captures, so it rounds off the steps
            // of the held signal.
            dvx::onePoleLowPass (toneState[0], heldSample[0], toneStep);
            left[i] = xL + mix * (toneState[0] - xL);

            const float xR = right[i];
            if (capture)
                heldSample[1] = std::round (xR * levels) / levels;
            dvx::onePoleLowPass (toneState[1], heldSample[1], toneStep);
            right[i] = xR + mix * (toneState[1] - xR);
        }
    }

    void runRectify (float* left, float* right, int numSamples, float g, float toneStep, float mix) noexcept
    {
        // 2 R(|g x|) alone is never negative, so its mean rides on the output as DC: silence would sit at a steady
        // offset and a sine would lift its whole waveform. The blocker keeps the rectified sound and takes that
        // offset away. Starting from rest, with no constant of its own in the shape, silence stays exactly silent.
        const float pole = std::exp (-2.0f * 3.14159265358979f * rectifyDcCornerHz / sampleRate);
        // The absolute value gives x and -x the same result, and the limit is applied before the
        // rational function sees the value.
        const auto shape = [g] (float x)
        { return 2.0f * dvx::rationalTanh (std::min (std::abs (g * x), dvx::saturationLimit)); };

        for (int i = 0; i < numSamples; ++i)
        {
            const float xL = left[i];
            // The blocker sits between shape and low-pass, so the offset is gone before it can
            // reach toneState. The dry part of the blend does not pass through it. At 48 kHz its
            // pole is about 0.99935.
            dvx::onePoleLowPass (toneState[0], dcBlocker[0].process (shape (xL), pole), toneStep);
            left[i] = xL + mix * (distortedShare * toneState[0] - xL);

            const float xR = right[i];
            dvx::onePoleLowPass (toneState[1], dcBlocker[1].process (shape (xR), pole), toneStep);
            right[i] = xR + mix * (distortedShare * toneState[1] - xR);
        }
    }

    void process (float* left, float* right, int numSamples, const RackParams& p) noexcept
    {
        if (! dvx::isOn (p.distOn))
            return;
        // Leaves before the state changes below, so an empty block does not clear the blocker or
        // the hold counter.
        if (numSamples <= 0)
            return;

        const int mode = juce::jlimit (0, 4, dvx::choiceIndex (p.distMode));
        const float d = p.distDrive;
        const float t = p.distTone;
        const float mix = p.distMix;

        // Tone moves the corner in equal ratios: 0.5 gives 400 times the square root of 45, about
        // 2683 Hz.
        const float toneStep =
            dvx::onePoleStep (400.0f * std::pow (45.0f, t), sampleRate); // 400 Hz .. 18 kHz
        const float g = 1.0f + 40.0f * d * d;                            // input gain 1 .. 41

        if (mode != rectify)
            dcBlocker[0] = dcBlocker[1] = {}; // the rectifier starts from rest whenever it is chosen again

        if (mode == bitcrush)
        {
            // A drive of 0.5 gives 2 to the power 9.5, about 724 levels, and a hold of 1 + 6 = 7
            // frames.
            const float levels = std::exp2 (16.0f - 13.0f * d);           // 65536 .. 8 levels
            const int holdLength = 1 - static_cast<int> (-24.0f * d * d); // 1 .. 25 frames
            runBitcrush (left, right, numSamples, levels, holdLength, toneStep, mix);
            return;
        }

        holdCounter = 0; // every frame outside the bitcrusher counts as capturing

        switch (mode)
        {
            case tube:
            {
                // The bias adds even harmonics; subtracting its own shape keeps silence silent.
                const float b = 0.15f * d;
                const float restingShape = dvx::saturate (b);
                const auto shape = [g, b, restingShape] (float x)
                { return dvx::saturate (g * x + b) - restingShape; };
                run (left, right, numSamples, shape, toneStep, mix, distortedShare);
                break;
            }
            case overdrive:
            {
                const auto shape = [g] (float x)
                {
                    // The curve reaches the limit of 1 at u = 5, where 1.2 * 5 / 6 = 1, and is
                    // clipped beyond. At the highest gain of 41 that is an input of about 0.08.
                    const float u = 1.5f * g * x;
                    return juce::jlimit (-1.0f, 1.0f, 1.2f * u / (std::abs (u) + 1.0f));
                };
                run (left, right, numSamples, shape, toneStep, mix, distortedShare);
                break;
            }
            case wavefold:
            {
                // The output peaks where g * x = 1 and falls back to zero at 2, so louder input
                // folds over instead of clipping.
                const auto shape = [g] (float x) { return std::sin (halfPi * g * x); };
                run (left, right, numSamples, shape, toneStep, mix, distortedShare);
                break;
            }
            // Only rectify can arrive here: the mode is limited to 0 .. 4 and bitcrush has already
            // returned.
            default: // rectify
                runRectify (left, right, numSamples, g, toneStep, mix);
                break;
        }
    }

private:
    static constexpr float distortedShare = 0.8f;
    static constexpr float halfPi = 1.57079632679f;

    // y = x - x[n-1] + pole·y[n-1], one per channel: removes the offset a rectified signal carries.
    struct DcBlocker
    {
        float x1 = 0.0f, y1 = 0.0f;

        // A steady input dies away: after a step from 0 to 1 the output is 1, then pole, then pole
        // squared.
        float process (float x, float pole) noexcept
        {
            const float y = x - x1 + pole * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    float sampleRate = 48000.0f;
    // Shared by the five modes, so a mode change carries on from the last smoothed value.
    float toneState[2] {}; // audio thread
    float heldSample[2] {};
    int holdCounter = 0;    // frames since the bitcrusher last captured
    DcBlocker dcBlocker[2]; // audio thread; runs only in "Rectify" and starts from rest on entering it
};
} // namespace first_modules
