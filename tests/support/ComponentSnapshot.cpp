/*
 * Paints a component into an image at a chosen scale and stores images as PNG files. saveSnapshot
 * looks up the folder first, so with no folder set it returns before anything is written.
 */
#include "ComponentSnapshot.h"

namespace testing_support
{
juce::Image renderComponent (juce::Component& component, float scale)
{
    // An empty component still yields a 1 by 1 image, since a zero width would make the image
    // invalid.
    const auto width = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getWidth()) * scale));
    const auto height = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getHeight()) * scale));
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    // FileOutputStream appends to an existing file, so without the delete the new PNG would follow
    // the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

juce::File snapshotDirectory()
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("OSTREL_SNAPSHOT_DIR", {});
    // A relative path counts as unset.
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return {};
    return juce::File (folder);
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = snapshotDirectory();
    if (folder == juce::File() || ! folder.createDirectory())
        return {};

    const auto file = folder.getChildFile (name + ".png");
    return writePng (image, file) ? file : juce::File();
}
} // namespace testing_support
