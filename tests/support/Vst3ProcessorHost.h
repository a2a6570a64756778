#pragma once

// A built VST3 module driven the way a host drives it, through the SDK's interfaces alone: the audio
// module and its controller created from the factory and connected to each other, the buses arranged
// (stereo in, stereo sidechain, stereo out) and the sidechain turned on or left off, processing set up and
// started. What a block needs (ProcessData, buffers, parameter changes) is the caller's, so that a test
// can build it before it watches the process call.

#include "LoadedModule.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <string>

namespace testing_support
{
class Vst3ProcessorHost
{
public:
    Vst3ProcessorHost (const LoadedModule& module, double sampleRate, int maxBlock, bool sidechainOn);
    ~Vst3ProcessorHost();

    Vst3ProcessorHost (const Vst3ProcessorHost&) = delete;
    Vst3ProcessorHost& operator= (const Vst3ProcessorHost&) = delete;

    bool isReady() const noexcept { return processor != nullptr && started; }
    const std::string& error() const noexcept { return failure; }

    Steinberg::Vst::IComponent& audioComponent() { return *component; }
    Steinberg::Vst::IAudioProcessor& audioProcessor() { return *processor; }

    // The controller's id for the parameter with this title, or -1.
    long long parameterId (const std::string& title);

private:
    bool fail (std::string why);
    bool create (Steinberg::IPluginFactory& factory);
    bool start (double sampleRate, int maxBlock, bool sidechainOn);

    const LoadedModule& module;
    bool entered = false, started = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::string failure;
};

// The SDK's interfaces have no virtual destructor by design (objects end through release()), which the
// warning about classes derived from them cannot know.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Parameter changes in fixed storage, as a host keeps them for the audio thread: read by the plug-in when
// given as a block's input, filled by it when given as the output. Only the owner's reference counts.
class FixedParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    static constexpr int capacity = 64;

    void clear() noexcept { used = 0; }
    // One point for the parameter in this block's input.
    void set (Steinberg::Vst::ParamID id, int offset, double value) noexcept;
    int count() const noexcept { return used; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue : public Steinberg::Vst::IParamValueQueue
    {
    public:
        static constexpr int capacity = 16;

        void reset (Steinberg::Vst::ParamID newId) noexcept { id = newId, points = 0; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return points; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        Steinberg::Vst::ParamID id = 0;
        int points = 0;
        std::array<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>, capacity> point {};
    };

    std::array<Queue, capacity> queues {};
    int used = 0;
};
#pragma GCC diagnostic pop
} // namespace testing_support
