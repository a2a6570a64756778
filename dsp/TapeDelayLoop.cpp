#include "TapeDelayLoop.h"

#include "CpuFeatures.h"
#include "DelayReadSteps.h"
#include "FastSine.h"
#include "OnePoleLowPass.h"
#include "RationalTanh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dvx::delay
{
namespace
{
constexpr float wowDepth = 0.003f;
constexpr float tapeDrive = 1.2f;

// The tape's writes, S(1.2 v) / 1.2 with S the limited rational tanh, of count <= 8 frames held as left, right
// pairs, into both lines from position at, wrapping at size. They go four at a time in vector registers (the
// two divisions are the slow part, and a vector divides four at the cost of one), in the same steps and
// order as the scalar saturate(), so every written value is the same float; the limits are taken so that a
// NaN stays one.
inline void tapeWrites (float* lineL, float* lineR, int at, int size, const float* heldPairs,
                        int count) noexcept
{
    float writtenL[8], writtenR[8];
#if OSTREL_X86
    __m128 w[4];
    for (int j = 0; j < 4; ++j)
    {
        const __m128 v = _mm_loadu_ps (heldPairs + 4 * j);
        const __m128 u = _mm_min_ps (
            _mm_set1_ps (dvx::saturationLimit),
            _mm_max_ps (_mm_set1_ps (-dvx::saturationLimit), _mm_mul_ps (_mm_set1_ps (tapeDrive), v)));
        const __m128 u2 = _mm_mul_ps (u, u);
        const __m128 numerator = _mm_mul_ps (u, _mm_add_ps (u2, _mm_set1_ps (27.0f)));
        const __m128 denominator = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (9.0f), u2), _mm_set1_ps (27.0f));
        w[j] = _mm_div_ps (_mm_div_ps (numerator, denominator), _mm_set1_ps (tapeDrive));
    }
    const bool whole = count == 8 && at + 8 <= size;
    float* const toL = whole ? lineL + at : writtenL;
    float* const toR = whole ? lineR + at : writtenR;
    for (int j = 0; j < 2; ++j)
    {
        _mm_storeu_ps (toL + 4 * j, _mm_shuffle_ps (w[2 * j], w[2 * j + 1], _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (toR + 4 * j, _mm_shuffle_ps (w[2 * j], w[2 * j + 1], _MM_SHUFFLE (3, 1, 3, 1)));
    }
    if (whole)
        return;
#else
    for (int j = 0; j < count; ++j)
    {
        writtenL[j] = dvx::saturate (tapeDrive * heldPairs[2 * j]) / tapeDrive;
        writtenR[j] = dvx::saturate (tapeDrive * heldPairs[2 * j + 1]) / tapeDrive;
    }
#endif
    for (int j = 0; j < count; ++j)
    {
        lineL[at] = writtenL[j];
        lineR[at] = writtenR[j];
        if (++at == size)
            at = 0;
    }
}

// The biased exponent of a positive double: equal for two numbers in the same binade [2^e, 2^(e+1)).
inline std::uint64_t exponentOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits >> 52;
}

// The wow's phases for count frames, each the one before plus the increment and less 1 once past 1, as they
// have always been summed, one after another in double precision; and the angles they give. Returns the
// last phase. Within one binade [2^e, 2^(e+1)) every phase is a whole multiple of the unit in its last place
// u, so each sum p + increment rounds by the same amount, to p + s with s = (the first sum) - p exactly;
// unless the increment's part below u is exactly u / 2, which rounds to even and so alternately up and down.
// The phases are then p + k s exactly (each product and sum is a multiple of u below 2^(e+1), and so
// exact), and are worked out all at once. Where the run leaves the binade or reaches 1, they are summed one
// by one.
inline double wowAngles (double phase, double increment, float* angle, int count) noexcept
{
    const double step = (phase + increment) - phase;
    const double last = phase + static_cast<double> (count) * step;
    const std::uint64_t exponent = exponentOf (phase);
    if (exponent > 53 && exponentOf (last) == exponent && last < 1.0)
    {
        const std::uint64_t halfUnitBits = (exponent - 53) << 52;
        double halfUnit;
        std::memcpy (&halfUnit, &halfUnitBits, sizeof halfUnit);
        if (std::abs (increment - step) != halfUnit)
        {
            for (int k = 0; k < count; ++k)
                angle[k] = static_cast<float> (phase + static_cast<double> (k + 1) * step) * 6.2831853f;
            return last;
        }
    }

    for (int k = 0; k < count; ++k)
    {
        phase += increment;
        if (phase > 1.0)
            phase -= 1.0;
        angle[k] = static_cast<float> (phase) * 6.2831853f;
    }
    return phase;
}

// The wow's stretches of the delay, 1 + 0.003 sin x, from the short-series sine, for count angles. Where the
// standard library's sinf could round to the next float over (it is within one unit of the last place) and
// that would change the stretch, the frame is marked unsure and the library's sine must decide: the stretch
// is then always the float sinf gives, over every angle from 0 to 2 pi, while the library is called for
// only a few frames in a thousand. No branches, so the compiler works several frames at once. Returns
// whether any frame is unsure.
[[gnu::always_inline]] inline bool seriesStretches (const float* __restrict angle, float* __restrict stretch,
                                                    std::uint32_t* __restrict unsure, int count) noexcept
{
    std::uint32_t anyUnsure = 0;
    for (int k = 0; k < count; ++k)
    {
        const float s = dvx::fast::sine (angle[k]);
        const float st = 1.0f + wowDepth * s;

        std::uint32_t bits;
        std::memcpy (&bits, &s, sizeof bits);
        const std::uint32_t belowBits = bits - 1, aboveBits = bits + 1;
        float below, above;
        std::memcpy (&below, &belowBits, sizeof below);
        std::memcpy (&above, &aboveBits, sizeof above);
        const std::uint32_t differs =
            static_cast<std::uint32_t> (1.0f + wowDepth * below != st) | (1.0f + wowDepth * above != st);

        stretch[k] = st;
        unsure[k] = differs;
        anyUnsure |= differs;
    }
    return anyUnsure != 0;
}

[[gnu::always_inline]] inline void runTape (TapeRun& t, float* left, float* right, int numSamples) noexcept
{
    const float target = t.target, toneStep = t.toneStep, fb = t.fb, mix = t.mix, dryLoss = t.dryLoss;
    const double wowIncrement = t.wowIncrement;
    float* const lineL = t.lineL;
    float* const lineR = t.lineR;
    const int size = t.size;
    const auto length = static_cast<float> (size);
    // The wow may stretch the longest time past the line; the read never reaches further back than this.
    const auto longest = static_cast<float> (size - 8);

    float current = t.current, toneL = t.toneL, toneR = t.toneR;
    double phase = t.phase;
    int write = t.write;

    // Everything that says where a frame reads is worked out first, a stretch of frames at a time: the wow,
    // the glide and the read position depend on no echo, and in the frame loop their long chains of steps
    // would hold up every frame (the reads, and the tone filters after them, would wait on them). Worked out
    // ahead, the reads of many frames can be under way at once, and the sines and positions go several
    // frames at a time.
    constexpr int framesAhead = 64;
    float angle[framesAhead], stretch[framesAhead], glided[framesAhead], fraction[framesAhead];
    int first[framesAhead], second[framesAhead];
    std::uint32_t unsure[framesAhead];

    // The saturated writes are held back for a few frames and then worked out together. The time is at
    // least 16 samples and the wow shortens it by 0.3 % at most, so a frame reads nothing newer than what
    // was written 15 frames before it: nothing held back is read before it is written. (Only a line too
    // short for 16 samples, at a rate no host runs, could read closer; there every write goes at once.)
    constexpr int mostHeld = 8;
    const int framesPerWrite = longest >= minTimeSamples ? mostHeld : 1;
    // The writes of one group wait further, until four frames into the next: their divisions (slow, and one
    // after the other) then run beside those frames' tone filters instead of holding up everything after
    // them. A group ending before frame P began at P - 8 or later, and frames P to P + 3, which run before
    // it is written, read nothing newer than P - 12.
    float heldBuffers[2][2 * mostHeld] {};
    int heldIndex = 0, pendingCount = 0, pendingAt = write;
    const auto flushPending = [&]() noexcept
    {
        if (pendingCount > 0)
            tapeWrites (lineL, lineR, pendingAt, size, heldBuffers[heldIndex ^ 1], pendingCount);
        pendingCount = 0;
    };

#if OSTREL_X86
    // Both channels side by side in one register, each the same steps as on its own. The tone filters'
    // memories stay in theirs from group to group: taken out and put back, they would lengthen the chain
    // of steps every frame waits on.
    const __m128 stepV = _mm_set1_ps (toneStep), fbV = _mm_set1_ps (fb), mixV = _mm_set1_ps (mix),
                 lossV = _mm_set1_ps (dryLoss);
    __m128 tone = _mm_setr_ps (toneL, toneR, 0.0f, 0.0f);
#endif

    for (int start = 0; start < numSamples; start += framesAhead)
    {
        const int count = std::min (framesAhead, numSamples - start);

        phase = wowAngles (phase, wowIncrement, angle, count);
        if (seriesStretches (angle, stretch, unsure, count))
            for (int k = 0; k < count; ++k)
                if (unsure[k] != 0)
                    stretch[k] = 1.0f + wowDepth * std::sin (angle[k]);

        // The glide comes to rest within some hundred units of the last place of its target, where a step
        // no longer moves it: from there on every frame has the same time.
        if (current + (target - current) * glideFactor == current)
            std::fill (glided, glided + count, current);
        else
            for (int k = 0; k < count; ++k)
            {
                current = current + (target - current) * glideFactor;
                glided[k] = current;
            }

        // Each wrap adds or takes away N or 0, which rounds as the conditional sum would (0 changes nothing).
        for (int k = 0; k < count; ++k)
        {
            const float d = std::min (glided[k] * stretch[k], longest);
            const int w = write + k < size ? write + k : write + k - size;
            float r = static_cast<float> (w) - d;
            r = r + onlyIf (r < 0.0f, length);
            r = r - onlyIf (r >= length, length); // a read just behind position 0 can round up to N
            const int i0 = static_cast<int> (r);
            first[k] = i0;
            second[k] = i0 + 1 < size ? i0 + 1 : 0;
            fraction[k] = r - static_cast<float> (i0);
        }

        for (int k0 = 0; k0 < count; k0 += framesPerWrite)
        {
            const int held = std::min (framesPerWrite, count - k0);
#if OSTREL_X86
            // One frame: its output, and its left, right pair to be written.
            const auto frame = [&] (int j) noexcept
            {
                const int k = k0 + j, n = start + k;
                const __m128 in = _mm_unpacklo_ps (_mm_load_ss (left + n), _mm_load_ss (right + n));
                const int i0 = first[k], i1 = second[k];
                const __m128 a = _mm_unpacklo_ps (_mm_load_ss (lineL + i0), _mm_load_ss (lineR + i0));
                const __m128 b = _mm_unpacklo_ps (_mm_load_ss (lineL + i1), _mm_load_ss (lineR + i1));
                const __m128 wet = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), _mm_set1_ps (fraction[k])));

                tone = _mm_add_ps (tone, _mm_mul_ps (_mm_sub_ps (wet, tone), stepV));

                const __m128 out =
                    _mm_sub_ps (_mm_add_ps (in, _mm_mul_ps (mixV, wet)), _mm_mul_ps (lossV, in));
                _mm_store_ss (left + n, out);
                _mm_store_ss (right + n, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
                return _mm_add_ps (in, _mm_mul_ps (fbV, tone));
            };
            // The pairs are stored two frames at a time, as the writes load them: a load that spans two
            // smaller stores cannot take its data from them while they are in flight, and waits until
            // both have reached the cache.
            float* const heldPairs = heldBuffers[heldIndex];
            int j = 0;
            for (; j + 1 < held; j += 2)
            {
                if (j == 4)
                    flushPending();
                const __m128 firstPair = frame (j);
                _mm_storeu_ps (heldPairs + 2 * j, _mm_movelh_ps (firstPair, frame (j + 1)));
            }
            if (j < held)
                _mm_storel_pi (reinterpret_cast<__m64*> (heldPairs + 2 * j), frame (j));
#else
            float* const heldPairs = heldBuffers[heldIndex];
            for (int j = 0; j < held; ++j)
            {
                if (j == 4)
                    flushPending();
                const int k = k0 + j, n = start + k;
                const float inL = left[n];
                const float inR = right[n];

                const int i0 = first[k], i1 = second[k];
                const float wetL = lineL[i0] + (lineL[i1] - lineL[i0]) * fraction[k];
                const float wetR = lineR[i0] + (lineR[i1] - lineR[i0]) * fraction[k];

                dvx::onePoleLowPass (toneL, wetL, toneStep);
                dvx::onePoleLowPass (toneR, wetR, toneStep);
                heldPairs[2 * j] = inL + fb * toneL;
                heldPairs[2 * j + 1] = inR + fb * toneR;

                left[n] = inL + mix * wetL - dryLoss * inL;
                right[n] = inR + mix * wetR - dryLoss * inR;
            }
#endif

            // The saturation bounds what is written.
            flushPending();
            pendingAt = write;
            pendingCount = held;
            heldIndex ^= 1;
            if (framesPerWrite == 1)
                flushPending();
            write += held;
            if (write >= size)
                write -= size;
        }
    }

    flushPending();
#if OSTREL_X86
    toneL = _mm_cvtss_f32 (tone);
    toneR = _mm_cvtss_f32 (_mm_shuffle_ps (tone, tone, _MM_SHUFFLE (1, 1, 1, 1)));
#endif
    t.current = current;
    t.toneL = toneL;
    t.toneR = toneR;
    t.phase = phase;
    t.write = write;
}

void plainRunTape (TapeRun& t, float* left, float* right, int numSamples) noexcept
{
    runTape (t, left, right, numSamples);
}

#if OSTREL_X86
// The same with AVX2's wider registers for the sines and read positions and its three-operand forms. Not with
// FMA: the compiler would fuse 1 + 0.003 s into one step, which rounds once where the stretch it must match
// rounds twice.
OSTREL_TARGET ("avx2") void avx2RunTape (TapeRun& t, float* left, float* right, int numSamples) noexcept
{
    runTape (t, left, right, numSamples);
}
#endif

using RunTape = void (*) (TapeRun& t, float* left, float* right, int numSamples) noexcept;

RunTape pickRunTape() noexcept
{
#if OSTREL_X86
    if (cpu::hasAvx2())
        return avx2RunTape;
#endif
    return plainRunTape;
}

const RunTape tapeFrames = pickRunTape();
} // namespace

void runTapeFrames (TapeRun& t, float* left, float* right, int numSamples) noexcept
{
    tapeFrames (t, left, right, numSamples);
}
} // namespace dvx::delay
