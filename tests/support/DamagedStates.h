#pragma once

// Damaged projects as hosts hand them over, each wrapped as host state. The framework's own XML reader
// loops for ever, overflows its stack or accepts what the processor then ignores on these; every format
// layer must hand them to the processor's guarded reader alone and change nothing.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support
{
struct DamagedState
{
    const char* name;
    std::string xml;
};

inline void PrintTo (const DamagedState& state, std::ostream* os) { *os << state.name; }

inline std::string repeated (const std::string& text, int times)
{
    std::string r;
    r.reserve (text.size() * static_cast<size_t> (times));
    for (int i = 0; i < times; ++i)
        r += text;
    return r;
}

inline const std::vector<DamagedState>& damagedStates()
{
    static const std::vector<DamagedState> states = []
    {
        std::string bomb = "<!ENTITY a \"aaaaaaaaaa\">";
        for (char c = 'b'; c <= 'i'; ++c)
            bomb += std::string ("<!ENTITY ") + c + " \""
                    + repeated (std::string ("&") + (char) (c - 1) + ";", 10) + "\">";

        return std::vector<DamagedState> {
            { "ProcessingInstructionAfterText", "<PARAMS>text<?pi?>more</PARAMS>" },
            { "TwoHundredThousandNestedElements",
              repeated ("<PARAMS>", 200000) + repeated ("</PARAMS>", 200000) },
            { "DoctypeWithAnEntity",
              "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY o \"8,7,6,5,4,3,2,1,0\">]>"
              "<PARAMS order=\"&o;\"/>" },
            { "EntityExpansionBomb",
              "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [" + bomb + "]><PARAMS ir=\"&i;\"/>" },
            { "InvalidUtf8", "<PARAMS ir=\"\xff\xfe\xc0\x80\" order=\"8,7,6,5,4,3,2,1,0\xc3\"/>" },
            { "StrayQuoteBeforeManyElements", "<PARAMS><x \" " + repeated ("<a>", 100000) },
        };
    }();
    return states;
}

// The framework's host-state wrapper: magic, little-endian length, the text, a zero byte.
inline std::vector<uint8_t> wrappedState (const std::string& xml)
{
    std::vector<uint8_t> bytes { 0x56, 0x43, 0x32, 0x21 };
    const auto length = static_cast<uint32_t> (xml.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<uint8_t> (length >> shift));
    bytes.insert (bytes.end(), xml.begin(), xml.end());
    bytes.push_back (0);
    return bytes;
}
} // namespace testing_support
