/*
 * Builds a stereo loop of kicks, hats and chords in memory. synthesiseDemoLoop allocates the whole
 * buffer, lets addChord, addKick and addHat mix into it by adding to what is there, and scales the
 * sum to a fixed peak last, once all parts are in. The helpers write to channels 0 and 1 and cut
 * their length at the buffer's end, so a late start cannot run past it.
 */
#include "DemoLoop.h"

#include <cmath>

namespace render
{
namespace
{
constexpr double twoPi = 6.283185307179586;

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// A band-limited sawtooth (polyBLEP), phase in cycles.
struct Saw
{
    double phase = 0.0;
    double increment = 0.0;

    float next() noexcept
    {
        const double t = phase;
        double value = 2.0 * t - 1.0;
        // Within one increment of the wrap a polynomial softens the jump. Both branches bring the
        // value to 0 at the wrap itself (-1 + 1 just after it, 1 - 1 just before) and fade to no
        // correction one increment away.
        if (t < increment)
        {
            const double x = t / increment;
            value -= x + x - x * x - 1.0;
        }
        else if (t > 1.0 - increment)
        {
            const double x = (t - 1.0) / increment;
            value -= x * x + x + x + 1.0;
        }
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        return static_cast<float> (value);
    }
};

void addKick (juce::AudioBuffer<float>& out, int start, double sampleRate)
{
    const int length = juce::jmin (static_cast<int> (0.45 * sampleRate), out.getNumSamples() - start);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // The pitch falls from 160 Hz towards 45 Hz. Summing the phase sample by sample keeps the
        // sine continuous while the frequency moves.
        phase += twoPi * (45.0 + 115.0 * std::exp (-t * 32.0)) / sampleRate;
        const double attack = juce::jmin (1.0, t / 0.0015);
        const auto sample = static_cast<float> (0.85 * std::sin (phase) * std::exp (-t * 7.5) * attack);
        out.addSample (0, start + i, sample);
        out.addSample (1, start + i, sample);
    }
}

void addHat (juce::AudioBuffer<float>& out, int start, double sampleRate, float level, juce::Random& random)
{
    const int length = juce::jmin (static_cast<int> (0.08 * sampleRate), out.getNumSamples() - start);
    const double lowpassPole = std::exp (-twoPi * 6000.0 / sampleRate);
    double lowpassed = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double noise = 2.0 * random.nextFloat() - 1.0;
        lowpassed = noise + lowpassPole * (lowpassed - noise);
        const double bright = noise - lowpassed; // what lies above about 6 kHz
        const auto sample = static_cast<float> (level * bright * std::exp (-i / sampleRate * 70.0));
        out.addSample (0, start + i, 0.8f * sample);
        out.addSample (1, start + i, sample);
    }
}

void addChord (juce::AudioBuffer<float>& out, int start, int length, const int (&notes)[4], double sampleRate)
{
    length = juce::jmin (length, out.getNumSamples() - start);
    const double pole = std::exp (-twoPi * 2200.0 / sampleRate);
    double state[2][2] = {};

    Saw voices[4][2];
    for (int n = 0; n < 4; ++n)
        for (int side = 0; side < 2; ++side)
        {
            const double cents = side == 0 ? -7.0 : 7.0;
            voices[n][side].increment = midiToHz (notes[n]) * std::pow (2.0, cents / 1200.0) / sampleRate;
            // The largest start phase is 0.13 * 4 + 0.37 = 0.89, inside the 0 to 1 cycle that
            // next() works in. The spread keeps the voices from starting in step.
            voices[n][side].phase = 0.13 * (n + 1) + 0.37 * side;
        }

    const int attack = static_cast<int> (0.02 * sampleRate);
    const int release = static_cast<int> (0.08 * sampleRate);
    for (int i = 0; i < length; ++i)
    {
        // Rises to 1 in 20 ms, then sinks towards 0.55. The release below scales this down to 1 /
        // release of its level at the last sample.
        double envelope = i < attack ? static_cast<double> (i) / attack
                                     : 0.55 + 0.45 * std::exp (-(i - attack) / (0.3 * sampleRate));
        if (i > length - release)
            envelope *= static_cast<double> (length - i) / release;

        for (int side = 0; side < 2; ++side)
        {
            double sum = 0.0;
            for (int n = 0; n < 4; ++n)
                sum += voices[n][side].next();

            // Two one-pole low-passes: a soft, dark pad.
            state[side][0] = sum + pole * (state[side][0] - sum);
            state[side][1] = state[side][0] + pole * (state[side][1] - state[side][0]);
            out.addSample (side, start + i, static_cast<float> (0.09 * envelope * state[side][1]));
        }
    }
}
} // namespace

juce::AudioBuffer<float> synthesiseDemoLoop (double sampleRate)
{
    const double samplesPerBeat = sampleRate * 60.0 / demoBpm;
    const int beats = demoBars * 4;
    const int length = static_cast<int> (std::lround (beats * samplesPerBeat));

    juce::AudioBuffer<float> out (2, length);
    out.clear();

    // Each position is rounded from beat 0, so rounding errors do not add up. At 44100 Hz a bar is
    // 82687.5 samples: the last chord starts at 248063 and asks for 82688, one more than the
    // 330750-sample buffer has left, and addChord trims it.
    auto at = [&] (double beat) { return static_cast<int> (std::lround (beat * samplesPerBeat)); };

    static const int chords[demoBars][4] = {
        { 57, 60, 64, 67 }, // Am7
        { 53, 57, 60, 64 }, // Fmaj7
        { 55, 60, 64, 67 }, // C (over G)
        { 55, 59, 62, 67 }, // G
    };
    for (int bar = 0; bar < demoBars; ++bar)
        addChord (out, at (bar * 4.0), at (4.0), chords[bar], sampleRate);

    for (int beat = 0; beat < beats; ++beat)
        addKick (out, at (beat), sampleRate);

    // One generator runs through all the hats, so adding or dropping a hat changes the noise of
    // those after it.
    juce::Random random (128);
    for (int sixteenth = 0; sixteenth < beats * 4; ++sixteenth)
    {
        const int step = sixteenth % 4;
        if (step == 0)
            continue; // the kick's place
        addHat (out, at (sixteenth / 4.0), sampleRate, step == 2 ? 0.45f : 0.18f, random);
    }

    const float peak = out.getMagnitude (0, length);
    if (peak > 0.0f)
        out.applyGain (juce::Decibels::decibelsToGain (-2.0f) / peak);
    return out;
}
} // namespace render
