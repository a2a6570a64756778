#include "StereoOversampler.h"

namespace dvx
{
namespace
{
FourLanes all (float v) noexcept { return FourLanes (v, v, v, v); }

// Polyphase half-band all-pass coefficients (elliptic design from the transition width and the number of
// coefficients), even entries on one path and odd on the other. Stage s runs between 2^s and 2^(s+1) times
// the base rate and passes up to half the base rate: 8 coefficients over 0.2083..0.2917 of its rate, 128 dB
// down; 4 over 0.125..0.375, 117 dB; 4 over 0.0625..0.4375, 174 dB; 2 over 0.03125..0.46875, 125 dB
// (rounded to single precision: 127, 116, 159 and 124 dB).
constexpr float stage0[] = { 0.0261130097f, 0.0999352392f, 0.209791083f, 0.341324471f,
                             0.482162493f,  0.62497421f,   0.76868996f,  0.918825871f };
constexpr float stage1[] = { 0.0424547099f, 0.17073985f, 0.393319893f, 0.745713589f };
constexpr float stage2[] = { 0.0334678901f, 0.140672709f, 0.346656437f, 0.713736744f };
constexpr float stage3[] = { 0.107238901f, 0.531030596f };
} // namespace

// Tenth-order elliptic low-pass at twice the base rate: 0.05 dB ripple up to 0.2083 of the rate (20 kHz at
// 96 kHz), 90 dB down from 0.2452 (23.5 kHz), each section at unit gain at DC, the sharpest last.
const StereoOversampler::Biquad StereoOversampler::ellipticLowPass[ellipticSections] = {
    { 0.0673098649f, 0.124088223f, 0.0673098649f, -1.06458908f, 0.323297029f },
    { 0.196595069f, 0.205921331f, 0.196595069f, -0.886392401f, 0.485503871f },
    { 0.41814724f, 0.171833243f, 0.41814724f, -0.675931938f, 0.68405966f },
    { 0.62757451f, 0.0529919958f, 0.62757451f, -0.531341865f, 0.83948288f },
    { 0.757413723f, -0.0346432285f, 0.757413723f, -0.470845904f, 0.951030123f },
};

const float* StereoOversampler::stageCoefficients (int stage) noexcept
{
    static const float* const table[maxStages] = { stage0, stage1, stage2, stage3 };
    return table[stage];
}

void StereoOversampler::HalfBand::design (const float* c, int count, bool forDecimation) noexcept
{
    // Upsampling: the even path makes the first of each pair of new samples, from lanes 0 and 1. Decimation
    // takes each pair as it lies (first sample in lanes 0 and 1), so there the odd path takes lanes 0 and 1.
    sections = count / 2;
    for (int i = 0; i < sections; ++i)
    {
        const float even = c[2 * i], odd = c[2 * i + 1];
        coefficient[i] = forDecimation ? FourLanes (odd, odd, even, even) : FourLanes (even, even, odd, odd);
    }
    clear();
}

void StereoOversampler::HalfBand::clear() noexcept
{
    for (int i = 0; i < maxSections; ++i)
        x1[i] = y1[i] = all (0.0f);
}

FourLanes StereoOversampler::HalfBand::run (FourLanes v) noexcept
{
    for (int i = 0; i < sections; ++i)
    {
        const FourLanes y = (v - y1[i]) * coefficient[i] + x1[i];
        x1[i] = v;
        y1[i] = y;
        v = y;
    }
    return v;
}

StereoOversampler::Elliptic::Elliptic() noexcept
{
    for (int i = 0; i < ellipticSections; ++i)
    {
        const auto& s = ellipticLowPass[i];
        b0[i] = all (s.b0);
        b1[i] = all (s.b1);
        b2[i] = all (s.b2);
        a1[i] = all (s.a1);
        a2[i] = all (s.a2);
    }
    clear();
}

void StereoOversampler::Elliptic::clear() noexcept
{
    for (int i = 0; i < ellipticSections; ++i)
        z1[i] = z2[i] = all (0.0f);
}

FourLanes StereoOversampler::Elliptic::run (FourLanes x) noexcept
{
    for (int i = 0; i < ellipticSections; ++i)
    {
        const FourLanes y = b0[i] * x + z1[i];
        z1[i] = b1[i] * x - a1[i] * y + z2[i];
        z2[i] = b2[i] * x - a2[i] * y;
        x = y;
    }
    return x;
}

void StereoOversampler::setStages (int count) noexcept
{
    count = count < 3 ? 3 : (count > maxStages ? maxStages : count);
    if (count == stages && upStage[0].sections > 0)
        return;
    stages = count;
    for (int s = 0; s < maxStages; ++s)
    {
        upStage[s].design (stageCoefficients (s), coefficientsPerStage[s], false);
        shapedDown[s].design (stageCoefficients (s), coefficientsPerStage[s], true);
        inputDown[s].design (stageCoefficients (s), coefficientsPerStage[s], true);
    }
    reset();
}

void StereoOversampler::reset() noexcept
{
    if (upStage[0].sections == 0)
    {
        setStages (stages);
        return;
    }
    for (int s = 0; s < maxStages; ++s)
    {
        upStage[s].clear();
        shapedDown[s].clear();
        inputDown[s].clear();
    }
    elliptic.clear();
}

void StereoOversampler::up (float left, float right, float* high) noexcept
{
    // Each stage doubles the pairs, from one buffer into the other, the last into high.
    float a[2 * maxFactor], b[2 * maxFactor];
    float* out = stages == 1 ? high : a;
    upStage[0].run (FourLanes::twice (left, right)).store (out);
    for (int s = 1, pairs = 2; s < stages; ++s, pairs *= 2)
    {
        const float* in = out;
        out = s == stages - 1 ? high : (in == a ? b : a);
        for (int k = 0; k < pairs; ++k)
            upStage[s].run (FourLanes::twice (in[2 * k], in[2 * k + 1])).store (out + 4 * k);
    }
}

void StereoOversampler::down (const float* shapedHigh, const float* inputHigh, float* out) noexcept
{
    // Both signals side by side through each half-band stage down to twice the rate, each stage halving
    // the pairs in place from the front.
    const FourLanes half = all (0.5f);
    float shaped[2 * maxFactor], input[2 * maxFactor];
    int pairs = 1 << stages;
    const float* s = shapedHigh;
    const float* x = inputHigh;
    for (int stage = stages - 1; stage >= 1; --stage)
    {
        for (int k = 0; k < pairs / 2; ++k)
        {
            const FourLanes a = shapedDown[stage].run (FourLanes::load (s + 4 * k));
            const FourLanes b = inputDown[stage].run (FourLanes::load (x + 4 * k));
            const FourLanes ya = (a + a.upperHalf()) * half;
            const FourLanes yb = (b + b.upperHalf()) * half;
            shaped[2 * k] = ya.lane0();
            shaped[2 * k + 1] = ya.lane1();
            input[2 * k] = yb.lane0();
            input[2 * k + 1] = yb.lane1();
        }
        pairs /= 2;
        s = shaped;
        x = input;
    }

    // Both samples at twice the rate through the low-pass (lanes: shaped left, shaped right, input left,
    // input right); the second is kept.
    elliptic.run (FourLanes (s[0], s[1], x[0], x[1]));
    elliptic.run (FourLanes (s[2], s[3], x[2], x[3])).store (out);
}
} // namespace dvx
