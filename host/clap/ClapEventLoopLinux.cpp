#if ! defined(_WIN32)

#include "ClapEventLoop.h"

#include "ClapPlugin.h"

namespace dvx::clap
{
// The framework's messages for hosts that lend no event loop: one thread, shared by all instances, that
// makes itself the message thread while it runs.
class MessagePump : private juce::Thread
{
public:
    MessagePump()
        : juce::Thread ("Ostrel FX messages")
    {
        startThread();
        started.wait (10000);
    }

    ~MessagePump() override
    {
        signalThreadShouldExit();
        stopThread (-1);
        // Messages from now on belong to the thread that closed the last instance.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
            if (! compat::dispatchNextMessage (true))
                juce::Thread::sleep (2);
    }

    juce::WaitableEvent started;
};

namespace
{
constexpr uint32_t pollingPeriodMs = 10;
} // namespace

HostEventLoop::HostEventLoop (ClapPlugin& ownerIn)
    : owner (ownerIn)
{
    const auto& ext = owner.hostExt;
    hostDriven = ext.posixFd != nullptr || ext.timers != nullptr;

    if (! hostDriven)
    {
        pump = std::make_unique<juce::SharedResourcePointer<MessagePump>>();
        return;
    }

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
}

void HostEventLoop::attach()
{
    if (! hostDriven || attached.exchange (true))
        return;

    if (owner.hostExt.posixFd != nullptr)
        registerFds();
    else
        startPollingTimer();
}

HostEventLoop::~HostEventLoop()
{
    if (! hostDriven)
    {
        pump.reset();
        return;
    }

    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    unregisterFds();

    if (timerId != CLAP_INVALID_ID && owner.hostExt.timers != nullptr)
        owner.hostExt.timers->unregister_timer (&owner.host, timerId);
}

void HostEventLoop::onFd (int fd) { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd); }

void HostEventLoop::onTimer (clap_id id)
{
    if (id != timerId)
        return;

    // Bounded, so a flood of messages cannot hold the host's main thread.
    for (int i = 0; i < 256 && compat::dispatchNextMessage (true); ++i)
    {
    }
}

void HostEventLoop::fdCallbacksChanged()
{
    // Before attach the host holds none of them; attach hands over the set as it is then.
    if (owner.hostExt.posixFd == nullptr || ! attached.load())
        return;

    if (owner.isMainThread())
    {
        unregisterFds();
        registerFds();
    }
    else if (! refreshPending.exchange (true))
    {
        owner.host.request_callback (&owner.host);
    }
}

void HostEventLoop::refreshIfNeeded()
{
    if (refreshPending.exchange (false))
    {
        unregisterFds();
        registerFds();
    }
}

void HostEventLoop::registerFds()
{
    const auto* fdSupport = owner.hostExt.posixFd;
    bool allTaken = true;

    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        if (fdSupport->registerFd (&owner.host, fd, posixFdRead | posixFdError))
            registeredFds.push_back (fd);
        else
            allTaken = false;
    }

    // A host that refuses a descriptor still gets it polled, from its timer.
    if (! allTaken)
        startPollingTimer();
}

void HostEventLoop::unregisterFds()
{
    if (const auto* fdSupport = owner.hostExt.posixFd)
        for (int fd : registeredFds)
            fdSupport->unregisterFd (&owner.host, fd);
    registeredFds.clear();
}

void HostEventLoop::startPollingTimer()
{
    if (timerId != CLAP_INVALID_ID || owner.hostExt.timers == nullptr)
        return;

    clap_id id = CLAP_INVALID_ID;
    if (owner.hostExt.timers->register_timer (&owner.host, pollingPeriodMs, &id))
        timerId = id;
}
} // namespace dvx::clap

#endif
