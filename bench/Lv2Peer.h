#pragma once

#include <memory>
#include <string>
#include <vector>

// Another maker's LV2 plug-in, hosted through lilv just far enough to time it: its control ports set by
// symbol, a file parameter set the way a host's file chooser sets it (a patch:Set message), the worker's
// jobs run right after the call that scheduled them, and audio in and out in calls of any length up to
// the one given at load. A plug-in with one input and one output runs as two instances, one per channel,
// so every figure is for stereo.
namespace benchpeer
{
// True when lilv knows a plug-in with this URI (the package that ships it is installed).
bool isInstalled (const std::string& uri);

// Frees every plug-in instance, while the plug-ins' libraries are whole: a library's own statics may be gone
// by the time ours are destroyed. Call it once the benchmarks have run; no peer runs after it.
void unloadAll();

// Adds the plug-ins of a bundle outside the LV2 path (a build's own bundle). False when there is none.
bool loadBundle (const std::string& directory);

class Lv2Peer
{
public:
    // Null, with the reason in `why`, when the plug-in is missing, has an audio layout other than one or
    // two channels, needs a feature this host lacks, or does not instantiate.
    static std::unique_ptr<Lv2Peer> load (const std::string& uri, double sampleRate, int maxBlock,
                                          std::string& why);
    ~Lv2Peer();

    Lv2Peer (const Lv2Peer&) = delete;
    Lv2Peer& operator= (const Lv2Peer&) = delete;

    // False when the plug-in has no control input of that symbol.
    bool setControl (const std::string& symbol, float value);

    // Sends a path for the parameter `parameter` (a URI) as a patch:Set on the first atom input, delivered
    // with the next call (with any other messages sent since the last). False when the plug-in has no atom
    // input.
    bool setPath (const std::string& parameter, const std::string& path);

    // Sends a value for the plug-in's parameter `parameter` (a URI it lists as patch:writable) as a
    // patch:Set on the first atom input, delivered with the next call. False when it lists no such parameter.
    bool setParameter (const std::string& parameter, float value);

    // numSamples up to maxBlock; input and output must not overlap.
    void process (const float* const* input, float* const* output, int numSamples);

    struct Instance;

private:
    Lv2Peer() = default;
    std::vector<std::unique_ptr<Instance>> instances; // one, or one per channel
};
} // namespace benchpeer
