#include "Vst3ProcessorHost.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cstring>
#include <tuple>

using namespace Steinberg;

namespace testing_support
{
namespace
{
// A parameter title as plain text; the titles here are ASCII.
std::string asciiOf (const Vst::String128 text)
{
    std::string result;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += static_cast<char> (text[i]);
    return result;
}

template <typename Interface>
Interface* queried (FUnknown* object, const TUID iid)
{
    void* found = nullptr;
    return object != nullptr && object->queryInterface (iid, &found) == kResultOk
               ? static_cast<Interface*> (found)
               : nullptr;
}

template <typename Interface>
void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

Vst3ProcessorHost::Vst3ProcessorHost (const LoadedModule& m, double sampleRate, int maxBlock,
                                      bool sidechainOn)
    : module (m)
{
    if (! module.isLoaded())
    {
        fail ("module not loaded: " + module.error());
        return;
    }
    entered = enterVst3Module (module);
    auto getFactory = module.function<IPluginFactory* (*) ()> ("GetPluginFactory");
    if (! entered || getFactory == nullptr || (factory = getFactory()) == nullptr)
    {
        fail ("no factory");
        return;
    }
    if (create (*factory))
        started = start (sampleRate, maxBlock, sidechainOn);
}

Vst3ProcessorHost::~Vst3ProcessorHost()
{
    if (started)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    releaseAndClear (componentPoint);
    releaseAndClear (controllerPoint);
    if (controller != nullptr)
        controller->terminate();
    releaseAndClear (controller);
    releaseAndClear (processor);
    if (component != nullptr)
        component->terminate();
    releaseAndClear (component);
    releaseAndClear (factory);
    if (entered)
        exitVst3Module (module);
}

bool Vst3ProcessorHost::fail (std::string why)
{
    failure = std::move (why);
    return false;
}

bool Vst3ProcessorHost::create (IPluginFactory& f)
{
    for (int32 i = 0; i < f.countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};
        if (f.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            f.createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        return fail ("the audio module was not created");

    processor = queried<Vst::IAudioProcessor> (component, Vst::IAudioProcessor::iid);
    if (processor == nullptr)
        return fail ("the audio module has no IAudioProcessor");

    // The controller, connected to the audio module directly as a host without proxies connects them.
    TUID controllerId {};
    if (component->getControllerClassId (controllerId) != kResultOk
        || f.createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller))
               != kResultOk
        || controller == nullptr || controller->initialize (nullptr) != kResultOk)
        return fail ("the controller was not created");

    componentPoint = queried<Vst::IConnectionPoint> (component, Vst::IConnectionPoint::iid);
    controllerPoint = queried<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint::iid);
    if (componentPoint == nullptr || controllerPoint == nullptr)
        return fail ("no connection points");
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    return true;
}

bool Vst3ProcessorHost::start (double sampleRate, int maxBlock, bool sidechainOn)
{
    Vst::SpeakerArrangement inputs[2] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
    Vst::SpeakerArrangement outputs[1] = { Vst::SpeakerArr::kStereo };
    if (processor->setBusArrangements (inputs, 2, outputs, 1) != kResultTrue)
        return fail ("the bus arrangement was refused");

    if (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kInput, 1, sidechainOn) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk)
        return fail ("a bus was not activated");

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
    if (processor->setupProcessing (setup) != kResultOk)
        return fail ("setupProcessing failed");
    if (component->setActive (true) != kResultOk)
        return fail ("setActive failed");
    processor->setProcessing (true); // optional for a plug-in: kNotImplemented is an answer
    return true;
}

long long Vst3ProcessorHost::parameterId (const std::string& title)
{
    for (int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk && asciiOf (info.title) == title)
            return info.id;
    }
    return -1;
}

// --- FixedParameterChanges ----------------------------------------------------------------------------------

void FixedParameterChanges::set (Vst::ParamID id, int offset, double value) noexcept
{
    int32 index = 0;
    if (auto* queue = addParameterData (id, index))
        queue->addPoint (offset, value, index);
}

Vst::IParamValueQueue* PLUGIN_API FixedParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < used ? &queues[static_cast<size_t> (index)] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API FixedParameterChanges::addParameterData (const Vst::ParamID& id,
                                                                           int32& index)
{
    for (int i = 0; i < used; ++i)
        if (queues[static_cast<size_t> (i)].getParameterId() == id)
            return &queues[static_cast<size_t> (index = i)];
    if (used == capacity)
        return nullptr;
    index = used;
    queues[static_cast<size_t> (used)].reset (id);
    return &queues[static_cast<size_t> (used++)];
}

tresult PLUGIN_API FixedParameterChanges::queryInterface (const TUID, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API FixedParameterChanges::Queue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= points)
        return kResultFalse;
    std::tie (offset, value) = point[static_cast<size_t> (index)];
    return kResultTrue;
}

tresult PLUGIN_API FixedParameterChanges::Queue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    if (points == capacity)
        return kResultFalse;
    point[static_cast<size_t> (points)] = { offset, value };
    index = points++;
    return kResultTrue;
}

tresult PLUGIN_API FixedParameterChanges::Queue::queryInterface (const TUID, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}
} // namespace testing_support
