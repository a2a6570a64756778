#include "BuiltInHall.h"

#include "PortableExp.h"

#include <algorithm>

namespace dvx
{
namespace
{
// exp for the decay, the same bits on every system: the exact value rounded once to single precision, as
// a correctly rounded expf gives it (the C libraries' expf differ in the last bit between systems).
float decay (float exponent) noexcept { return static_cast<float> (portableExp (exponent)); }
} // namespace

juce::AudioBuffer<float> synthesiseBuiltInHall (double sampleRate)
{
    const int length = static_cast<int> (3.5 * sampleRate);
    const int fadeLength = static_cast<int> (0.01 * sampleRate);
    const float fadeDivisor = static_cast<float> (0.01 * sampleRate);
    const float fs = static_cast<float> (sampleRate);

    juce::AudioBuffer<float> hall (2, juce::jmax (length, 0));
    juce::Random random (42); // one generator: the right channel continues the left channel's sequence

    for (int channel = 0; channel < hall.getNumChannels(); ++channel)
    {
        float* samples = hall.getWritePointer (channel);
        float y = 0.0f;

        for (int j = 0; j < length; ++j)
        {
            const float t = static_cast<float> (j) / fs;
            const float fade = j < fadeLength ? static_cast<float> (j) / fadeDivisor : 1.0f;
            const float g = std::min (0.25f * t + 0.2f, 0.95f);
            const float noise = 2.0f * random.nextFloat() - 1.0f;
            y = g * y + noise;
            samples[j] = (1.0f - g) * y * decay (-2.0f * t) * fade;
        }
    }

    return hall;
}
} // namespace dvx
