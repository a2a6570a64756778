#include "AntiAliasedDistortion.h"

#include "RationalTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
enum Shape
{
    tube = 0,
    overdrive = 1,
    wavefold = 2,
    rectify = 4
};

constexpr float distortedShare = 0.8f;
constexpr float halfPi = 1.57079632679f;

// The slope of the rational tanh where the shapes stop it, 9 (u^2 - 9)^2 / (9 u^2 + 27)^2 at u = 4.5.
constexpr float slopeAtLimit = 0.0260152f;

// sin y for |y| up to some thousands: y less the nearest multiple of pi (in two parts, so the remainder
// keeps its precision), then the series to y^13 on the remainder, within 1e-7. Written without branches,
// so a loop over many samples works several at once.
inline float foldSine (float y) noexcept
{
    constexpr float inversePi = 0.318309886f, piHigh = 3.14159274f, piLow = -8.74227766e-8f;
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to a whole number
    const float k = (y * inversePi + roundingShift) - roundingShift;
    const float r = (y - k * piHigh) - k * piLow;
    const float r2 = r * r;
    float s = 1.0f / 6227020800.0f;
    s = s * r2 - 1.0f / 39916800.0f;
    s = s * r2 + 1.0f / 362880.0f;
    s = s * r2 - 1.0f / 5040.0f;
    s = s * r2 + 1.0f / 120.0f;
    s = s * r2 - 1.0f / 6.0f;
    s = (s * r2) * r + r;
    return (static_cast<int> (k) & 1) != 0 ? -s : s;
}

// The four-point polyBLAMP: what a corner of unit slope change adds to the two samples before it and the two
// after, d being how far the first sample after it lies past the corner (0..1 sample).
struct CornerShares
{
    float beforeTwo, beforeOne, afterOne, afterTwo;
};

inline CornerShares cornerShares (float d) noexcept
{
    const float d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d;
    const float e = 1.0f - d, e2 = e * e;
    return { d5 / 120.0f, (-3.0f * d5 + 5.0f * d4 + 10.0f * d3 + 10.0f * d2 + 5.0f * d + 1.0f) / 120.0f,
             (3.0f * d5 - 10.0f * d4 + 40.0f * d2 - 60.0f * d + 28.0f) / 120.0f, e2 * e2 * e / 120.0f };
}
} // namespace

int AntiAliasedDistortion::stagesFor (int mode) noexcept
{
    switch (mode)
    {
        case tube:
        case overdrive:
        case wavefold:
        case rectify:
        default:
            return 3;
    }
}

void AntiAliasedDistortion::reset() noexcept
{
    for (auto& o : oversampler)
        o.reset();
    for (auto& engine : corners)
        for (auto& c : engine)
            c = {};
    toneState[0] = toneState[1] = 0.0f;
    dcX1[0] = dcX1[1] = dcY1[0] = dcY1[1] = 0.0f;
}

void AntiAliasedDistortion::shape (int mode, float drive, float* high, const float* input, int count) noexcept
{
    const float g = 1.0f + 40.0f * drive * drive;
    switch (mode)
    {
        case tube:
        {
            const float b = 0.15f * drive;
            const float restingShape = dvx::saturate (b);
            for (int k = 0; k < count; ++k)
            {
                const float u =
                    std::min (dvx::saturationLimit, std::max (-dvx::saturationLimit, g * input[k] + b));
                const float u2 = u * u;
                high[k] = u * (u2 + 27.0f) / (9.0f * u2 + 27.0f) - restingShape;
            }
            break;
        }
        case overdrive:
        {
            const float gain = 1.5f * g;
            for (int k = 0; k < count; ++k)
            {
                const float u = gain * input[k];
                high[k] = std::min (1.0f, std::max (-1.0f, 1.2f * u / (std::abs (u) + 1.0f)));
            }
            break;
        }
        case wavefold:
        {
            const float a = halfPi * g;
            for (int k = 0; k < count; ++k)
                high[k] = foldSine (a * input[k]);
            break;
        }
        default: // rectify
            for (int k = 0; k < count; ++k)
            {
                const float u = std::min (std::abs (g * input[k]), dvx::saturationLimit);
                const float u2 = u * u;
                high[k] = 2.0f * (u * (u2 + 27.0f) / (9.0f * u2 + 27.0f));
            }
            break;
    }
}

void AntiAliasedDistortion::roundCorners (int channel, int engine, float* shaped, float* clean,
                                          const float* drives, int numFrames, int factor) noexcept
{
    // Rectify's corners: the point at zero, where the slope turns from -2 g to 2 g, and the two limits of
    // the rational tanh, where it falls from 2 g times its slope there to 0.
    auto& c = corners[engine][channel];
    for (int j = 0; j < numFrames; ++j)
    {
        const float g = 1.0f + 40.0f * drives[j] * drives[j];
        const float thresholds[3] = { 0.0f, dvx::saturationLimit / g, -dvx::saturationLimit / g };
        const float slopeChanges[3] = { 4.0f * g, -2.0f * g * slopeAtLimit, -2.0f * g * slopeAtLimit };

        for (int m = 0; m < factor; ++m)
        {
            const int at = 2 * (j * factor + m) + channel;
            const float x = clean[at];
            float y = shaped[at] + c.pending;
            c.pending = 0.0f;

            const float step = x - c.previousInput;
            for (int t = 0; t < 3; ++t)
            {
                const float before = c.previousInput - thresholds[t], after = x - thresholds[t];
                if ((before < 0.0f && after > 0.0f) || (before > 0.0f && after < 0.0f))
                {
                    const auto share = cornerShares (after / step);
                    const float size = slopeChanges[t] * std::abs (step);
                    c.shaped[0] += size * share.beforeTwo;
                    c.shaped[1] += size * share.beforeOne;
                    y += size * share.afterOne;
                    c.pending += size * share.afterTwo;
                }
            }
            c.previousInput = x;

            shaped[at] = c.shaped[0];
            c.shaped[0] = c.shaped[1];
            c.shaped[1] = y;
            clean[at] = c.clean[0];
            c.clean[0] = c.clean[1];
            c.clean[1] = x;
        }
    }
}

void AntiAliasedDistortion::processChunk (const float* inLeft, const float* inRight, float* outLeft,
                                          float* outRight, int first, int numFrames, int total,
                                          const Settings& s, int engine, int lanes) noexcept
{
    auto& o = oversampler[engine];
    const int factor = o.getFactor();
    o.up (inLeft, inRight, numFrames, inputHigh);

    float drives[dvx::StereoOversampler::maxFrames];
    for (int j = 0; j < numFrames; ++j)
    {
        drives[j] =
            s.startDrive
            + (s.endDrive - s.startDrive) * static_cast<float> (first + j + 1) / static_cast<float> (total);
        shape (s.mode, drives[j], shapedHigh + 2 * factor * j, inputHigh + 2 * factor * j, 2 * factor);
    }
    if (s.mode == rectify)
        for (int channel = 0; channel < 2; ++channel)
            if ((lanes & (1 << channel)) != 0)
                roundCorners (channel, engine, shapedHigh, inputHigh, drives, numFrames, factor);

    float shaped[2][dvx::StereoOversampler::maxFrames], clean[2][dvx::StereoOversampler::maxFrames];
    o.down (shapedHigh, inputHigh, numFrames, shaped[0], shaped[1], clean[0], clean[1]);

    float* out[2] = { outLeft, outRight };
    for (int channel = 0; channel < 2; ++channel)
    {
        if ((lanes & (1 << channel)) == 0)
            continue;
        float tone = toneState[channel];
        for (int j = 0; j < numFrames; ++j)
        {
            float v = shaped[channel][j];
            if (s.mode == rectify)
            {
                const float y = v - dcX1[channel] + s.dcPole * dcY1[channel];
                dcX1[channel] = v;
                dcY1[channel] = y;
                v = y;
            }
            tone = tone + (v - tone) * s.toneStep;
            const float x = clean[channel][j];
            out[channel][j] = x + s.mix * (distortedShare * tone - x);
        }
        toneState[channel] = tone;
    }
}

void AntiAliasedDistortion::process (float* left, float* right, int numSamples, const Settings& s) noexcept
{
    if (s.mode != currentMode)
    {
        for (auto& o : oversampler)
            o.setStages (stagesFor (s.mode));
        if (s.mode == rectify)
            for (auto& engine : corners)
                for (auto& c : engine)
                    c = {};
        if (s.mode != rectify)
            dcX1[0] = dcX1[1] = dcY1[0] = dcY1[1] = 0.0f;
        currentMode = s.mode;
    }

    constexpr int chunk = dvx::StereoOversampler::maxFrames;
    for (int first = 0; first < numSamples; first += chunk)
    {
        const int n = std::min (chunk, numSamples - first);
        float* l = left + first;
        float* r = right + first;
        if (left != right)
        {
            processChunk (l, r, l, r, first, n, numSamples, s, 0, 3);
        }
        else
        {
            // One buffer for both channels: the left pass, then the right pass over its result, each on
            // filters of its own.
            processChunk (l, l, l, l, first, n, numSamples, s, 0, 1);
            processChunk (l, l, l, l, first, n, numSamples, s, 1, 2);
        }
    }
}
