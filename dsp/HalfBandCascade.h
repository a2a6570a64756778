#pragma once

// Oversampling of one channel by 8, 16 or 32 through a cascade of linear-phase FIR half-bands (2 times per
// stage), block by block. Linear phase makes the whole chain a pure delay over its pass band: a signal
// that goes up and straight down again comes out delayed by a whole number of base frames, the same for
// every rate, so the clean share of a blend is the input through a plain delay line.
//
// A half-band of 4K - 1 taps has 1/2 at its centre and K symmetric pairs at odd distances 1, 3, ..
// 2K - 1 from it (every other tap is 0). Upsampling by 2 makes, for each input sample, one new sample
// from the K pairs and one that is the input itself (the centre tap, delayed); downsampling takes the
// K pairs over the even samples and the centre tap over the odd ones. Each loop runs over consecutive
// samples with the pair index outside, so the compiler works 4 or 8 samples in one step; the
// functions are inlined into each caller, so one built for AVX2 runs them eight wide.
//
// The last step down, from twice the base rate, is no half-band: a half-band is only 6 dB down at half the
// base rate, so what lies just above it would fold back just below. It is a plain low-pass of 153 taps
// instead, flat within 0.0007 dB up to 0.2083 of its rate (20 kHz at 48 kHz) and 99.9 dB down from 0.25,
// taken at every other sample only. Every other stage is a half-band whose stop band begins where an image
// of the pass band (up) or a tone folding back below half the base rate (down) would lie: 0.2917 (the
// first step up), 0.375, 0.4375, 0.46875, 0.484375 of its higher rate.
//
// The coefficients are Kaiser-windowed, designed offline in double precision and rounded to single
// precision (the levels given are of the rounded values); the tests hold every band from them.

// (GCC and clang note that eight-wide values passed between functions built without AVX would change the
// calling convention; here they only pass between inlined functions, so the note is silenced in this file.)
#if defined(__clang__)
#pragma clang diagnostic push
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace dvx::halfband
{
constexpr int maxStages = 5;
constexpr int maxFactor = 1 << maxStages;

// Pairs per half-band stage: 23 (91 taps, 117.8 dB down), 8 (31 taps, 119.7 dB), 6 (23 taps, 131.6 dB),
// 5 (19 taps, 133.7 dB), 4 (15 taps, 119.4 dB). The first serves only the way up.
constexpr int pairsOf[maxStages] = { 23, 8, 6, 5, 4 };

inline constexpr float stage0[23] = {
    0.317443848f,    -0.103530966f,    0.0594592094f,   -0.0397609659f,   0.0283064712f,   -0.0207154658f,
    0.0153108696f,   -0.0113093704f,   0.00828976277f,  -0.00599806383f,  0.0042651915f,   -0.00296884356f,
    0.00201480952f,  -0.00132750394f,  0.000845068484f, -0.000516735367f, 0.000301261782f, -0.00016580688f,
    8.49372082e-05f, -3.96268661e-05f, 1.622321e-05f,   -5.4044408e-06f,  1.17907871e-06f,
};
inline constexpr float stage1[8] = { 0.310875237f,   -0.0856346563f,  0.0347720347f,   -0.0134853236f,
                                     0.00439661974f, -0.00108240917f, 0.000168848113f, -9.95337905e-06f };
inline constexpr float stage2[6] = { 0.30363521f,     -0.0689763799f,  0.018574303f,
                                     -0.00359512027f, 0.000371776143f, -9.91539036e-06f };
inline constexpr float stage3[5] = { 0.298365802f, -0.0585771017f, 0.0113491537f, -0.00116575521f,
                                     2.80043369e-05f };
inline constexpr float stage4[4] = { 0.291847527f, -0.0473793857f, 0.00569987483f, -0.000168553204f };

// The last low-pass down: its centre tap, then the taps 1, 2 .. 76 away from it on either side.
constexpr int lowPassReach = 76;
inline constexpr float lowPass[lowPassReach + 1] = {
    0.456298798f,     0.315064549f,     0.0430164188f,    -0.0965399072f,   -0.0410133228f,
    0.0482771546f,    0.0378279649f,    -0.0250491779f,   -0.0336747915f,   0.0109099457f,
    0.0288252812f,    -0.0015925793f,   -0.0235832278f,   -0.0045435396f,   0.0182580408f,
    0.00832098816f,   -0.0131389787f,   -0.0102674933f,   0.00847297255f,   0.0107964082f,
    -0.00444810558f,  -0.0102705788f,   0.00118409574f,   0.00902028382f,   0.00126981817f,
    -0.00734229246f,  -0.00293005258f,  0.00549232773f,   0.00386813423f,   -0.00367715419f,
    -0.00419620471f,  0.00204950641f,   0.00405060546f,   -0.000707281462f, -0.00357556553f,
    -0.000302819972f, 0.00290875486f,   0.000977847259f,  -0.00217000116f,  -0.00134852203f,
    0.00145391212f,   0.00146793481f,   -0.00082656357f,  -0.00140040671f,  0.00032589084f,
    0.00121169316f,   3.496914e-05f,    -0.000961357087f, -0.000262371817f, 0.000697730517f,
    0.000375943229f,  -0.000455484726f, -0.000402400998f, 0.000255496911f,  0.000370174355f,
    -0.000106469335f, -0.000305309979f, 7.64823653e-06f,  0.000228868579f,  4.80080816e-05f,
    -0.000155764646f, -7.07668878e-05f, 9.48105517e-05f,  7.15652932e-05f,  -4.96145949e-05f,
    -6.01837564e-05f, 1.99485567e-05f,  4.42022356e-05f,  -3.2345888e-06f,  -2.86572467e-05f,
    -4.11870178e-06f, 1.62302986e-05f,  5.69820713e-06f,  -7.7615523e-06f,  -4.45058049e-06f,
    2.89041418e-06f,  2.40777172e-06f,
};

// The pairs of stage s, nearest the centre first.
inline const float* pairsFor (int stage) noexcept
{
    static constexpr const float* table[maxStages] = { stage0, stage1, stage2, stage3, stage4 };
    return table[stage];
}

// Delay of half-band stage s up and down again, in samples at its lower rate: 2K - 1 (K - 1/2 each way).
constexpr int roundTripDelay (int stage) noexcept { return 2 * pairsOf[stage] - 1; }
// Delay of the first stage up (a half-band) and the last down (the low-pass), at twice the base rate.
constexpr int firstStageDelay = 2 * pairsOf[0] - 1 + lowPassReach;

// Four or eight floats in one value (the compiler's vector extension): the loops are written once over
// such values and built twice, with four (SSE, plain x86-64) and with eight (AVX2). Every operation rounds as
// the same operation on each float alone, so both builds give the same floats. The eight-wide values are only
// ever used inside functions built for AVX2, where these helpers are inlined.
using Four = float __attribute__ ((vector_size (16)));
using Eight = float __attribute__ ((vector_size (32)));
using FourInts = int __attribute__ ((vector_size (16)));
using EightInts = int __attribute__ ((vector_size (32)));
template <typename V>
struct IntsFor;
template <>
struct IntsFor<Four>
{
    using type = FourInts;
};
template <>
struct IntsFor<Eight>
{
    using type = EightInts;
};
template <typename V>
constexpr int widthOf = static_cast<int> (sizeof (V) / sizeof (float));

template <typename V>
[[gnu::always_inline]] inline V load (const float* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}
template <typename V>
[[gnu::always_inline]] inline void store (float* p, const V& v) noexcept
{
    __builtin_memcpy (p, &v, sizeof v);
}

// Outputs are made in groups of this many (sums held in registers over the pairs); a call's count is
// rounded up to it, so the buffers leave room for the extra outputs, which are then ignored.
constexpr int group = 32;

// out[n] (+)= sum over j of c[j] (later[n + j] + earlier[n - j]), n from 0 to count rounded up to the group.
template <typename V, int K, bool add>
[[gnu::always_inline]] inline void pairSums (const float* later, const float* earlier,
                                             const float* __restrict c, int count,
                                             float* __restrict out) noexcept
{
    constexpr int w = widthOf<V>, sums = group / w;
    for (int n0 = 0; n0 < count; n0 += group)
    {
        V acc[sums];
        for (int i = 0; i < sums; ++i)
            acc[i] = add ? load<V> (out + n0 + i * w) : V {};
        for (int j = 0; j < K; ++j)
        {
            const float cj = c[j];
            const float* l = later + n0 + j;
            const float* e = earlier + n0 - j;
            for (int i = 0; i < sums; ++i)
                acc[i] += cj * (load<V> (l + i * w) + load<V> (e + i * w));
        }
        for (int i = 0; i < sums; ++i)
            store<V> (out + n0 + i * w, acc[i]);
    }
}

// One upsampling stage's state for one channel: its input with the history the pairs reach back over.
template <int stage, int maxIn>
struct UpStage
{
    static constexpr int K = pairsOf[stage];
    static constexpr int history = 2 * K;
    float x[history + maxIn + group] {};
    float twice[K] {}; // the pairs doubled: filling every other sample with 0 halves the level

    UpStage() noexcept
    {
        for (int j = 0; j < K; ++j)
            twice[j] = 2.0f * pairsFor (stage)[j];
    }
    float* input() noexcept { return x + history; }
    void clear() noexcept
    {
        for (auto& v : x)
            v = 0.0f;
    }

    // count new inputs (written to input()) into 2 count interleaved outputs; scratch takes count rounded
    // up to the group.
    template <typename V>
    [[gnu::always_inline]] void run (int count, float* __restrict out, float* __restrict scratch) noexcept
    {
        pairSums<V, K, false> (x + K + 1, x + K, twice, count, scratch);
        for (int n = 0; n < count; ++n)
        {
            out[2 * n] = scratch[n];
            out[2 * n + 1] = x[K + 1 + n];
        }
        for (int i = 0; i < history; ++i)
            x[i] = x[count + i];
    }
};

// A downsampling step's input for one channel: the even and the odd samples apart, each after the
// `history` samples the step still needs from the blocks before.
template <int history, int maxOut>
struct EvenOddInput
{
    float even[history + maxOut + group] {}, odd[history + maxOut + group] {};

    void clear() noexcept
    {
        for (auto& v : even)
            v = 0.0f;
        for (auto& v : odd)
            v = 0.0f;
    }

    // 2 count interleaved inputs.
    [[gnu::always_inline]] void take (const float* __restrict in, int count) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            even[history + n] = in[2 * n];
            odd[history + n] = in[2 * n + 1];
        }
    }

    // Once count outputs are made: the last `history` samples of each phase become the next block's past.
    [[gnu::always_inline]] void keepHistory (int count) noexcept
    {
        for (int i = 0; i < history; ++i)
        {
            even[i] = even[count + i];
            odd[i] = odd[count + i];
        }
    }
};

// One downsampling stage's state for one channel.
template <int stage, int maxOut>
struct DownStage : EvenOddInput<2 * pairsOf[stage], maxOut>
{
    static constexpr int K = pairsOf[stage];
    using EvenOddInput<2 * K, maxOut>::even;
    using EvenOddInput<2 * K, maxOut>::odd;

    // count outputs from what take() stored (out has room for count rounded up to the group).
    template <typename V>
    [[gnu::always_inline]] void run (int count, float* __restrict out) noexcept
    {
        pairSums<V, K, false> (even + K + 1, even + K, pairsFor (stage), count, out);
        for (int n = 0; n < count; ++n)
            out[n] += 0.5f * odd[K + n];
        this->keepHistory (count);
    }
};

// The last step down: the low-pass at twice the base rate, taken at every other sample. With x the input,
// y[n] = sum of lowPass[|d|] x[2n - 76 + d] over d from -76 to 76: the centre and the even distances fall on
// the even samples, the odd distances on the odd ones.
template <int maxOut>
struct LowPassDown : EvenOddInput<lowPassReach, maxOut>
{
    static constexpr int Q = lowPassReach / 2; // pairs on each of the two phases
    using EvenOddInput<lowPassReach, maxOut>::even;
    using EvenOddInput<lowPassReach, maxOut>::odd;
    float evenPairs[Q] {}, oddPairs[Q] {};

    LowPassDown() noexcept
    {
        for (int p = 1; p <= Q; ++p)
        {
            evenPairs[p - 1] = lowPass[2 * p];
            oddPairs[p - 1] = lowPass[2 * p - 1];
        }
    }

    template <typename V>
    [[gnu::always_inline]] void run (int count, float* __restrict out) noexcept
    {
        pairSums<V, Q, false> (odd + Q, odd + Q - 1, oddPairs, count, out);
        pairSums<V, Q, true> (even + Q + 1, even + Q - 1, evenPairs, count, out);
        for (int n = 0; n < count; ++n)
            out[n] += lowPass[0] * even[Q + n];
        this->keepHistory (count);
    }
};
} // namespace dvx::halfband

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
