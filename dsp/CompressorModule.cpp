#include "CompressorModule.h"

#include "FastDecibels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr float lowSplit = 120.0f, highSplit = 2500.0f;
constexpr float upwardFloorDb = -70.0f, upwardCapDb = 12.0f;

// Frames per stretch: the buffers of a stretch stay in the first-level cache.
constexpr int stretch = 64;

// The lowest level the framework's decibel conversion puts above a given dB value. At the upward floor
// the gain jumps (from 0 dB to as much as +12 dB), so there the level is compared with this exact bound
// rather than through the series logarithm, which may round one step differently from log10f.
float lowestLevelAbove (float db)
{
    // Positive floats are ordered as their bit patterns; 0 lies below every floor and 1 (0 dB) above.
    const auto asFloat = [] (std::uint32_t b)
    {
        float x;
        std::memcpy (&x, &b, sizeof x);
        return x;
    };
    std::uint32_t below = 0, above = 0x3f800000u;
    while (above - below > 1)
    {
        const std::uint32_t middle = below + (above - below) / 2;
        (juce::Decibels::gainToDecibels (asFloat (middle)) > db ? above : below) = middle;
    }
    return asFloat (above);
}

const float upwardFloorLevel = lowestLevelAbove (upwardFloorDb);

// The gain computer, in decibels; without branches, so its loops vectorise.
template <bool upward>
inline float gainComputer (float level, float threshold, float slope) noexcept
{
    const float lv = dvx::fast::gainToDecibels (level);
    const float down = (threshold - lv) * slope; // the float -(lv - threshold) slope is
    float other = 0.0f;
    if constexpr (upward)
    {
        const float up = std::min (0.5f * (threshold - lv) * slope, upwardCapDb);
        other = level >= upwardFloorLevel ? up : 0.0f;
    }
    return lv > threshold ? down : other;
}

// The level follower's factors, with 1 - factor kept beside each so a step picks both without a branch.
struct Ballistics
{
    float attack, oneMinusAttack, release, oneMinusRelease;

    float step (float envelope, float x) const noexcept
    {
        const bool rising = x > envelope;
        const float factor = rising ? attack : release;
        const float rest = rising ? oneMinusAttack : oneMinusRelease;
        return rest * x + factor * envelope;
    }
};

#if OSTREL_FAST_DECIBELS_SSE2
inline __m128 select (__m128 mask, __m128 ifSet, __m128 otherwise) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, otherwise));
}

// Ballistics::step for four envelopes at once.
struct BallisticsLanes
{
    __m128 attack, oneMinusAttack, release, oneMinusRelease;

    explicit BallisticsLanes (const Ballistics& b) noexcept
        : attack (_mm_set1_ps (b.attack))
        , oneMinusAttack (_mm_set1_ps (b.oneMinusAttack))
        , release (_mm_set1_ps (b.release))
        , oneMinusRelease (_mm_set1_ps (b.oneMinusRelease))
    {
    }

    __m128 step (__m128 envelope, __m128 x) const noexcept
    {
        const __m128 rising = _mm_cmpgt_ps (x, envelope);
        const __m128 factor = select (rising, attack, release);
        const __m128 rest = select (rising, oneMinusAttack, oneMinusRelease);
        return _mm_add_ps (_mm_mul_ps (rest, x), _mm_mul_ps (factor, envelope));
    }
};

// gainComputer and the conversion to a gain factor, for four levels at once.
template <bool upward>
inline __m128 bandGains (__m128 level, __m128 threshold, __m128 slope) noexcept
{
    const __m128 lv = dvx::fast::gainToDecibels (level);
    const __m128 down = _mm_mul_ps (_mm_sub_ps (threshold, lv), slope); // -(lv - T) c, the same float
    __m128 other = _mm_setzero_ps();
    if constexpr (upward)
    {
        const __m128 up =
            _mm_min_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.5f), _mm_sub_ps (threshold, lv)), slope),
                        _mm_set1_ps (upwardCapDb));
        other = _mm_and_ps (_mm_cmpge_ps (level, _mm_set1_ps (upwardFloorLevel)), up);
    }
    return dvx::fast::decibelsToGain (select (_mm_cmpgt_ps (lv, threshold), down, other));
}

inline __m128 absolute (__m128 x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x); }
#endif
} // namespace

CompressorModule::CompressorModule()
{
    // Ready at the rack's start rate, so a call before the first prepare is still safe.
    prepare ({ 48000.0, 512, 2 });
}

void CompressorModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = static_cast<float> (spec.sampleRate);
    split120 = dvx::LinkwitzRileyCoefficients::forCutoff (lowSplit, spec.sampleRate);
    split2500 = dvx::LinkwitzRileyCoefficients::forCutoff (highSplit, spec.sampleRate);
    state120 = {};
    state2500 = {};
    settings = {}; // the factors depend on the rate
}

void CompressorModule::reset()
{
    state120 = {};
    state2500 = {};
    envelopes.fill (0.0f);
}

float CompressorModule::gainComputerDb (float level, float threshold, float slope, bool upward) noexcept
{
    return upward ? gainComputer<true> (level, threshold, slope)
                  : gainComputer<false> (level, threshold, slope);
}

void CompressorModule::updateSettings (const RackParams& p) noexcept
{
    // Exact comparisons: a NaN always differs, and is worked out again as it was given.
    if (p.compAtk != settings.attackMs)
    {
        settings.attackMs = p.compAtk;
        settings.attack = std::exp (-1.0f / (p.compAtk * 0.001f * sampleRate));
    }
    if (p.compRel != settings.releaseMs)
    {
        settings.releaseMs = p.compRel;
        settings.release = std::exp (-1.0f / (p.compRel * 0.001f * sampleRate));
    }
    if (p.compGain != settings.makeupDb)
    {
        settings.makeupDb = p.compGain;
        settings.makeup = juce::Decibels::decibelsToGain (p.compGain);
    }
}

void CompressorModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.compOn))
        return;

    updateSettings (p);
    if (p.compMode > 0.5f)
        multiband (left, right, numSamples, p);
    else
        singleBand (left, right, numSamples, p);
}

void CompressorModule::singleBand (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    const Ballistics ballistics { settings.attack, 1.0f - settings.attack, settings.release,
                                  1.0f - settings.release };
    const float makeup = settings.makeup, threshold = p.compThresh, slope = 1.0f - 1.0f / p.compRatio;
    const float amount = p.compAmt;
    float envelope = envelopes[low];

    // Whole groups of four for the gain stage; the values past a short stretch's end are never used.
    alignas (16) float gains[stretch] {};
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);
        float* const l = left + start;
        float* const r = right + start;

#if OSTREL_FAST_DECIBELS_SSE2
        const BallisticsLanes lanes (ballistics);
        __m128 e = _mm_set_ss (envelope);
        for (int i = 0; i < n; ++i)
        {
            const __m128 x = _mm_max_ss (absolute (_mm_load_ss (l + i)), absolute (_mm_load_ss (r + i)));
            e = lanes.step (e, x);
            _mm_store_ss (gains + i, e);
        }
        envelope = _mm_cvtss_f32 (e);

        const __m128 t = _mm_set1_ps (threshold), c = _mm_set1_ps (slope);
        for (int i = 0; i < n; i += 4)
            _mm_store_ps (gains + i, bandGains<false> (_mm_load_ps (gains + i), t, c));
#else
        for (int i = 0; i < n; ++i)
        {
            envelope = ballistics.step (envelope, std::max (std::abs (l[i]), std::abs (r[i])));
            gains[i] = dvx::fast::decibelsToGain (gainComputer<false> (envelope, threshold, slope));
        }
#endif

        for (int i = 0; i < n; ++i)
        {
            const float xl = l[i], xr = r[i];
            l[i] = xl + amount * (gains[i] * xl * makeup - xl);
            r[i] = xr + amount * (gains[i] * xr * makeup - xr);
        }
    }
    envelopes[low] = envelope;
}

void CompressorModule::multiband (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    const Ballistics ballistics { settings.attack, 1.0f - settings.attack, settings.release,
                                  1.0f - settings.release };
    const float makeup = settings.makeup, threshold = p.compThresh, slope = 1.0f - 1.0f / p.compRatio;
    const float amount = p.compAmt;

#if OSTREL_FAST_DECIBELS_SSE2
    // Both channels' crossovers as lanes (see processLinkwitzRileySplit), the memories in locals for the
    // call, where the compiler can keep them in registers.
    const dvx::LinkwitzRileyLanes lowCut (split120), highCut (split2500);
    const auto firstLanes = [] (const std::array<dvx::LinkwitzRileySplitState, 2>& s)
    {
        return dvx::SvfSectionLanes { _mm_setr_ps (s[0].first.s1, s[1].first.s1, 0.0f, 0.0f),
                                      _mm_setr_ps (s[0].first.s2, s[1].first.s2, 0.0f, 0.0f) };
    };
    const auto secondLanes = [] (const std::array<dvx::LinkwitzRileySplitState, 2>& s)
    {
        return dvx::SvfSectionLanes { _mm_setr_ps (s[0].low.s1, s[1].low.s1, s[0].high.s1, s[1].high.s1),
                                      _mm_setr_ps (s[0].low.s2, s[1].low.s2, s[0].high.s2, s[1].high.s2) };
    };
    auto first120 = firstLanes (state120), second120 = secondLanes (state120);
    auto first2500 = firstLanes (state2500), second2500 = secondLanes (state2500);

    // The envelopes as { low, low, mid, high }: the lanes the level of each band lands in below.
    __m128 e = _mm_setr_ps (envelopes[low], envelopes[low], envelopes[mid], envelopes[high]);
    const BallisticsLanes lanes (ballistics);
    const __m128 t = _mm_set1_ps (threshold), c = _mm_set1_ps (slope);
    const __m128 amountLanes = _mm_set1_ps (amount), makeupLanes = _mm_set1_ps (makeup);

    // Per frame { low left, low right, rest left, rest right } and { mid left, mid right, high left,
    // high right }, then the envelopes and band gains as { low, low, mid, high }, in whole groups of four
    // frames (the values past a short stretch's end are never used).
    alignas (16) float lowRest[stretch][4], midHigh[stretch][4], gains[stretch][4];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);
        float* const l = left + start;
        float* const r = right + start;

        // The two crossovers in loops of their own: each then has only its own recurrences in flight.
        for (int i = 0; i < n; ++i)
        {
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
            _mm_store_ps (lowRest[i], dvx::processLinkwitzRileySplit (lowCut, first120, second120, x));
        }
        for (int i = 0; i < n; ++i)
        {
            const __m128 split = _mm_load_ps (lowRest[i]);
            _mm_store_ps (midHigh[i], dvx::processLinkwitzRileySplit (highCut, first2500, second2500,
                                                                      _mm_movehl_ps (split, split)));
        }

        for (int i = 0; i < n; ++i)
        {
            const __m128 a = absolute (_mm_load_ps (lowRest[i])), b = absolute (_mm_load_ps (midHigh[i]));
            const __m128 x = _mm_max_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 0, 0)),
                                         _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 1, 1)));
            e = lanes.step (e, x);
            _mm_store_ps (gains[i], e);
        }
        for (int i = n; i % 4 != 0; ++i)
            _mm_store_ps (gains[i], _mm_setzero_ps());

        // Four frames at a time, turned so each band's four envelopes share a register: three gain steps
        // for four frames (the second row is the low band's copy).
        for (int i = 0; i < n; i += 4)
        {
            __m128 bandLow = _mm_load_ps (gains[i]), copy = _mm_load_ps (gains[i + 1]);
            __m128 bandMid = _mm_load_ps (gains[i + 2]), bandHigh = _mm_load_ps (gains[i + 3]);
            _MM_TRANSPOSE4_PS (bandLow, copy, bandMid, bandHigh);
            bandLow = bandGains<true> (bandLow, t, c);
            bandMid = bandGains<true> (bandMid, t, c);
            bandHigh = bandGains<true> (bandHigh, t, c);
            copy = bandLow;
            _MM_TRANSPOSE4_PS (bandLow, copy, bandMid, bandHigh);
            _mm_store_ps (gains[i], bandLow);
            _mm_store_ps (gains[i + 1], copy);
            _mm_store_ps (gains[i + 2], bandMid);
            _mm_store_ps (gains[i + 3], bandHigh);
        }

        for (int i = 0; i < n; ++i)
        {
            // Lanes 0 and 1 carry left and right: (low + mid) + high, the bands summed in order.
            const __m128 g = _mm_load_ps (gains[i]);
            const __m128 lows = _mm_mul_ps (_mm_load_ps (lowRest[i]), g);
            const __m128 upper =
                _mm_mul_ps (_mm_load_ps (midHigh[i]), _mm_shuffle_ps (g, g, _MM_SHUFFLE (3, 3, 2, 2)));
            const __m128 w = _mm_add_ps (_mm_add_ps (lows, upper), _mm_movehl_ps (upper, upper));
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
            const __m128 out =
                _mm_add_ps (x, _mm_mul_ps (amountLanes, _mm_sub_ps (_mm_mul_ps (w, makeupLanes), x)));
            _mm_store_ss (l + i, out);
            _mm_store_ss (r + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }

    const auto storeLanes = [] (std::array<dvx::LinkwitzRileySplitState, 2>& s, const dvx::SvfSectionLanes& f,
                                const dvx::SvfSectionLanes& second)
    {
        alignas (16) float v[4][4];
        _mm_store_ps (v[0], f.s1);
        _mm_store_ps (v[1], f.s2);
        _mm_store_ps (v[2], second.s1);
        _mm_store_ps (v[3], second.s2);
        for (int ch = 0; ch < 2; ++ch)
        {
            s[ch].first = { v[0][ch], v[1][ch] };
            s[ch].low = { v[2][ch], v[3][ch] };
            s[ch].high = { v[2][2 + ch], v[3][2 + ch] };
        }
    };
    storeLanes (state120, first120, second120);
    storeLanes (state2500, first2500, second2500);
    alignas (16) float last[4];
    _mm_store_ps (last, e);
    envelopes = { last[0], last[2], last[3] };
#else
    const auto lowCut = split120, highCut = split2500;
    auto s120 = state120, s2500 = state2500;
    float bandsL[3], bandsR[3];
    for (int i = 0; i < numSamples; ++i)
    {
        float restL, restR;
        dvx::processLinkwitzRileySplit (lowCut, s120[0], left[i], bandsL[low], restL);
        dvx::processLinkwitzRileySplit (lowCut, s120[1], right[i], bandsR[low], restR);
        dvx::processLinkwitzRileySplit (highCut, s2500[0], restL, bandsL[mid], bandsL[high]);
        dvx::processLinkwitzRileySplit (highCut, s2500[1], restR, bandsR[mid], bandsR[high]);

        float gains[3];
        for (int b = 0; b < 3; ++b)
        {
            auto& e = envelopes[static_cast<size_t> (b)];
            e = ballistics.step (e, std::max (std::abs (bandsL[b]), std::abs (bandsR[b])));
            gains[b] = dvx::fast::decibelsToGain (gainComputer<true> (e, threshold, slope));
        }
        const float wl = bandsL[low] * gains[low] + bandsL[mid] * gains[mid] + bandsL[high] * gains[high];
        const float wr = bandsR[low] * gains[low] + bandsR[mid] * gains[mid] + bandsR[high] * gains[high];
        left[i] = left[i] + amount * (wl * makeup - left[i]);
        right[i] = right[i] + amount * (wr * makeup - right[i]);
    }
    state120 = s120;
    state2500 = s2500;
#endif
}
