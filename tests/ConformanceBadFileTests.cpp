// Files no one should have to load, loaded anyway: truncated, huge, foreign, binary, hostile. Host state,
// chain files and the link file each meet the same table; none may crash, hang or leave the processor in
// a state it could not have reached by itself, and what is refused leaves everything as it was.

#include "ConformanceKit.h"
#include "core/ChainFiles.h"
#include "link/BraskLink.h"
#include "link/LinkFile.h"
#include "support/BlockingPipe.h"
#include "support/TemporaryFolder.h"

#include <optional>

using namespace conformance;
using testing_support::saveState;

namespace
{
juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }

// The host-state wrapper: magic, little-endian length, the text, a zero byte.
juce::MemoryBlock wrap (const juce::MemoryBlock& text, std::optional<juce::int64> length = {})
{
    // The length counts only the text, not the header or the closing zero. Passing one overrides
    // it, which builds headers that lie; the cast to int keeps the low 32 bits, so 0x80000010 is
    // stored as -2147483632.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) length.value_or ((juce::int64) text.getSize()));
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string repeat (const std::string& s, int times)
{
    std::string r;
    r.reserve (s.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}

std::string validXml()
{
    // Differs from Subject's state in the order and in the modules switched on, so a test can tell
    // when this XML was applied.
    DravixFxProcessor p;
    p.setParameterPlain ("fxM_comp_on", 1.0f);
    p.applyOrderString ("8,7,6,5,4,3,2,1,0");
    return p.createStateXml()->toString().toStdString();
}

// The contents every reader meets: what each is, and the bytes.
struct BadContent
{
    std::string name;
    juce::MemoryBlock bytes;
};

// The position of an entry matters: one test picks the binary noise as element 4. Some entries are
// well-formed XML, so a reader may accept them.
std::vector<BadContent> badContents()
{
    const auto xml = validXml();
    juce::Random random (1);
    juce::MemoryBlock noise (70000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    // An array rather than a pointer, so sizeof counts the zero bytes inside, where a string
    // function would stop at the first; the minus one drops the terminator.
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    juce::MemoryBlock utf16;
    {
        // The stream must be gone before utf16 is used, since its destructor trims the block to
        // the bytes written. writeShort is little-endian, so the mark 0xfeff goes out as FF FE.
        juce::MemoryOutputStream out (utf16, false);
        out.writeShort ((short) 0xfeff);
        for (auto c : juce::String (xml))
            out.writeShort ((short) c);
    }

    const std::string params = "<PARAMS order=\"0,1,2,3,4,5,6,7,8\">";
    // Some numbers lie past the edges of common types: 99999999999999999999 exceeds 64 bits,
    // -2147483649 is one below the smallest 32-bit int, and 1e999 overflows a double. In the
    // nested entities, a holds ten characters and each of the eight after it repeats the previous
    // one ten times, so i stands for 10 x 10^8, a billion characters.
    return {
        { "empty", {} },
        { "one byte", bytesOf ("<") },
        { "truncated in the middle", bytesOf (xml.substr (0, xml.size() / 2)) },
        { "truncated before the last tag ends", bytesOf (xml.substr (0, xml.size() - 3)) },
        { "binary noise", noise },
        { "an image", juce::MemoryBlock (png, sizeof (png) - 1) },
        { "nothing but NUL bytes", juce::MemoryBlock (4096, true) },
        { "another root",
          bytesOf ("<?xml version=\"1.0\"?><VST3PluginState><IComponent/></VST3PluginState>") },
        { "the right root and nothing in it", bytesOf ("<PARAMS/>") },
        { "values that are no numbers",
          bytesOf (
              params + "<PARAM id=\"input\" value=\"1e999\"/><PARAM id=\"output\" value=\"-inf\"/>"
              + "<PARAM id=\"fxM_dly_time\" value=\"nan\"/><PARAM id=\"fxM_rev_type\" value=\"0x7fffffff\"/>"
              + "<PARAM id=\"fxM_eq_low\" value=\"\"/><PARAM id=\"duck_rel\"/></PARAMS>") },
        { "exponents too long for the framework's number reader",
          bytesOf (params + "<PARAM id=\"input\" value=\"1e99999999999\"/>"
                   + "<PARAM id=\"output\" value=\" -7.5E-0000000000002147483649xyz\"/></PARAMS>") },
        { "a value given twice",
          bytesOf (params + "<PARAM id=\"fxM_util_lp\" value=\"1446.9\" value=\"10.0\"/></PARAMS>") },
        { "a value in base64",
          bytesOf (params + "<PARAM id=\"input\" base64:value=\"AAAA\" value=\"3\"/></PARAMS>") },
        { "an order far out of range",
          bytesOf ("<PARAMS order=\"99999999999999999999,-2147483649,1,2,3,4,5,6,7\"/>") },
        { "a megabyte of order", bytesOf ("<PARAMS order=\"" + repeat ("8,", 500000) + "\"/>") },
        { "a path of 100,000 characters", bytesOf ("<PARAMS ir=\"/" + repeat ("a/", 50000) + "x.wav\"/>") },
        { "two hundred thousand nested elements",
          bytesOf (repeat ("<PARAMS>", 200000) + repeat ("</PARAMS>", 200000)) },
        { "a hundred thousand unclosed elements", bytesOf (repeat ("<a>", 100000)) },
        // The framework's reader ends a tag at a stray character and reads on as text, where a numeric
        // reference swallows up to twelve characters and an unknown entity everything up to a semicolon.
        { "nesting behind a stray quote in a tag", bytesOf ("<PARAMS><x \" " + repeat ("<a>", 100000)) },
        { "nesting behind an unknown entity in a tag",
          bytesOf ("<PARAMS><x &q\" ;" + repeat ("<a>", 100000)) },
        { "a reference that swallows a quote",
          bytesOf (params + "<PARAM id=\"input\" value=\"3\" stray&#1\" seen=\"1\"/></PARAMS>") },
        { "fifty thousand parameters",
          bytesOf (params + repeat ("<PARAM id=\"fxM_dist_drive\" value=\"0.5\"/>", 50000) + "</PARAMS>") },
        { "character references beyond Unicode",
          bytesOf ("<PARAMS ir=\"&#99999999999999999999;&#x110000;&#xD800;\">&#4294967296;</PARAMS>") },
        { "entities that expand a billion times",
          bytesOf (
              "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"aaaaaaaaaa\">"
              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
              "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
              "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
              "<PARAMS ir=\"&i;\"/>") },
        { "an external entity", bytesOf ("<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY x SYSTEM "
                                         "\"file:///dev/zero\">]><PARAMS ir=\"&x;\"/>") },
        { "UTF-16 with a byte-order mark", utf16 },
        { "invalid UTF-8", bytesOf ("<PARAMS ir=\"\xff\xfe\xc0\x80\xed\xa0\x80\" order=\"\xc3\"/>") },
        { "a processing instruction after text", bytesOf ("<PARAMS>text<?pi?>more</PARAMS>") },
        { "a processing instruction inside an element",
          bytesOf (
              "<?xml version=\"1.0\"?><PARAMS order=\"8,7,6,5,4,3,2,1,0\"><?pi?><PARAM id=\"input\" value=\"3\"/></PARAMS>") },
        { "bytes that are no UTF-8 at the very end", bytesOf ("<PARAMS ir=\"a\"/>\n\xff\xff\xff") },
        { "a NUL byte inside", bytesOf ("<PARAMS ir=\"a\0b\" order=\"1,2\0,3\"/>") },
    };
}

// A processor in a known, non-default state, and the bytes it saves.
struct Subject
{
    // The settings and the order differ from the defaults, so a reader that resets the processor
    // before refusing its input shows up against `before`, which is taken last, after prepare.
    Subject()
    {
        p.setParameterPlain ("fxM_chor_on", 1.0f);
        p.setParameterPlain ("output", -6.0f);
        p.applyOrderString ("2,0,1,3,4,5,6,7,8");
        prepare (p, 48000.0, 256);
        before = saveState (p);
    }

    // Whatever was applied, the processor is one it could have reached by itself.
    void expectSound (const std::string& what)
    {
        SCOPED_TRACE (what);
        // Each slot sets the bit of the module it holds, and nine slots can fill all nine bits of
        // 0x1ff only without repeats: module 3 twice and module 5 missing would give 0x1df.
        // Nothing may be set from bit 36 up.
        const auto word = p.rack.getOrderWord();
        unsigned seen = 0;
        for (int slot = 0; slot < ModuleId::count; ++slot)
            seen |= 1u << EffectRack::moduleInSlot (word, slot);
        EXPECT_TRUE ((word >> 36) == 0 && seen == 0x1ffu) << "order word " << std::hex << word;

        // Both comparisons are false for a NaN, so a value that is no number fails here too.
        for (auto* param : p.getParameters())
            EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f) << param->getName (64);

        auto buffer = testing_support::makeNoise (2, 256, 0.5f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        OutputCheck check;
        check.addMainBus (buffer);
        EXPECT_TRUE (check.clean()) << check;

        // A fresh processor restored from these bytes must save the very same ones. A value that
        // is held in memory but lost, clamped or rounded on its way through the state shows up
        // here.
        const auto saved = saveState (p);
        DravixFxProcessor again;
        again.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (saveState (again), saved) << "what was applied saves and restores as the same bytes";
    }

    DravixFxProcessor p;
    juce::MemoryBlock before;
};

juce::File write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
} // namespace

TEST (ConformanceBadFiles, HostStateThatCannotBeReadChangesNothing)
{
    const auto xml = bytesOf (validXml());
    // The wrapper of an empty text is 4 + 4 + 0 + 1 = 9 bytes; its first eight are a complete
    // header with neither text nor closing zero. The three bad lengths stand before valid XML,
    // which a reader that ignored the length would apply, changing the state.
    struct Case
    {
        std::string name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "nothing", {} },
        { "eight bytes",
          wrap ({}).getSize() >= 8 ? juce::MemoryBlock (wrap ({}).getData(), 8) : juce::MemoryBlock() },
        { "a wrong magic",
          [&]
          {
              auto b = wrap (xml);
              // The magic is written low byte first, so byte 0 was 0x56 and this changes a single
              // bit of it.
              b[0] = 0x57;
              return b;
          }() },
        { "a zero length", wrap (xml, 0) },
        { "a negative length", wrap (xml, -5) },
        { "the length's top bit set", wrap (xml, 0x80000010ll) },
        { "binary noise after the header", wrap (badContents()[4].bytes) },
    };
    for (auto& c : cases)
    {
        Subject s;
        s.p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        EXPECT_EQ (saveState (s.p), s.before) << c.name;
    }

    Subject s;
    // The size alone looks plausible, so the pointer itself has to be checked before anything is
    // read.
    s.p.setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (s.p), s.before) << "a null pointer";
}

TEST (ConformanceBadFiles, HostStateWithAnyContentLeavesASoundProcessor)
{
    for (const auto& content : badContents())
    {
        Subject s;
        const auto state = wrap (content.bytes);
        s.p.setStateInformation (state.getData(), (int) state.getSize());
        s.expectSound ("host state: " + content.name);

        // A length field that promises more than is there reads only what is there.
        Subject t;
        // Twice the size plus 100 exceeds the real length even for the empty content, where it is
        // 100 against 0. A reader that went by the field alone would run past the block.
        const auto overlong = wrap (content.bytes, (int) content.bytes.getSize() * 2 + 100);
        t.p.setStateInformation (overlong.getData(), (int) overlong.getSize());
        t.expectSound ("host state, length beyond the data: " + content.name);
    }
}

TEST (ConformanceBadFiles, ChainFilesWithAnyContentLeaveASoundProcessor)
{
    TemporaryFolder temp ("ostrel-bad-files");
    for (const auto& content : badContents())
    {
        Subject s;
        const auto file = write (temp.folder.getChildFile ("Bad.dvxchain"), content.bytes);
        const bool applied = dvx::loadChain (s.p, file);
        // A refusal has to be complete, with no part of the file applied. An accepted file may
        // change the state, within what expectSound allows.
        if (! applied)
        {
            EXPECT_EQ (saveState (s.p), s.before) << "a refused chain changes nothing: " << content.name;
        }
        s.expectSound ("chain file: " + content.name);
    }

    // Not files at all.
    Subject s;
    // One processor serves all three because each must be refused, and the single comparison
    // afterwards covers them together. /dev/null exists and can be opened, but is not a regular
    // file.
    EXPECT_FALSE (dvx::loadChain (s.p, temp.folder));
    EXPECT_FALSE (dvx::loadChain (s.p, temp.folder.getChildFile ("missing.dvxchain")));
    EXPECT_FALSE (dvx::loadChain (s.p, juce::File ("/dev/null")));
    EXPECT_EQ (saveState (s.p), s.before);
}

TEST (ConformanceBadFiles, AChainFileBeyondSixteenMegabytesIsRefusedUnread)
{
    TemporaryFolder temp ("ostrel-bad-files");
    const auto file = temp.folder.getChildFile ("Huge.dvxchain");
    {
        // Valid XML around a hole: the file system keeps it sparse.
        juce::FileOutputStream out (file);
        // If this were loaded, the reversed order would replace Subject's and the last comparison
        // would fail.
        out.writeString ("<?xml version=\"1.0\"?><PARAMS order=\"8,7,6,5,4,3,2,1,0\"/><!--");
        // The closing text starts past the limit, so the file is too long by only a few bytes,
        // while almost none of it is actually written.
        out.setPosition (dvx::maxChainFileBytes + 1);
        out.writeString ("-->");
    }
    // Stops here if the file came out shorter, since a refusal would then say nothing about the
    // limit. The stream's scope has ended by now, so its buffer has been flushed.
    ASSERT_GT (file.getSize(), dvx::maxChainFileBytes);
    Subject s;
    EXPECT_FALSE (dvx::loadChain (s.p, file));
    EXPECT_EQ (saveState (s.p), s.before);
}

// The impulse-response path comes from the file too; it may name things that are not audio files.
TEST (ConformanceBadFiles, AnImpulseResponsePathToSomethingElseLoadsNothing)
{
    TemporaryFolder temp ("ostrel-bad-files");
    const testing_support::BlockingPipe pipe (temp.folder, "pipe.wav");
    ASSERT_TRUE (pipe.isReady());
    const auto notAudio =
        write (temp.folder.getChildFile ("text.wav"), bytesOf ("RIFF\xff\xff\xff\x7fWAVEfmt "));

    auto paths = testing_support::devicePaths();
    paths.addArray ({ pipe.path(), temp.folder.getFullPathName(), notAudio.getFullPathName() });
    for (const auto& path : paths)
    {
        Subject s;
        const auto irName = s.p.rack.getIrName();
        auto xml = juce::parseXML (validXml());
        xml->setAttribute ("ir", path);
        s.p.applyState (juce::ValueTree::fromXml (*xml));
        EXPECT_EQ (s.p.irPath, path) << "the path is kept";
        EXPECT_EQ (s.p.rack.getIrName(), irName) << path << " is not an impulse response";
        s.expectSound ("ir " + path.toStdString());
    }
}

TEST (ConformanceBadFiles, ALinkFileWithAnyContentIsReplacedByAReadableOne)
{
    TemporaryFolder temp ("ostrel-bad-files");
    const auto file = temp.folder.getChildFile ("Link.xml");
    const dvx::BraskLink::Place place { file, [] { return (juce::int64) 1700000000000; } };

    auto contents = badContents();
    // Each member takes 34 bytes, so 30,000 of them and the root tags come to 1,020,023 bytes.
    contents.push_back ({ "a megabyte and one of members",
                          bytesOf ("<BraskLink>" + repeat ("<Member id=\"x\" name=\"y\" seen=\"1\"/>", 30000)
                                   + "</BraskLink>") });
    for (const auto& content : contents)
    {
        write (file, content.bytes);
        {
            dvx::BraskLink first ("Ostrel FX", place), second ("Other", place);
            // The third sync is needed: when `first` syncs, `second` has not yet done so, and
            // `first` can only learn of it by syncing again. One sync is enough for `second`, as
            // it comes after the first one.
            first.syncWithLinkFile (false);
            second.syncWithLinkFile (false);
            first.syncWithLinkFile (false);
            EXPECT_TRUE (first.otherMembers().contains ("Other")) << content.name;
            EXPECT_TRUE (second.otherMembers().contains ("Ostrel FX")) << content.name;
        }
        // Checked after both links are destroyed, so the file must still be readable once their
        // destructors have run.
        EXPECT_NE (dvx::linkfile::readRoot (file), nullptr) << content.name;
    }
}
