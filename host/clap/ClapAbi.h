#pragma once

// The CLAP ABI as this layer uses it: the core and the extensions that ship with the ABI headers we build
// against, plus the few entries of newer extensions those headers lack, declared here from the published
// CLAP 1.x ABI (names, ids and layouts are fixed by the standard and stable within 1.x).

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

namespace dvx::clap
{
// The ABI revision this layer reports in its entry and descriptor.
constexpr clap_version_t abiVersion { 1, 2, 10 };

constexpr const char extTail[] = "clap.tail";
constexpr const char extPosixFdSupport[] = "clap.posix-fd-support";
constexpr const char extLog[] = "clap.log";

enum : uint32_t
{
    posixFdRead = 1u << 0,
    posixFdWrite = 1u << 1,
    posixFdError = 1u << 2
};

enum : int32_t
{
    logDebug = 0,
    logInfo = 1,
    logWarning = 2,
    logError = 3,
    logFatal = 4,
    logHostMisbehaving = 5,
    logPluginMisbehaving = 6
};

extern "C"
{
    // "clap.tail": the tail length in samples; INT32_MAX or more means an endless tail.
    struct PluginTail
    {
        uint32_t (*get) (const clap_plugin_t* plugin);
    };

    // "clap.posix-fd-support": the host's reactor watches file descriptors for the plug-in.
    struct PluginPosixFdSupport
    {
        void (*onFd) (const clap_plugin_t* plugin, int fd, uint32_t flags);
    };
    struct HostPosixFdSupport
    {
        bool (*registerFd) (const clap_host_t* host, int fd, uint32_t flags);
        bool (*modifyFd) (const clap_host_t* host, int fd, uint32_t flags);
        bool (*unregisterFd) (const clap_host_t* host, int fd);
    };

    // "clap.log": messages through the host.
    struct HostLog
    {
        void (*log) (const clap_host_t* host, int32_t severity, const char* message);
    };
}

// Parameter flag of the 1.2 ABI: a stepped parameter whose steps are named items.
constexpr uint32_t paramIsEnum = 1u << 16;
} // namespace dvx::clap
