#include "ResponseWait.h"

namespace render
{
void waitForImpulseResponse (DravixFxProcessor& processor)
{
    // Preparing the convolution runs every load still queued and installs its result, so a response
    // asked for before prepareToPlay is normally in place already. Should the engine still have none,
    // silence is convolved (only the reverb, so nothing else moves on) until the response arrives or a
    // generous time has passed; the reverb is cleared afterwards.
    auto& reverb = processor.rack.reverb;
    if (reverb.getConvolutionResponseLength() > 0)
        return;

    RackParams frame {};
    frame.revOn = 1.0f;
    frame.revType = static_cast<float> (ReverbModule::convolutionType);

    constexpr int blockSize = 512;
    float left[blockSize] = {}, right[blockSize] = {};
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (reverb.getConvolutionResponseLength() <= 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        const int n = juce::jmin (blockSize, static_cast<int> (processor.getPreparedBlockSize()));
        reverb.process (left, right, n, frame);
        juce::Thread::sleep (1);
    }
    reverb.reset();
}
} // namespace render
