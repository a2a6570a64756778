#include "ReverbModule.h"

#include "BuiltInHall.h"

namespace
{
struct AlgorithmicSpace
{
    float sizeOffset, sizeScale, dampingScale;
};

// Room, Plate, Hall, Vast: the room size is offset + scale·size, the damping scale·damping.
constexpr AlgorithmicSpace spaces[] = {
    { 0.25f, 0.35f, 1.0f },
    { 0.50f, 0.40f, 0.5f },
    { 0.70f, 0.28f, 1.0f },
    { 0.90f, 0.099f, 1.0f },
};

constexpr float algorithmicWet = 0.6f;

// The framework's reverb guards its comb and all-pass memories against denormals by adding and taking
// away 0.1 (on Intel), which keeps them on a grid of about 7.5e-9. A recirculating value that small
// rounds back onto itself, so a tail never dies: it hums on near -90 dBFS in the wet signal, forever.
// The reverb is linear and a power of two scales exactly, so it runs on the signal 2^20 times louder and
// its output is scaled back: the same tail, with that floor 120 dB further down.
constexpr float algorithmicHeadroom = 1048576.0f; // 2^20
constexpr float algorithmicHeadroomInverse = 1.0f / algorithmicHeadroom;
constexpr float convolutionWet = 1.0f;
} // namespace

void ReverbModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    algorithmicRate = spec.sampleRate;
    algorithmic.setSampleRate (algorithmicRate);
    algorithmicSettled = false;
    convolver.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });

    const int samples = static_cast<int> (spec.maximumBlockSize);
    if (wet.getNumChannels() != 2 || wet.getNumSamples() != samples)
        wet.setSize (2, samples);
}

void ReverbModule::reset()
{
    algorithmic.reset();
    algorithmicSettled = false;
    convolver.reset();
    wet.clear();
}

void ReverbModule::buildBuiltInHall (double sampleRate)
{
    convolver.loadResponse (dvx::synthesiseBuiltInHall (sampleRate), sampleRate);
}

bool ReverbModule::loadUserImpulseResponse (const juce::File& file) { return convolver.loadFile (file); }

juce::String ReverbModule::impulseResponseName (const juce::String& path)
{
    const int separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const int dot = path.lastIndexOfChar ('.');
    if (dot > separator + 1)
        return path.substring (separator + 1, dot);
    return path.substring (separator + 1);
}

juce::Reverb::Parameters ReverbModule::algorithmicParameters (int type, float size, float damping,
                                                              float width) noexcept
{
    const auto& space = spaces[juce::jlimit (0, 3, type)];
    juce::Reverb::Parameters parameters;
    parameters.roomSize = space.sizeOffset + space.sizeScale * size;
    parameters.damping = space.dampingScale * damping;
    parameters.width = width;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.freezeMode = 0.0f;
    return parameters;
}

void ReverbModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.revOn))
        return;

    const int n = juce::jmin (numSamples, wet.getNumSamples());
    if (n <= 0)
        return;

    const int type = juce::jlimit (0, convolutionType, dvx::choiceIndex (p.revType));
    float* wetLeft = wet.getWritePointer (0);
    float* wetRight = wet.getWritePointer (1);

    float k = algorithmicWet;
    if (type == convolutionType)
    {
        const float* in[] = { left, right };
        float* out[] = { wetLeft, wetRight };
        convolver.process (in, out, 2, n);
        k = convolutionWet;
    }
    else
    {
        juce::FloatVectorOperations::copy (wetLeft, left, n);
        juce::FloatVectorOperations::copy (wetRight, right, n);
        algorithmic.setParameters (algorithmicParameters (type, p.revSize, p.revDamp, p.revWidth));
        if (! algorithmicSettled)
        {
            // The framework's 10 ms ramps would start from whatever it last held (its own defaults in a new
            // instance: dry 0.8), leaking the dry signal into the wet one. Setting the rate again snaps them
            // to the values just set; the comb and all-pass lines are empty after prepare or reset anyway
            // and keep their sizes, so nothing is allocated.
            algorithmic.setSampleRate (algorithmicRate);
            algorithmicSettled = true;
        }
        juce::FloatVectorOperations::multiply (wetLeft, algorithmicHeadroom, n);
        juce::FloatVectorOperations::multiply (wetRight, algorithmicHeadroom, n);
        algorithmic.processStereo (wetLeft, wetRight, n);
        juce::FloatVectorOperations::multiply (wetLeft, algorithmicHeadroomInverse, n);
        juce::FloatVectorOperations::multiply (wetRight, algorithmicHeadroomInverse, n);
    }

    // Samples beyond the wet buffer (a call longer than prepared) stay dry.
    const float dry = 1.0f - 0.5f * p.revMix;
    const float wetGain = k * p.revMix;
    for (int i = 0; i < n; ++i)
    {
        const float xl = left[i], xr = right[i];
        left[i] = xl * dry + wetGain * wetLeft[i];
        right[i] = xr * dry + wetGain * wetRight[i];
    }
}
