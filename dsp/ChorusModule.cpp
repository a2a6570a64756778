#include "ChorusModule.h"

#include <algorithm>
#include <iterator>

void ChorusModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    maxBlockSize = static_cast<int> (spec.maximumBlockSize);
    chorus.prepare (spec);
    chorus.setCentreDelay (centreDelayMs);
    chorus.setFeedback (0.0f);
    chorus.setMix (1.0f);
    settled = false;
    haveSettings = false;
}

void ChorusModule::reset()
{
    chorus.reset();
    settled = false;
}

void ChorusModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.chorOn) || maxBlockSize <= 0)
        return;

    const float settings[] = { p.chorRate, p.chorDepth, 0.5f * p.chorMix };
    if (! haveSettings || ! std::equal (std::begin (settings), std::end (settings), lastSettings))
    {
        chorus.setRate (settings[0]);
        chorus.setDepth (settings[1]);
        chorus.setMix (settings[2]);
        std::copy (std::begin (settings), std::end (settings), lastSettings);
        haveSettings = true;
    }

    // Nothing has run since the last clear, so clearing again only starts the framework's 50 ms ramps at the
    // values just set: without it the first block after a prepare would fade in from a fully wet mix.
    if (! settled)
    {
        chorus.reset();
        settled = true;
    }

    // The framework's scratch buffers hold one prepared block; longer calls run in pieces.
    float* channels[] = { left, right };
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const auto length = static_cast<size_t> (juce::jmin (maxBlockSize, numSamples - start));
        juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (start), length);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}
