// The standalone application on a real audio backend: a JACK server that the test script started
// (with its own server name, a dummy driver and no realtime scheduling). Notes go in where a MIDI
// device's notes go, the holder's player; jack_rec records the application's output ports.

#include "../StandaloneTestSupport.h"

#include "app/processor/ZavrinAudioProcessor.h"
#include "app/standalone/ZavrinStandaloneApp.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace
{

// Plays two chord pads through the running application and checks what a separate JACK client
// recorded. Notes enter at the holder's player, jack_rec writes the application's two output ports
// to a WAV file, and the test reads that file back once the recorder has ended. The chords are
// recognised by pitch class: chroma measures a stretch of the recording, and shareOf and strongest
// compare it with the classes pitchClassesOf takes from the engine's chords. The chords are
// therefore read before the first note is sent, and the analysis windows depend on the sleeps
// between the notes.
constexpr double kPi = 3.141592653589793;

class StandaloneJack : public StandaloneTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so without the server the environment and the home folder
        // stay untouched and the test body does not run.
        if (std::getenv("ZAVRIN_JACK_TEST_SERVER") == nullptr)
            GTEST_SKIP() << "run by plays-through-jack.sh, which starts the JACK server";
        ::unsetenv("DISPLAY");
        StandaloneTest::SetUp();
        // The thread that first creates the message manager becomes JUCE's message thread, so this
        // happens on the test's own thread before the application starts.
        juce::MessageManager::getInstance();
    }
};

void sendNote(juce::StandalonePluginHolder& holder, int note, bool on)
{
    auto message = on ? juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100))
                      : juce::MidiMessage::noteOff(1, note);
    // The player's MIDI collector places a message by its time stamp, in seconds on this same
    // clock: a counter of 2500 ms becomes 2.5.
    message.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    holder.player.handleIncomingMidiMessage(nullptr, message);
}

void sleepMs(int ms)
{
    // The wait may overrun but does not end early, so the gaps between notes are minimums.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Energy of each pitch class over MIDI notes 36..95, measured with a Hann-windowed Goertzel filter
// at each note's frequency.
std::array<double, 12> chroma(const std::vector<float>& signal, std::size_t from, std::size_t length, double rate)
{
    std::array<double, 12> energy{};
    // A stretch that runs past the end gives all zeros, which shareOf turns into 0, so the test's
    // share checks fail instead of reading out of bounds.
    if (from + length > signal.size())
        return energy;
    // Sixty notes are five whole octaves, about 65 Hz to 1976 Hz, so each pitch class sums the
    // same number of notes.
    for (int note = 36; note < 96; ++note)
    {
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const double coefficient = 2.0 * std::cos(2.0 * kPi * frequency / rate);
        double s1 = 0.0;
        double s2 = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            // The window fades both ends to zero, which keeps a loud note from leaking into its
            // neighbours. It divides by length - 1, so length must be at least 2.
            const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length - 1));
            const double s0 = window * signal[from + i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The last two filter states alone give the squared magnitude at this frequency; the phase
        // is not needed.
        energy[static_cast<std::size_t>(note % 12)] += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return energy;
}

// Fraction of the energy that lies in the given classes: with 6 in class 0, 3 in class 4 and 1 in
// class 5, the set {0, 4} gives 0.9. Silence gives 0 rather than 0/0.
double shareOf(const std::array<double, 12>& energy, const std::set<int>& pitchClasses)
{
    double inside = 0.0;
    double total = 0.0;
    for (int pc = 0; pc < 12; ++pc)
    {
        total += energy[static_cast<std::size_t>(pc)];
        if (pitchClasses.count(pc) != 0)
            inside += energy[static_cast<std::size_t>(pc)];
    }
    return total > 0.0 ? inside / total : 0.0;
}

// On a tie the lower class wins, and silence returns 0.
int strongest(const std::array<double, 12>& energy)
{
    int best = 0;
    for (int pc = 1; pc < 12; ++pc)
        if (energy[static_cast<std::size_t>(pc)] > energy[static_cast<std::size_t>(best)])
            best = pc;
    return best;
}

// Octaves collapse, so 48 and 60 both give class 0 and the set can be smaller than the chord's
// count. The second modulo keeps negative notes in range: -1 gives 11.
std::set<int> pitchClassesOf(const zavrin::Chord& chord)
{
    std::set<int> classes;
    for (int i = 0; i < chord.count; ++i)
        classes.insert(((chord.notes[static_cast<std::size_t>(i)] % 12) + 12) % 12);
    return classes;
}

TEST_F(StandaloneJack, NotesFromTheMidiEntryPlayTheirChordsThroughJack)
{
    ZavrinStandaloneApp app;
    app.initialise({});
    juce::StandalonePluginHolder* holder = app.holder();
    ASSERT_NE(holder, nullptr);
    auto& devices = holder->deviceManager;
    if (devices.getCurrentAudioDeviceType() != "JACK")
        devices.setCurrentAudioDeviceType("JACK", true);
    // Fetched only after the type is settled, because changing the type closes the previous
    // device.
    juce::AudioIODevice* device = devices.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr) << "no JACK device";
    EXPECT_EQ(device->getTypeName(), "JACK");
    ASSERT_TRUE(device->isPlaying());
    const double rate = device->getCurrentSampleRate();
    auto* processor = dynamic_cast<ZavrinAudioProcessor*>(holder->processor.get());
    ASSERT_NE(processor, nullptr);
    // The device start prepared the processor, which installed the embedded audio.
    EXPECT_TRUE(processor->embeddedAudioInstalled);
    EXPECT_DOUBLE_EQ(processor->sampleRate, rate);

    // Chord pad 1 (note 36) and a second pad whose chord shares the fewest pitch classes with it
    // sound their chords; which pad that is depends on the bank the instrument started with.
    zavrin::Chord first;
    // Holds the chord of secondPad, whichever pad the search below settles on.
    zavrin::Chord fifth;
    int secondPad = 4;
    {
        // The device is already playing, so the chords are copied out under the engine lock.
        processor->engineLock.lock();
        first = processor->engine.chord(0);
        const std::set<int> firstSet = pitchClassesOf(first);
        // Two sets can share at most 12 classes, so 13 lets the first eligible pad win.
        std::size_t fewestShared = 13;
        for (int pad = 1; pad < 16; ++pad)
        {
            const std::set<int> classes = pitchClassesOf(processor->engine.chord(pad));
            if (classes.size() < 3)
                continue;
            std::size_t shared = 0;
            for (const int pc : classes)
                shared += firstSet.count(pc);
            // Against {0, 4, 7}, a pad with {9, 0, 4} shares 2 and one with {2, 5, 9} shares 0, so
            // the latter is taken. The strict comparison keeps the lowest pad on a tie.
            if (shared < fewestShared)
            {
                fewestShared = shared;
                secondPad = pad;
            }
        }
        fifth = processor->engine.chord(secondPad);
        processor->engineLock.unlock();
    }
    const std::set<int> firstClasses = pitchClassesOf(first);
    const std::set<int> fifthClasses = pitchClassesOf(fifth);
    ASSERT_GE(firstClasses.size(), 3u);
    // With equal sets the last two comparisons of the test could not hold, since each would
    // compare a share with itself.
    ASSERT_NE(firstClasses, fifthClasses);

    const juce::File take = home.getChildFile("take.wav");
    juce::ChildProcess recorder;
    // Seven seconds cover the whole performance: 800 + 1500 + 500 + 1500 + 300 ms of waits and 32
    // short notes of 30 ms make about 5.6 s.
    ASSERT_TRUE(recorder.start(juce::StringArray{"jack_rec", "-f", take.getFullPathName(), "-d", "7", "-b", "24",
                                                 "Zavrin:out_1", "Zavrin:out_2"},
                               0));
    sleepMs(800); // jack_rec connects its ports and starts writing

    sendNote(*holder, 36, true);
    sleepMs(1500);
    sendNote(*holder, 36, false);
    sleepMs(500);
    sendNote(*holder, 36 + secondPad, true);
    sleepMs(1500);
    sendNote(*holder, 36 + secondPad, false);
    sleepMs(300);
    // The rest of the pad notes, chord pads and phrase pads, briefly each.
    for (int note = 36; note <= 67; ++note)
    {
        sendNote(*holder, note, true);
        sleepMs(30);
        sendNote(*holder, note, false);
    }
    // The application keeps running until the recorder has finished, so its output ports exist for
    // the whole take.
    ASSERT_TRUE(recorder.waitForProcessToFinish(20000));
    app.systemRequestedQuit();
    app.shutdown();

    // The reader takes over the released stream; the true has it deleted as well when no reader
    // can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        juce::WavAudioFormat().createReaderFor(take.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr) << "jack_rec wrote no WAV file";
    ASSERT_EQ(reader->numChannels, 2u);
    EXPECT_DOUBLE_EQ(reader->sampleRate, rate);
    const auto length = static_cast<int>(reader->lengthInSamples);
    ASSERT_GT(length, static_cast<int>(rate * 5.0));
    juce::AudioBuffer<float> recorded(2, length);
    ASSERT_TRUE(reader->read(&recorded, 0, length, 0, true, true));

    // Finite, below the limiter's ceiling, and sounding on both channels.
    std::vector<float> mix(static_cast<std::size_t>(length));
    std::array<float, 2> channelPeak{};
    double sum = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
        {
            const float v = recorded.getSample(channel, i);
            ASSERT_TRUE(std::isfinite(v)) << "channel " << channel << ", sample " << i;
            channelPeak[static_cast<std::size_t>(channel)] =
                std::max(channelPeak[static_cast<std::size_t>(channel)], std::abs(v));
            sum += static_cast<double>(v) * v;
            // Half of each channel gives their mean, the mono signal used for the onset and the
            // chords.
            mix[static_cast<std::size_t>(i)] += 0.5f * v;
        }
    const double rms = std::sqrt(sum / (2.0 * length));
    SCOPED_TRACE(testing::Message() << "peaks " << channelPeak[0] << " / " << channelPeak[1] << ", RMS " << rms);
    EXPECT_LT(std::max(channelPeak[0], channelPeak[1]), 0.95f);
    EXPECT_GT(channelPeak[0], 0.05f);
    EXPECT_GT(channelPeak[1], 0.05f);
    EXPECT_GT(rms, 0.005);

    // The first chord starts where the recording first rises to a tenth of its peak.
    const float threshold = 0.1f * std::max(channelPeak[0], channelPeak[1]);
    std::size_t onset = 0;
    while (onset < mix.size() && std::abs(mix[onset]) < threshold)
        ++onset;
    // The threshold comes from the channel peaks but is sought in the mix, where opposite channels
    // cancel, so the search can reach the end.
    ASSERT_LT(onset, mix.size());
    SCOPED_TRACE(testing::Message() << "onset at " << static_cast<double>(onset) / rate << " s");
    const auto at = [&](double seconds) { return onset + static_cast<std::size_t>(seconds * rate); };
    // At 0.8 s the Hann window's main lobe reaches 2.5 Hz to either side, narrower than the 3.9 Hz
    // between notes 36 and 37.
    const auto window = static_cast<std::size_t>(0.8 * rate);
    const auto firstChroma = chroma(mix, at(0.3), window, rate);
    // The second note starts about 2.0 s after the first and is held to 3.5 s, so 2.3 to 3.1 s
    // lies inside it, 0.8 s after the first note's release. The first window, 0.3 to 1.1 s, lies
    // inside the first note's 1.5 s.
    const auto fifthChroma = chroma(mix, at(2.3), window, rate);
    SCOPED_TRACE(testing::Message() << "pad 1 " << first.name.data() << ", pad " << secondPad + 1 << " " << fifth.name.data());
    // The share need not reach 1, because overtones may leave the chord: the third harmonic of E
    // is a B, which C major lacks. Energy spread evenly would give a three-class chord only 0.25.
    EXPECT_GT(shareOf(firstChroma, firstClasses), 0.7);
    EXPECT_EQ(firstClasses.count(strongest(firstChroma)), 1u);
    EXPECT_GT(shareOf(fifthChroma, fifthClasses), 0.6);
    EXPECT_EQ(fifthClasses.count(strongest(fifthChroma)), 1u);
    // Each window holds its own chord rather than the other one.
    EXPECT_GT(shareOf(firstChroma, firstClasses), shareOf(firstChroma, fifthClasses));
    EXPECT_GT(shareOf(fifthChroma, fifthClasses), shareOf(fifthChroma, firstClasses));
}

} // namespace
