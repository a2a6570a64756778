#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace dvx
{
// Announces this instance in the membership file that every instance of the maker's plug-ins on this
// computer shares, collects the names of the other live members and reads the key and scale published at
// the file's root. It never publishes a key or scale of its own.
//
// Every member rewrites its own element twice a second; an element not refreshed for more than five seconds
// is removed by whichever member looks next. Instances in different processes take turns on the file
// through the system-wide lock "BraskAudioLink". Everything here runs on the message thread.
class BraskLink : public juce::Timer
{
public:
    static constexpr int exchangePeriodMs = 500;
    static constexpr juce::int64 freshnessLimitMs = 5000;

    // How long a leaving instance keeps trying a file it finds busy: long enough to outlast another program
    // reading or replacing it, short enough that a host unloading the plug-in hardly notices.
    static constexpr double leavingRetryMs = 250.0;

    // Where the membership file lives and what time it is. The plug-in uses placeOnThisComputer(); tests
    // give a file in a folder of their own and a clock they move by hand.
    struct Place
    {
        juce::File file;                  // an empty File means no file at all: nothing is read or written
        std::function<juce::int64()> now; // milliseconds since 1970-01-01 00:00 UTC
    };

    // "Quenvale/Link.xml" in the user's application-data folder (~/.config on Linux), and the wall clock.
    static Place placeOnThisComputer();
    static juce::File defaultLinkFile();

    explicit BraskLink (const juce::String& name);
    BraskLink (const juce::String& name, Place place);

    // Stops the timer and leaves the file at once, trying a busy file again for up to leavingRetryMs.
    ~BraskLink() override;

    // One exchange while staying; the owner starts the timer at exchangePeriodMs.
    void timerCallback() override;

    // One complete read-modify-write of the membership file under the system-wide lock. Staying refreshes
    // this instance's element; leaving removes it. Stale members are removed either way. False when the
    // file was busy (or the exchange could not complete): then the file and the lists are as they were.
    bool syncWithLinkFile (bool leaving);

    const juce::String& memberId() const noexcept { return id; }
    const juce::String& pluginName() const noexcept { return name; }

    // As found at the last exchange: the other live members' names in file order, and the published key
    // (0..11 from C) and scale (0..4 from Minor), each -1 when the file's root does not carry it.
    const juce::StringArray& otherMembers() const noexcept { return others; }
    int sharedKey() const noexcept { return key; }
    int sharedScale() const noexcept { return scale; }

    // The first 12 hex digits of a fresh random (version 4) UUID.
    static juce::String makeMemberId();

private:
    bool exchange (bool leaving);

    const juce::String name;
    const juce::String id;
    const Place place;

    // Message thread only, like every exchange.
    juce::StringArray others;
    int key = -1;
    int scale = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BraskLink)
};
} // namespace dvx
