#include "AntiAliasedDistortion.h"

#include "CpuFeatures.h"
#include "RationalTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
using Channel = AntiAliasedDistortion::Channel;
using Settings = AntiAliasedDistortion::Settings;
namespace hb = dvx::halfband;

enum Shape
{
    tube = 0,
    overdrive = 1,
    wavefold = 2,
    rectify = 4
};

constexpr int B = AntiAliasedDistortion::blockFrames;
constexpr float distortedShare = 0.8f;
constexpr float halfPi = 1.57079632679f;

// The slope of the rational tanh where the shapes stop it, 9 (u^2 - 9)^2 / (9 u^2 + 27)^2 at u = 4.5.
constexpr float slopeAtLimit = 0.0260152f;

// The cascade's delay up and down again, in samples at the high rate of a cascade of `stages`, and what
// the shaped signal waits there on top of it so that the whole lags the input by latencySamples.
constexpr int cascadeDelay (int stages) noexcept
{
    int d = hb::firstStageDelay << (stages - 1);
    for (int s = 1; s < stages; ++s)
        d += hb::roundTripDelay (s) << (stages - s);
    return d;
}
constexpr int holdFor (int stages) noexcept
{
    return (AntiAliasedDistortion::latencySamples << stages) - cascadeDelay (stages);
}
// Two held samples let a corner found between the newest two round the two before it.
static_assert (holdFor (3) >= 2 && holdFor (3) <= Channel::maxHold);
static_assert (holdFor (4) >= 2 && holdFor (4) <= Channel::maxHold);
static_assert (holdFor (5) >= 2 && holdFor (5) <= Channel::maxHold);
static_assert (holdFor (5) - 32 < 2, "latencySamples is no larger than the longest cascade needs");

// Eight-wide values only pass between inlined functions (see HalfBandCascade.h); the note on the calling
// convention is silenced to the end of the file, where the compiler builds the templates.
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
using hb::load;
using hb::store;

template <typename V>
using IntsOf = typename hb::IntsFor<V>::type;

template <typename V>
[[gnu::always_inline]] inline V all (float v) noexcept
{
    return V {} + v;
}
template <typename V>
[[gnu::always_inline]] inline V lesser (const V& a, const V& b) noexcept
{
    return a < b ? a : b;
}
template <typename V>
[[gnu::always_inline]] inline V greater (const V& a, const V& b) noexcept
{
    return a > b ? a : b;
}
template <typename V>
[[gnu::always_inline]] inline V magnitude (const V& v) noexcept
{
    return reinterpret_cast<V> (reinterpret_cast<IntsOf<V>> (v) & 0x7fffffff);
}
template <typename V>
[[gnu::always_inline]] inline V withSignOf (const V& v, const V& sign) noexcept
{
    using I = IntsOf<V>;
    return reinterpret_cast<V> (reinterpret_cast<I> (v)
                                | (reinterpret_cast<I> (sign) & static_cast<int> (0x80000000u)));
}

// The rational tanh u (u^2 + 27) / (9 u^2 + 27).
template <typename V>
[[gnu::always_inline]] inline V rationalTanh (const V& u) noexcept
{
    const V u2 = u * u;
    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

// sin y for |y| up to some thousands: y less the nearest multiple of pi (in two parts, so the remainder
// keeps its precision), then the series to y^13 on the remainder, within 1e-7.
template <typename V>
[[gnu::always_inline]] inline V foldSine (const V& angle) noexcept
{
    constexpr float inversePi = 0.318309886f, piHigh = 3.14159274f, piLow = -8.74227766e-8f;
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to a whole number
    // The rounding holds for |y / pi| below 2^22 and the multiple must fit an int; beyond that a float
    // no longer resolves an angle anyway. A NaN lands on the upper limit (what follows stays finite, and
    // the clean share still carries the NaN out for the processor to see).
    constexpr float largest = 4.0e6f;
    V y = lesser (greater (angle, all<V> (-largest)), all<V> (largest));
    y = y == y ? y : all<V> (largest);
    const V k = (y * inversePi + roundingShift) - roundingShift;
    const V r = (y - k * piHigh) - k * piLow;
    const V r2 = r * r;
    V s = all<V> (1.0f / 6227020800.0f);
    s = s * r2 - 1.0f / 39916800.0f;
    s = s * r2 + 1.0f / 362880.0f;
    s = s * r2 - 1.0f / 5040.0f;
    s = s * r2 + 1.0f / 120.0f;
    s = s * r2 - 1.0f / 6.0f;
    s = (s * r2) * r + r;
    const auto odd = (__builtin_convertvector(k, IntsOf<V>) & 1) << 31;
    return reinterpret_cast<V> (reinterpret_cast<IntsOf<V>> (s) ^ odd);
}

// ln w for w > 0: w = m 2^e with m in [sqrt 1/2, sqrt 2), ln m from s = (m - 1) / (m + 1) by its odd series to
// s^9 (|s| <= 0.172: within 2e-8 relative, near w = 1 as well).
template <typename V>
[[gnu::always_inline]] inline V logOf (const V& w) noexcept
{
    using I = IntsOf<V>;
    const I bits = reinterpret_cast<I> (w);
    I exponent = ((bits >> 23) & 0xff) - 127;
    V m = reinterpret_cast<V> ((bits & 0x007fffff) | 0x3f800000);
    const auto above = m > 1.41421356f;
    m = above ? m * 0.5f : m;
    exponent -= above; // a true comparison is -1
    const V t = (m - 1.0f) / (m + 1.0f);
    const V t2 = t * t;
    V p = all<V> (1.0f / 9.0f);
    p = p * t2 + 1.0f / 7.0f;
    p = p * t2 + 1.0f / 5.0f;
    p = p * t2 + 1.0f / 3.0f;
    p = p * t2 + 1.0f;
    return (2.0f * t) * p + __builtin_convertvector(exponent, V) * 0.693147181f;
}

// Overdrive's shape, 1.2 u / (|u| + 1) limited to -1..1 (it reaches 1 at |u| = 5), and its antiderivative
// F(a) = 1.2 (a - ln (1 + a)) for a = |u| up to 5, growing by |u| - 5 beyond (an even function).
constexpr float overdriveKnee = 5.0f;

template <typename V>
[[gnu::always_inline]] inline V overdriveShape (const V& u) noexcept
{
    return lesser (all<V> (1.0f), greater (all<V> (-1.0f), 1.2f * u / (magnitude (u) + 1.0f)));
}

template <typename V>
[[gnu::always_inline]] inline V overdriveAntiderivative (const V& a) noexcept
{
    // Below a = 0.1, where 1 + a would lose the digits of a, by its series a^2 / 2 - a^3 / 3 + .. (to a^7).
    V series = 1.0f / 6.0f - a * (1.0f / 7.0f);
    series = 1.0f / 5.0f - a * series;
    series = 1.0f / 4.0f - a * series;
    series = 1.0f / 3.0f - a * series;
    series = (a * a) * (0.5f - a * series);
    const V inside = lesser (a, all<V> (overdriveKnee));
    const V direct = inside - logOf (inside + 1.0f);
    return 1.2f * (a < 0.1f ? series : direct) + greater (a - overdriveKnee, V {});
}

// The antiderivative step between the previous and the present u: (F (u1) - F (u0)) / (u1 - u0), the
// shape's mean between them. Taking one F from another loses digits only for small steps with both u on one
// side of the knee; there, with lo the smaller |u| and z = (|u1| - |u0|) / (1 + lo) below 1/100, the quotient
// is 1.2 (1 - L (z) / (1 + lo)) with the sign of u, L (z) = ln (1 + z) / z by its series. Small steps across
// the knee take the shape at their middle; steps beyond it give the limit.
template <typename V>
[[gnu::always_inline]] inline V overdriveStep (const V& u0, const V& u1, const V& f0, const V& f1) noexcept
{
    const V a0 = magnitude (u0), a1 = magnitude (u1);
    const V lo = lesser (a0, a1), hi = greater (a0, a1);
    const V sum = u0 + u1;
    const auto sameSide = u0 * u1 >= 0.0f;

    const V overOnePlusLo = 1.0f / (lo + 1.0f);
    const V z = (hi - lo) * overOnePlusLo;
    V l = all<V> (1.0f / 5.0f);
    l = 1.0f / 4.0f - z * l;
    l = 1.0f / 3.0f - z * l;
    l = 1.0f / 2.0f - z * l;
    l = 1.0f - z * l;
    const V series = withSignOf (1.2f * (1.0f - l * overOnePlusLo), sum);

    const auto insideKnee = hi <= overdriveKnee, beyondKnee = lo >= overdriveKnee;
    const auto smallStep = sameSide & (z < 0.01f);
    const auto useSeries = smallStep & insideKnee;
    const auto useLimit = sameSide & beyondKnee;
    const auto useMiddle = smallStep & ~(insideKnee | beyondKnee);

    const V across = u1 - u0;
    const V safe = (useSeries | useLimit | useMiddle) ? all<V> (1.0f) : across;
    V result = (f1 - f0) / safe;
    result = useSeries ? series : result;
    result = useLimit ? withSignOf (all<V> (1.0f), sum) : result;
    result = useMiddle ? overdriveShape (0.5f * sum) : result;
    return result;
}

inline float gainFor (float drive) noexcept { return 1.0f + 40.0f * drive * drive; }

// The shapes but Overdrive over one block at the high rate, F samples per base frame, each frame at its own
// drive.
template <typename V, int F>
[[gnu::always_inline]] inline void shapeBlock (int mode, const float* __restrict x, float* __restrict y,
                                               int frames, const float* drive) noexcept
{
    constexpr int w = hb::widthOf<V>;
    static_assert (F % w == 0);
    const V limit = all<V> (dvx::saturationLimit);
    for (int j = 0; j < frames; ++j)
    {
        const float g = gainFor (drive[j]);
        const float* in = x + j * F;
        float* out = y + j * F;
        switch (mode)
        {
            case tube:
            {
                const float b = 0.15f * drive[j];
                const float rest = dvx::saturate (b);
                for (int i = 0; i < F; i += w)
                {
                    const V u = lesser (greater (g * load<V> (in + i) + b, -limit), limit);
                    store<V> (out + i, rationalTanh (u) - rest);
                }
                break;
            }
            case wavefold:
            {
                const float a = halfPi * g;
                for (int i = 0; i < F; i += w)
                    store<V> (out + i, foldSine (a * load<V> (in + i)));
                break;
            }
            default: // rectify
            {
                for (int i = 0; i < F; i += w)
                {
                    const V u = lesser (magnitude (g * load<V> (in + i)), limit);
                    store<V> (out + i, 2.0f * rationalTanh (u));
                }
                break;
            }
        }
    }
}

// Overdrive with first-order antiderivative anti-aliasing on u = 1.5 g x: each step gives the shape's mean
// between the previous u and this one, which lies half a high-rate sample back; the mean of two steps
// brings that to one whole sample (a gentle low-pass at the high rate: 0.14 dB at 20 kHz at 8 times
// 44.1 kHz). n high-rate samples, F per frame.
template <typename V, int F>
[[gnu::always_inline]] inline void shapeOverdrive (const float* __restrict x, float* __restrict y, int frames,
                                                   const float* drive, Channel::Overdrive& state) noexcept
{
    constexpr int w = hb::widthOf<V>;
    const int n = frames * F;
    float u[Channel::maxHigh + 8], f[Channel::maxHigh + 8], step[Channel::maxHigh + 8];
    u[0] = state.u;
    f[0] = state.f;
    step[0] = state.step;
    for (int j = 0; j < frames; ++j)
    {
        const float gain = 1.5f * gainFor (drive[j]);
        for (int i = j * F; i < (j + 1) * F; i += w)
        {
            const V ui = gain * load<V> (x + i);
            store<V> (u + 1 + i, ui);
            store<V> (f + 1 + i, overdriveAntiderivative (magnitude (ui)));
        }
    }
    for (int i = 0; i < n; i += w)
        store<V> (step + 1 + i,
                  overdriveStep (load<V> (u + i), load<V> (u + 1 + i), load<V> (f + i), load<V> (f + 1 + i)));
    for (int i = 0; i < n; i += w)
        store<V> (y + i, 0.5f * (load<V> (step + i) + load<V> (step + 1 + i)));
    state.u = u[n];
    state.f = f[n];
    state.step = step[n];
}

// The four-point polyBLAMP: what a corner of unit slope change adds to the two samples before it and the two
// after, d being how far the first sample after it lies past the corner (0..1 sample).
struct CornerShares
{
    float beforeTwo, beforeOne, afterOne, afterTwo;
};

inline CornerShares cornerShares (float d) noexcept
{
    constexpr float k = 1.0f / 120.0f;
    const float d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d;
    const float e = 1.0f - d, e2 = e * e;
    return { d5 * k, (-3.0f * d5 + 5.0f * d4 + 10.0f * d3 + 10.0f * d2 + 5.0f * d + 1.0f) * k,
             (3.0f * d5 - 10.0f * d4 + 40.0f * d2 - 60.0f * d + 28.0f) * k, e2 * e2 * e * k };
}

// Rectify's corners, where its slope turns at once: the point at zero, where it turns from -2 g to 2 g, and the
// two limits of the rational tanh, where it falls from 2 g times its slope there to 0 (input values at the
// high rate, and the change of slope there, positive where the slope grows as the input rises).
struct Corners
{
    float at[3], slopeChange[3];
};

Corners rectifyCorners (float drive) noexcept
{
    const float g = gainFor (drive);
    const float top = dvx::saturationLimit / g, fall = -2.0f * g * slopeAtLimit;
    return { { 0.0f, top, -top }, { 4.0f * g, fall, fall } };
}

// Which lanes of a comparison hold, as the bits of an int (lane 0 the lowest).
[[gnu::always_inline]] inline int lanesTrue (const hb::FourInts& m) noexcept
{
#if OSTREL_X86
    return _mm_movemask_ps (reinterpret_cast<__m128> (m));
#else
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= (m[i] != 0 ? 1 : 0) << i;
    return bits;
#endif
}
[[gnu::always_inline]] inline int lanesTrue (const hb::EightInts& m) noexcept
{
    hb::FourInts low, high;
    __builtin_memcpy (&low, &m, sizeof low);
    __builtin_memcpy (&high, reinterpret_cast<const char*> (&m) + sizeof low, sizeof high);
    return lanesTrue (low) | lanesTrue (high) << 4;
}

// Rounds the corners of one block: y[i] is the shaped sample of x[i] (x[-1] the sample before the block),
// and y[-2], y[-1] and y[frames * F] (held back before, one to come) take their shares too. A frame is
// searched for a corner first as a whole, then a vector at a time; only a corner found goes one sample at
// a time.
template <typename V, int F>
[[gnu::always_inline]] inline void roundCorners (const float* __restrict x, float* __restrict y, int frames,
                                                 const float* drive) noexcept
{
    constexpr int w = hb::widthOf<V>;
    for (int j = 0; j < frames; ++j)
    {
        const float* in = x + j * F;
        V lowest = load<V> (in), highest = lowest;
        for (int i = w; i < F; i += w)
        {
            lowest = lesser (lowest, load<V> (in + i));
            highest = greater (highest, load<V> (in + i));
        }
        float low = in[-1], high = in[-1];
        for (int i = 0; i < w; ++i)
        {
            low = std::min (low, lowest[i]);
            high = std::max (high, highest[i]);
        }

        const Corners c = rectifyCorners (drive[j]);
        for (int t = 0; t < 3; ++t)
        {
            const float at = c.at[t];
            if (! (low < at && at < high))
                continue;
            for (int i0 = 0; i0 < F; i0 += w)
            {
                const V from = load<V> (in + i0 - 1) - at, to = load<V> (in + i0) - at;
                for (int bits = lanesTrue (((from < 0.0f) & (to > 0.0f)) | ((from > 0.0f) & (to < 0.0f)));
                     bits != 0; bits &= bits - 1)
                {
                    const int i = i0 + __builtin_ctz (static_cast<unsigned> (bits));
                    const float before = in[i - 1] - at, after = in[i] - at, step = after - before;
                    const auto share = cornerShares (after / step);
                    const float size = c.slopeChange[t] * std::abs (step);
                    float* around = y + j * F + i;
                    around[-2] += size * share.beforeTwo;
                    around[-1] += size * share.beforeOne;
                    around[0] += size * share.afterOne;
                    around[1] += size * share.afterTwo;
                }
            }
        }
    }
}

struct Pass
{
    Channel* channel[2];
    const float* in[2];
    float* out[2];
    int lanes; // bit c: channel c runs
    float* tone;
    float* dcX1;
    float* dcY1;
};

// One channel's block: up, shape, corners, down; base receives the shaped signal at the base rate and
// clean the input delayed alike.
template <typename V, int stages>
[[gnu::always_inline]] inline void runChannel (Channel& k, const float* in, int m, int mode,
                                               const float* drive, float* __restrict base,
                                               float* __restrict clean) noexcept
{
    constexpr int F = 1 << stages, L = AntiAliasedDistortion::latencySamples;
    float scratch[Channel::maxHigh / 2 + hb::group];
    float low[Channel::maxHigh / 2 + hb::group];
    float* const x = k.high + Channel::highAt;

    for (int n = 0; n < m; ++n)
    {
        k.up0.input()[n] = in[n];
        k.clean[L + n] = in[n];
    }
    for (int n = 0; n < m; ++n)
        clean[n] = k.clean[n];
    for (int i = 0; i < L; ++i)
        k.clean[i] = k.clean[m + i];

    k.up0.template run<V> (m, k.up1.input(), scratch);
    k.up1.template run<V> (2 * m, k.up2.input(), scratch);
    k.up2.template run<V> (4 * m, stages == 3 ? x : k.up3.input(), scratch);
    if constexpr (stages >= 4)
        k.up3.template run<V> (8 * m, stages == 4 ? x : k.up4.input(), scratch);
    if constexpr (stages == 5)
        k.up4.template run<V> (16 * m, x, scratch);

    // The shaped samples wait in k.shaped so that the whole lags by latencySamples; Overdrive's mean of two
    // steps is one sample of that wait.
    const int n = m * F, hold = holdFor (stages);
    if (mode == overdrive)
        shapeOverdrive<V, F> (x, k.shaped + hold - 1, m, drive, k.overdrive);
    else
    {
        float* y = k.shaped + hold;
        const float pending = y[0]; // a corner's share for the first sample of this block
        shapeBlock<V, F> (mode, x, y, m, drive);
        if (mode == rectify)
        {
            y[0] += pending;
            y[n] = 0.0f;
            roundCorners<V, F> (x, y, m, drive);
        }
    }
    x[-1] = x[n - 1];

    if constexpr (stages == 5)
    {
        k.down4.take (k.shaped, 16 * m);
        k.down4.template run<V> (16 * m, low);
    }
    if constexpr (stages >= 4)
    {
        k.down3.take (stages == 4 ? k.shaped : low, 8 * m);
        k.down3.template run<V> (8 * m, low);
    }
    k.down2.take (stages == 3 ? k.shaped : low, 4 * m);
    k.down2.template run<V> (4 * m, low);
    k.down1.take (low, 2 * m);
    k.down1.template run<V> (2 * m, low);
    k.down0.take (low, m);
    k.down0.template run<V> (m, base);

    for (int i = 0; i <= hold; ++i)
        k.shaped[i] = k.shaped[n + i];
}

template <typename V, int stages>
[[gnu::always_inline]] inline void runPass (const Pass& p, int numFrames, const Settings& s) noexcept
{
    float tone[2] = { p.tone[0], p.tone[1] };
    for (int at = 0; at < numFrames; at += B)
    {
        const int m = std::min (B, numFrames - at);
        float drive[B];
        for (int j = 0; j < m; ++j)
            drive[j] = s.startDrive
                       + (s.endDrive - s.startDrive) * static_cast<float> (at + j + 1)
                             / static_cast<float> (numFrames);

        float base[2][B + hb::group], clean[2][B];
        for (int c = 0; c < 2; ++c)
            if ((p.lanes & (1 << c)) != 0)
                runChannel<V, stages> (*p.channel[c], p.in[c] + at, m, s.mode, drive, base[c], clean[c]);

        // The base-rate filters of both channels in one loop, so that their recursions overlap.
        for (int j = 0; j < m; ++j)
            for (int c = 0; c < 2; ++c)
            {
                if ((p.lanes & (1 << c)) == 0)
                    continue;
                float v = base[c][j];
                if (s.mode == rectify)
                {
                    const float y = v - p.dcX1[c] + s.dcPole * p.dcY1[c];
                    p.dcX1[c] = v;
                    p.dcY1[c] = y;
                    v = y;
                }
                tone[c] = tone[c] + (v - tone[c]) * s.toneStep;
                const float x = clean[c][j];
                p.out[c][at + j] = x + s.mix * (distortedShare * tone[c] - x);
            }
    }
    for (int c = 0; c < 2; ++c)
        if ((p.lanes & (1 << c)) != 0)
            p.tone[c] = tone[c];
}

using PassFunction = void (*) (const Pass&, int, const Settings&) noexcept;

template <int stages>
void plainPass (const Pass& p, int numFrames, const Settings& s) noexcept
{
    runPass<hb::Four, stages> (p, numFrames, s);
}

#if OSTREL_X86
// The same loops eight wide. Not with FMA: fused steps would round once where the plain build rounds twice.
template <int stages>
OSTREL_TARGET ("avx2")
void widePass (const Pass& p, int numFrames, const Settings& s) noexcept
{
    runPass<hb::Eight, stages> (p, numFrames, s);
}
#endif

PassFunction passFor (bool wide, int stages) noexcept
{
#if OSTREL_X86
    if (wide)
        return stages == 3 ? widePass<3> : stages == 4 ? widePass<4> : widePass<5>;
#else
    (void) wide;
#endif
    return stages == 3 ? plainPass<3> : stages == 4 ? plainPass<4> : plainPass<5>;
}
} // namespace

void AntiAliasedDistortion::Channel::clearFilters() noexcept
{
    up0.clear();
    up1.clear();
    up2.clear();
    up3.clear();
    up4.clear();
    down0.clear();
    down1.clear();
    down2.clear();
    down3.clear();
    down4.clear();
    for (auto& v : high)
        v = 0.0f;
    for (auto& v : shaped)
        v = 0.0f;
    overdrive = {};
}

AntiAliasedDistortion::AntiAliasedDistortion() noexcept
    : wide (wideKernelsAvailable())
{
}

bool AntiAliasedDistortion::wideKernelsAvailable() noexcept
{
#if OSTREL_X86
    return dvx::cpu::hasAvx2();
#else
    return false;
#endif
}

void AntiAliasedDistortion::useWideKernels (bool useWide) noexcept
{
    wide = useWide && wideKernelsAvailable();
}

int AntiAliasedDistortion::stagesFor (int mode) noexcept
{
    return mode == wavefold || mode == overdrive ? 3 : mode == rectify ? 5 : 4;
}

void AntiAliasedDistortion::reset() noexcept
{
    for (auto& c : channels)
    {
        c.clearFilters();
        for (auto& v : c.clean)
            v = 0.0f;
    }
    toneState[0] = toneState[1] = 0.0f;
    dcX1[0] = dcX1[1] = dcY1[0] = dcY1[1] = 0.0f;
}

void AntiAliasedDistortion::process (float* left, float* right, int numSamples, const Settings& s) noexcept
{
    if (s.mode != currentMode)
    {
        // A cascade of another length starts from silence; the clean share's delay line runs on.
        if (currentMode < 0 || stagesFor (s.mode) != stagesFor (currentMode))
            for (auto& c : channels)
                c.clearFilters();
        if (s.mode != rectify)
            dcX1[0] = dcX1[1] = dcY1[0] = dcY1[1] = 0.0f;
        currentMode = s.mode;
    }
    if (numSamples <= 0)
        return;

    const PassFunction pass = passFor (wide, stagesFor (s.mode));
    if (left != right)
    {
        pass ({ { &channels[0], &channels[1] }, { left, right }, { left, right }, 3, toneState, dcX1, dcY1 },
              numSamples, s);
    }
    else
    {
        // One buffer for both channels: the left pass, then the right pass over its result, each on filters
        // of its own.
        pass ({ { &channels[0], &channels[1] }, { left, left }, { left, left }, 1, toneState, dcX1, dcY1 },
              numSamples, s);
        pass ({ { &channels[0], &channels[1] }, { left, left }, { left, left }, 2, toneState, dcX1, dcY1 },
              numSamples, s);
    }
}
