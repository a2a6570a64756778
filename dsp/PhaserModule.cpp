#include "PhaserModule.h"

#include <algorithm>
#include <iterator>

void PhaserModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    maxBlockSize = static_cast<int> (spec.maximumBlockSize);
    phaser.prepare (spec);
    phaser.setCentreFrequency (centreFrequencyHz);
    phaser.setMix (1.0f);
    settled = false;
    haveSettings = false;
}

void PhaserModule::reset()
{
    phaser.reset();
    settled = false;
}

void PhaserModule::process (float* left, float* right, int numSamples, const RackParams& p) noexcept
{
    if (! dvx::isOn (p.phasOn) || maxBlockSize <= 0)
        return;

    const float settings[] = { p.phasRate, p.phasDepth, p.phasFb, 0.5f * p.phasMix };
    if (! haveSettings || ! std::equal (std::begin (settings), std::end (settings), lastSettings))
    {
        phaser.setRate (settings[0]);
        phaser.setDepth (settings[1]);
        phaser.setFeedback (settings[2]);
        phaser.setMix (settings[3]);
        std::copy (std::begin (settings), std::end (settings), lastSettings);
        haveSettings = true;
    }

    // Nothing has run since the last clear, so clearing again only starts the framework's 50 ms ramps at the
    // values just set: without it the first block after a prepare would fade in from a fully wet mix.
    if (! settled)
    {
        phaser.reset();
        settled = true;
    }

    // The framework's scratch buffers hold one prepared block; longer calls run in pieces.
    float* channels[] = { left, right };
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const auto length = static_cast<size_t> (juce::jmin (maxBlockSize, numSamples - start));
        juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (start), length);
        phaser.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}
