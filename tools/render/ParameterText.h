#pragma once

#include "core/ParamCatalogue.h"

#include <optional>

namespace render
{
// A number written in full ("0.5", "-6", "1e3"); nothing else may follow it. Infinite and NaN are refused.
std::optional<double> parseNumber (const juce::String& text);

// One "--set ID=VALUE", resolved against the catalogue.
struct ParameterSetting
{
    const ParamSpec* spec = nullptr;
    float plainValue = 0.0f;
};

// Resolves "ID=VALUE": a Float in plain units within its range, a Bool as 0/1/on/off/true/false, a Choice
// by index or by its item text (case-insensitive). Throws a usage ToolError that names the problem: an
// unknown id (with the closest ids), a value that is no number, out of range, or no such choice.
ParameterSetting parseSetting (const ParamCatalogue& catalogue, const juce::String& text);

// Up to `count` catalogue ids closest to an unknown one (edit distance, ids containing it first).
juce::StringArray closestIds (const ParamCatalogue& catalogue, const juce::String& unknownId, int count = 3);

// How a plain value of this parameter reads in messages and listings ("0.25", "on", "Hall").
juce::String describeValue (const ParamSpec& spec, float plainValue);

// The --list-params table: one line per parameter with id, name, kind, range, default and choices.
juce::String parameterListing (const ParamCatalogue& catalogue);
} // namespace render
