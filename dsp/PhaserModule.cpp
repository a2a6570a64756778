#include "PhaserModule.h"

void PhaserModule::prepare (const juce::dsp::ProcessSpec& spec)
{
    maxBlockSize = static_cast<int> (spec.maximumBlockSize);
    phaser.prepare (spec);
    phaser.setCentreFrequency (centreFrequencyHz);
    phaser.setMix (1.0f);
    settled = false;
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

    phaser.setRate (p.phasRate);
    phaser.setDepth (p.phasDepth);
    phaser.setFeedback (p.phasFb);
    phaser.setMix (0.5f * p.phasMix);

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
