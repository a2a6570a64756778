#include "UtilityModule.h"

#include "ChannelPair.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float filterResonance = 0.1f;
constexpr float monoOnAbove = 10.0f, monoCacheTolerance = 0.5f;
constexpr float highPassOnAbove = 21.0f, lowPassOnBelow = 19900.0f;
constexpr float notDesigned = std::numeric_limits<float>::quiet_NaN(); // unequal to every setting

enum MidSideMode
{
    stereo,
    midOnly,
    sideOnly,
    swapped
};

using Pair = dvx::ChannelPair;

// A state-variable filter's memories for both channels and the coefficients they share, held in locals for
// a call.
struct StateVariablePair
{
    Pair ic1, ic2;
    float a1, a2, a3, k;

    StateVariablePair (const UtilityModule::StateVariable& l, const UtilityModule::StateVariable& r) noexcept
        : ic1 { l.ic1, r.ic1 }
        , ic2 { l.ic2, r.ic2 }
        , a1 (l.a1)
        , a2 (l.a2)
        , a3 (l.a3)
        , k (l.k)
    {
    }

    void store (UtilityModule::StateVariable& l, UtilityModule::StateVariable& r) const noexcept
    {
        ic1.store (&l.ic1, &r.ic1);
        ic2.store (&l.ic2, &r.ic2);
    }

    void tick (Pair x, Pair& bp, Pair& lp) noexcept
    {
        const Pair d = x - ic2;
        bp = a1 * ic1 + a2 * d;
        lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
    }

    Pair highPass (Pair x) noexcept
    {
        Pair bp, lp;
        tick (x, bp, lp);
        return x - k * bp - lp;
    }

    Pair lowPass (Pair x) noexcept
    {
        Pair bp, lp;
        tick (x, bp, lp);
        return lp;
    }
};

// One two-pole section of the Linkwitz-Riley pair for both channels: returns the high-pass output, and the
// low-pass output in low.
struct SplitSection
{
    Pair s1, s2;

    Pair run (Pair x, float g, float h, float r2PlusG, Pair& low) noexcept
    {
        const Pair yH = (x - r2PlusG * s1 - s2) * h;
        const Pair yB = g * yH + s1;
        s1 = g * yH + yB;
        low = g * yB + s2;
        s2 = g * yB + low;
        return yH;
    }
};

inline Pair select (bool takeFirst, Pair a, Pair b) noexcept { return takeFirst ? a : b; }

using Tracker = dvx::FilterPairTracker;

Tracker::Coefficients coefficientsOf (const UtilityModule::StateVariable& f) noexcept
{
    return { f.a1, f.a2, f.a3, f.k };
}

Tracker::Memories memoriesOf (const UtilityModule::StateVariable& hp,
                              const UtilityModule::StateVariable& lp) noexcept
{
    return { { hp.ic1, hp.ic2, lp.ic1, lp.ic2 } };
}

void setMemories (UtilityModule::StateVariable& hp, UtilityModule::StateVariable& lp,
                  const Tracker::Memories& m) noexcept
{
    hp.ic1 = m.m[0];
    hp.ic2 = m.m[1];
    lp.ic1 = m.m[2];
    lp.ic2 = m.m[3];
}
} // namespace

void UtilityModule::StateVariable::design (float frequency, float resonance, float fs) noexcept
{
    const float fc = frequency < 10.0f ? 10.0f : std::min (frequency, 0.49f * fs);
    const float g = std::tan (juce::MathConstants<float>::pi * fc / fs);
    k = 2.0f - 1.98f * juce::jlimit (0.0f, 1.0f, resonance);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void UtilityModule::MonoSplit::design (float frequency, double fs) noexcept
{
    // The framework's Linkwitz-Riley coefficients, in its precision.
    const auto r2 = static_cast<float> (std::sqrt (2.0));
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * frequency / fs));
    h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
    r2PlusG = r2 + g;
}

void UtilityModule::MonoSplit::clear() noexcept
{
    for (auto* memory : { shared1, shared2, low1, low2, high1, high2 })
        memory[0] = memory[1] = 0.0f;
}

UtilityModule::UtilityModule() { monoSplit.design (2000.0f, splitRate); }

void UtilityModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
    splitRate = spec.sampleRate;
    monoSplit.clear();
    cachedMonoFrequency = -1.0f;
    designedHighPass = designedLowPass = designedGain = designedPan = notDesigned;
}

void UtilityModule::reset()
{
    monoSplit.clear();
    for (auto* filters : { &highPass, &lowPass })
        for (auto& filter : *filters)
            filter.ic1 = filter.ic2 = 0.0f;
}

bool UtilityModule::designFilters (const RackParams& p) noexcept
{
    // Called every sub-block while MOTION runs, mostly with the settings unchanged: the tangents only on a
    // change.
    const bool changed = ! (p.utilHp == designedHighPass) || ! (p.utilLp == designedLowPass);
    if (changed)
        trackerReady = false;
    if (! (p.utilHp == designedHighPass))
    {
        designedHighPass = p.utilHp;
        highPass[0].design (p.utilHp, filterResonance, sampleRate);
        const float ic1 = highPass[1].ic1, ic2 = highPass[1].ic2;
        highPass[1] = highPass[0];
        highPass[1].ic1 = ic1;
        highPass[1].ic2 = ic2;
    }
    if (! (p.utilLp == designedLowPass))
    {
        designedLowPass = p.utilLp;
        lowPass[0].design (p.utilLp, filterResonance, sampleRate);
        const float ic1 = lowPass[1].ic1, ic2 = lowPass[1].ic2;
        lowPass[1] = lowPass[0];
        lowPass[1].ic1 = ic1;
        lowPass[1].ic2 = ic2;
    }
    return changed;
}

void UtilityModule::designGains (const RackParams& p) noexcept
{
    if (p.utilGain == designedGain && p.utilPan == designedPan)
        return;
    designedGain = p.utilGain;
    designedPan = p.utilPan;

    gains.gain = juce::Decibels::decibelsToGain (p.utilGain);
    const float theta =
        (juce::jlimit (-1.0f, 1.0f, p.utilPan) + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    gains.panL = std::min (1.4142f * std::cos (theta), 1.0f);
    gains.panR = std::min (1.4142f * std::sin (theta), 1.0f);
}

void UtilityModule::trackFilters (const float* left, const float* right, int numSamples,
                                  const RackParams& p) noexcept
{
    // A filter left with the memories of long ago would step the output when it is switched on (MOTION's
    // "Low-pass" target does so every cycle); fed the signal meanwhile, it carries on as if it had been on.
    // With the settings as in the call before, the memories are stepped eight frames at a time; a call that
    // brings new settings (a sweep moves them every sub-block) runs the filters themselves, and the steps
    // are worked out once the settings hold still.
    const bool redesigned = designFilters (p);
    const bool highPassOn = p.utilHp > highPassOnAbove;
    if (! redesigned)
    {
        if (! trackerReady || trackerHighPassOn != highPassOn)
        {
            tracker.design (coefficientsOf (highPass[0]), coefficientsOf (lowPass[0]), highPassOn);
            trackerReady = true;
            trackerHighPassOn = highPassOn;
        }
        auto l = memoriesOf (highPass[0], lowPass[0]), r = memoriesOf (highPass[1], lowPass[1]);
        tracker.run (l, r, left, right, numSamples);
        setMemories (highPass[0], lowPass[0], l);
        setMemories (highPass[1], lowPass[1], r);
        return;
    }

    StateVariablePair hp (highPass[0], highPass[1]), lp (lowPass[0], lowPass[1]);
    for (int i = 0; i < numSamples; ++i)
    {
        const Pair x = Pair::load (left + i, right + i);
        const Pair high = hp.highPass (x);
        lp.lowPass (select (highPassOn, high, x));
    }
    hp.store (highPass[0], highPass[1]);
    lp.store (lowPass[0], lowPass[1]);
}

template <bool monoOn, int mode>
void UtilityModule::run (float* left, float* right, int numSamples, float width, bool highPassOn,
                         bool lowPassOn) noexcept
{
    // Memories and coefficients in locals for the call, where the compiler can keep them in registers (the
    // members could share memory with the buffers written in the loop, as far as it knows).
    const float g = monoSplit.g, h = monoSplit.h, r2PlusG = monoSplit.r2PlusG;
    SplitSection shared { { monoSplit.shared1[0], monoSplit.shared1[1] },
                          { monoSplit.shared2[0], monoSplit.shared2[1] } };
    SplitSection low { { monoSplit.low1[0], monoSplit.low1[1] }, { monoSplit.low2[0], monoSplit.low2[1] } };
    SplitSection high { { monoSplit.high1[0], monoSplit.high1[1] },
                        { monoSplit.high2[0], monoSplit.high2[1] } };
    StateVariablePair hp (highPass[0], highPass[1]), lp (lowPass[0], lowPass[1]);
    const Gains out = gains;
    const Pair pan (out.panL, out.panR);

    for (int i = 0; i < numSamples; ++i)
    {
        Pair x = Pair::load (left + i, right + i);

        if constexpr (monoOn)
        {
            Pair sharedLow, lows, unused;
            const Pair sharedHigh = shared.run (x, g, h, r2PlusG, sharedLow);
            low.run (sharedLow, g, h, r2PlusG, lows);
            const Pair highs = high.run (sharedHigh, g, h, r2PlusG, unused);
            x = 0.5f * (lows + lows.swapped()) + highs;
        }

        // Both lanes hold the mid signal; the side signal is +side on the left, -side (exactly) on the right.
        const Pair midSignal = 0.5f * (x + x.swapped());
        const Pair side = 0.5f * (x - x.swapped()) * width;
        if constexpr (mode == midOnly)
            x = midSignal;
        else if constexpr (mode == sideOnly)
            x = side;
        else if constexpr (mode == swapped)
            x = midSignal - side;
        else
            x = midSignal + side;
        x.store (left + i, right + i);
    }

    // The filters in a second pass: each pass's chain from input to output is shorter, so more frames of it
    // are in flight at once.
    for (int i = 0; i < numSamples; ++i)
    {
        Pair x = Pair::load (left + i, right + i);
        x = select (highPassOn, hp.highPass (x), x);
        x = select (lowPassOn, lp.lowPass (x), x);

        (x * out.gain * pan).store (left + i, right + i);
    }

    if constexpr (monoOn)
    {
        shared.s1.store (&monoSplit.shared1[0], &monoSplit.shared1[1]);
        shared.s2.store (&monoSplit.shared2[0], &monoSplit.shared2[1]);
        low.s1.store (&monoSplit.low1[0], &monoSplit.low1[1]);
        low.s2.store (&monoSplit.low2[0], &monoSplit.low2[1]);
        high.s1.store (&monoSplit.high1[0], &monoSplit.high1[1]);
        high.s2.store (&monoSplit.high2[0], &monoSplit.high2[1]);
    }
    hp.store (highPass[0], highPass[1]);
    lp.store (lowPass[0], lowPass[1]);
}

void UtilityModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.utilOn))
    {
        trackFilters (left, right, numSamples, p);
        return;
    }

    designGains (p);
    designFilters (p);

    const bool monoOn = p.utilMono > monoOnAbove;
    if (monoOn && std::abs (p.utilMono - cachedMonoFrequency) > monoCacheTolerance)
    {
        cachedMonoFrequency = p.utilMono;
        monoSplit.design (p.utilMono, splitRate);
    }

    const bool highPassOn = p.utilHp > highPassOnAbove;
    const bool lowPassOn = p.utilLp < lowPassOnBelow;
    const float width = p.utilWidth;

    const auto runMode = [&] (auto mono)
    {
        switch (juce::jlimit (0, 3, dvx::choiceIndex (p.utilMs)))
        {
            case midOnly:
                run<decltype (mono)::value, midOnly> (left, right, numSamples, width, highPassOn, lowPassOn);
                break;
            case sideOnly:
                run<decltype (mono)::value, sideOnly> (left, right, numSamples, width, highPassOn, lowPassOn);
                break;
            case swapped:
                run<decltype (mono)::value, swapped> (left, right, numSamples, width, highPassOn, lowPassOn);
                break;
            default:
                run<decltype (mono)::value, stereo> (left, right, numSamples, width, highPassOn, lowPassOn);
                break;
        }
    };
    if (monoOn)
        runMode (std::true_type {});
    else
        runMode (std::false_type {});
}
