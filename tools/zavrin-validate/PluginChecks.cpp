/*
 * Hosts a built plug-in through JUCE and runs named checks against it; a check returns a short
 * detail text or throws Failure. runPluginChecks builds one Host, which looks the plug-in up, and
 * passes it to the checks in turn. A check creates its own instances, usually prepares one,
 * renders audio and MIDI through render(), judges the recorded samples and releases it. Setup
 * calls go to the message thread through onMessageThread, while audio is rendered on the calling
 * thread. The checks therefore need a worker thread with a running message loop beside it, and a
 * wait that times out ends the whole process.
 */
#include "PluginChecks.h"

#include "SignalChecks.h"
#include "support/AllocationCounter.h"

#include "engine/core/ParamRegistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace zavrin::validate
{
namespace
{

// Without a controller mapping, notes 36 to 51 play the chord pads and 52 to 67 the phrase pads.
constexpr int kFirstChordPadNote = 36;
constexpr int kFirstPhrasePadNote = 52;
// Inclusive, so turning the range into a count needs one more: 67 - 36 + 1 = 32 pads.
constexpr int kLastPadNote = 67;
// The plug-in's limiter holds the output at -1 dBFS; a little room for its attack.
constexpr float kOutputCeiling = 0.95f;
// Level below which a block counts as silent (-100 dBFS).
constexpr float kSilence = 1.0e-5f;
// Longest wait for anything another thread or the plug-in must do.
constexpr int kWaitMs = 30000;

// Ends the process at once with exit code 2. std::_Exit runs no destructors and no exit handlers,
// which matters because the thread being waited for is stuck and an orderly shutdown could wait
// for it again. It need not flush streams either, hence the explicit flush of the message.
[[noreturn]] void giveUp(const std::string& why)
{
    std::fprintf(stderr, "zavrin-validate: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

// Thrown by require and caught in three places: onMessageThread carries it across threads, the
// workers in checkInstances record it, and runPluginChecks turns it into a failed result. It does
// not derive from std::exception, so a handler for that type does not see it.
struct Failure
{
    std::string text;
};

// The text is an ordinary argument and is built even when the condition holds. An expression in it
// must therefore be valid in the passing case too, and must not rely on the condition having been
// evaluated first.
void require(bool condition, const std::string& why)
{
    if (!condition)
        throw Failure{why};
}

// Runs `task` on the message thread and waits for it; a failed check inside it is handed back to
// this thread. A wait that does not end is a hang: the validator stops there rather than wait
// forever.
void onMessageThread(const std::function<void()>& task)
{
    auto* messageManager = juce::MessageManager::getInstance();
    // Already on the message thread, the task has to run directly: posting it and then waiting
    // would block the very loop that should execute it. A Failure then simply propagates to the
    // caller.
    if (messageManager->isThisTheMessageThread())
    {
        task();
        return;
    }
    // Shared with the posted lambda because this thread can wake and return while signal() is
    // still finishing on the other side. `task` and `failed` can be captured by reference, since
    // this function either waits until the task is over or ends the process.
    auto done = std::make_shared<juce::WaitableEvent>();
    std::optional<Failure> failed;
    juce::MessageManager::callAsync(
        [done, &task, &failed]
        {
            try
            {
                task();
            }
            catch (const Failure& failure)
            {
                // The exception is kept as a value, as it must not escape into the message loop.
                // It is written before the signal and read only after the wait, so the event
                // orders the two accesses.
                failed = failure;
            }
            done->signal();
        });
    if (!done->wait(kWaitMs))
        giveUp("the message thread did not finish a task within " + std::to_string(kWaitMs / 1000) + " s");
    if (failed)
        throw *failed;
}

// Converts a linear level to text with one decimal: 1.0 gives 0.0 dBFS, 0.5 gives -6.0 and 1.0e-5
// gives -100.0. Zero has no logarithm, so it is shown as -300.0.
std::string decibels(double level)
{
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << (level > 0.0 ? 20.0 * std::log10(level) : -300.0) << " dBFS";
    return text.str();
}

// ---- The plug-in format and its instances -------------------------------------------------------

class Host
{
public:
    // Looks the plug-in up once; the checks then create instances from the stored description. A
    // format name other than "VST3" or "LV2" leaves `format` null and the count at 0, so found()
    // is false and nothing throws here. The members are reached through this-> because the
    // constructor parameter of the same name hides the member and is not captured.
    explicit Host(const PluginUnderTest& plugin) : plugin(plugin)
    {
        onMessageThread(
            [this]
            {
                if (this->plugin.formatName == "VST3")
                    format = std::make_unique<juce::VST3PluginFormat>();
                else if (this->plugin.formatName == "LV2")
                    format = std::make_unique<juce::LV2PluginFormat>();
                if (format == nullptr)
                    return;
                // Has to come before findAllTypesForFile: a plug-in given by identifier rather
                // than by file can only be resolved once the format has searched the folder that
                // holds it.
                if (!this->plugin.searchFolder.empty())
                    format->searchPathsForPlugins(juce::FileSearchPath(this->plugin.searchFolder), false);
                juce::OwnedArray<juce::PluginDescription> found;
                format->findAllTypesForFile(found, this->plugin.fileOrIdentifier);
                // The first description is the one used for creating instances. The full count is
                // kept as well, so that checkDescription can reject a file that yields more than
                // one.
                if (!found.isEmpty())
                    description = *found.getFirst();
                descriptionCount = found.size();
            });
    }

    // The format is destroyed on the thread that made it. The instances are local to the checks,
    // so they are gone before the Host that runPluginChecks holds goes out of scope.
    ~Host()
    {
        onMessageThread([this] { format.reset(); });
    }

    bool found() const { return descriptionCount > 0; }
    int descriptionsFound() const { return descriptionCount; }

    // Creates an instance the way a host does from a worker thread: the format builds it on the
    // message thread while this thread waits (bounded).
    std::unique_ptr<juce::AudioPluginInstance> create(double sampleRate, int blockSize)
    {
        // Owned jointly by this thread and the completion callback, so whichever finishes last
        // frees it. The event is a member because the callback may still be inside signal() when
        // the waiting thread returns.
        struct Outcome
        {
            std::unique_ptr<juce::AudioPluginInstance> instance;
            juce::String error;
            juce::WaitableEvent done;
        };
        auto outcome = std::make_shared<Outcome>();
        // Must not be called from the message thread: the callback arrives there, and the wait
        // below would block it until the timeout. Several workers may call create() at the same
        // time, as checkInstances does, because each call has its own Outcome and only reads the
        // description.
        format->createPluginInstanceAsync(
            description, sampleRate, blockSize,
            [outcome](std::unique_ptr<juce::AudioPluginInstance> made, const juce::String& error)
            {
                outcome->instance = std::move(made);
                outcome->error = error;
                outcome->done.signal();
            });
        if (!outcome->done.wait(kWaitMs))
            giveUp("creating a plug-in instance did not finish within " + std::to_string(kWaitMs / 1000) +
                   " s");
        require(outcome->instance != nullptr,
                "the plug-in could not be created: " + outcome->error.toStdString());
        // The instance is a member of a shared object and not a local, so it needs an explicit
        // move to leave it. Ownership passes to the caller.
        return std::move(outcome->instance);
    }

    const PluginUnderTest plugin;
    juce::PluginDescription description;

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    int descriptionCount = 0;
};

// Goes before the first render and again whenever the sample rate or the announced block size
// changes. It returns only when prepareToPlay has finished, so the calling thread can start
// processing straight away.
void prepare(juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    onMessageThread([&] { instance.prepareToPlay(sampleRate, blockSize); });
}

void release(juce::AudioPluginInstance& instance)
{
    onMessageThread([&] { instance.releaseResources(); });
}

// ---- Rendering ------------------------------------------------------------------------------------

struct TimedMidi
{
    std::int64_t sample = 0; // from the start of the render
    juce::MidiMessage message;
};

// The note sounds from `from` up to, but not including, `to`. When `to` equals the length of the
// render, the note-off falls in no block and the note is still held at the end; checkPitch uses
// this to listen to a sounding chord throughout.
std::vector<TimedMidi> noteHeld(int note, std::int64_t from, std::int64_t to, int velocity = 100)
{
    return {{from, juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity))},
            {to, juce::MidiMessage::noteOff(1, note)}};
}

// Both channels have the same length. For an instance with a single output, render() stores that
// output in left and right alike, so mono() then returns it unchanged.
struct Render
{
    std::vector<float> left;
    std::vector<float> right;
    SampleFaults faults;
    std::vector<long> allocationsPerBlock; // by the plug-in, not by the hosting code around it
    std::vector<int> blockStarts;

    std::vector<float> mono() const
    {
        std::vector<float> sum(left.size());
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] = 0.5f * (left[i] + right[i]);
        return sum;
    }
    // Cuts a stretch out of the mono mix. At 48000 Hz, 0.5 to 2.0 seconds gives samples 24000 to
    // 95999. Times beyond the end are clamped to it, and a start after the end gives an empty
    // vector; negative times are not allowed for.
    std::vector<float> monoBetween(double sampleRate, double fromSeconds, double toSeconds) const
    {
        const auto all = mono();
        const auto from = std::min(all.size(), static_cast<std::size_t>(fromSeconds * sampleRate));
        const auto to = std::min(all.size(), static_cast<std::size_t>(toSeconds * sampleRate));
        return {all.begin() + static_cast<std::ptrdiff_t>(from),
                all.begin() + static_cast<std::ptrdiff_t>(std::max(from, to))};
    }
};

// Renders `totalSamples` on the calling thread in blocks whose sizes `nextBlockSize` chooses, with
// the timed MIDI placed into the blocks it falls in. `beforeBlock` runs before each block with the
// block's start (for automation). Allocations are counted per block on this thread.
Render render(juce::AudioPluginInstance& instance, std::int64_t totalSamples,
              const std::function<int()>& nextBlockSize, std::vector<TimedMidi> midi,
              const std::function<void(std::int64_t)>& beforeBlock = {})
{
    // The order must be stable, since callers append messages in meaningful order: of two messages
    // at the same sample, the one added first reaches the plug-in first.
    std::stable_sort(midi.begin(), midi.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
    // processBlock works in place, so the buffer needs room for the larger of the input and output
    // counts. The minimum of two keeps the channel pointers valid for a mono instance as well.
    const int channels =
        std::max(2, std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()));
    const int outputs = instance.getTotalNumOutputChannels();
    int largest = 1;
    Render result;
    result.left.reserve(static_cast<std::size_t>(totalSamples));
    result.right.reserve(static_cast<std::size_t>(totalSamples));
    juce::AudioBuffer<float> buffer(channels, 16384);
    juce::MidiBuffer midiBuffer;
    // Room is reserved up front so that filling the buffer rarely has to grow it between blocks.
    midiBuffer.ensureSize(8192);
    std::size_t nextMidi = 0;
    std::int64_t position = 0;
    while (position < totalSamples)
    {
        // The last block is cut to what remains: 11025 samples in blocks of 1024 end with one of
        // 785. The chooser must return at least 1, because a size of 0 would leave `position`
        // where it is and the loop would not end.
        const int blockSize =
            static_cast<int>(std::min<std::int64_t>(nextBlockSize(), totalSamples - position));
        if (blockSize > buffer.getNumSamples())
            buffer.setSize(channels, blockSize, false, false, true);
        largest = std::max(largest, blockSize);
        // A host hands the plug-in whatever its buffers held; the plug-in must write every sample.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.25f, blockSize);
        midiBuffer.clear();
        // Takes the messages that start before the end of this block and converts them to offsets
        // within it: with blocks of 512, a message at sample 1000 lands in the second block at
        // offset 488. A negative time is raised to offset 0 of the first block.
        while (nextMidi < midi.size() && midi[nextMidi].sample < position + blockSize)
        {
            const auto offset = static_cast<int>(std::max<std::int64_t>(0, midi[nextMidi].sample - position));
            midiBuffer.addEvent(midi[nextMidi].message, offset);
            ++nextMidi;
        }
        if (beforeBlock)
            beforeBlock(position);
        // A view of the first blockSize samples that shares the buffer's memory, so the plug-in
        // sees a block of exactly the size asked for even when the buffer is longer.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), channels, blockSize);
        // Opened after the MIDI has been filled in and beforeBlock has run, so their allocations
        // stay out of the count. The count is read before push_back below can grow its vector.
        const zavrin::test::AllocationScope allocations;
        instance.processBlock(block, midiBuffer);
        result.allocationsPerBlock.push_back(allocations.countOutsideSetApartCode());
        result.blockStarts.push_back(static_cast<int>(position));
        // Only real outputs are examined, since spare channels still hold the 0.25 fill. That
        // value lies under the output ceiling and so is no fault by itself, but it is far above
        // kSilence: an output left unwritten keeps checkOutputAndTail from finding silence.
        for (int c = 0; c < outputs; ++c)
            addSampleFaults(result.faults,
                            findSampleFaults(block.getReadPointer(c), static_cast<std::size_t>(blockSize)));
        const float* l = block.getReadPointer(0);
        const float* r = block.getReadPointer(outputs > 1 ? 1 : 0);
        result.left.insert(result.left.end(), l, l + blockSize);
        result.right.insert(result.right.end(), r, r + blockSize);
        position += blockSize;
    }
    return result;
}

// Offers the same size for each block; render() still shortens the last one when the total is not
// a multiple of it.
std::function<int()> fixedBlocks(int size)
{
    return [size] { return size; };
}

std::string faultText(const SampleFaults& faults)
{
    std::ostringstream text;
    text << faults.nonFinite << " NaN or infinite, " << faults.subnormal << " subnormal, peak "
         << decibels(faults.peak);
    return text.str();
}

// Passes only when no output sample was NaN, infinite or subnormal and the peak is at most
// kOutputCeiling. Silence passes as well, so the checks that need sound compare the RMS level
// separately.
void requireCleanOutput(const Render& rendered, const std::string& where)
{
    require(rendered.faults.nonFinite == 0 && rendered.faults.subnormal == 0 &&
                rendered.faults.peak <= kOutputCeiling,
            where + ": " + faultText(rendered.faults));
}

// Returns the first parameter with exactly this name, or null when there is none. The pointer
// belongs to the instance and must not outlive it. 256 is the longest name asked for, which leaves
// room for full labels.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(256) == name)
            return parameter;
    return nullptr;
}

// ---- The checks -----------------------------------------------------------------------------------

using Check = std::function<std::string(Host&)>;

// The order matters: without a description there is nothing to create, so the lookup is tested
// before the fields are read and before an instance is made. The instance is only inspected, so it
// is not prepared.
std::string checkDescription(Host& host)
{
    require(host.found(), "the plug-in was not found at " + host.plugin.fileOrIdentifier);
    const auto& d = host.description;
    require(host.descriptionsFound() == 1,
            "expected one plug-in, found " + std::to_string(host.descriptionsFound()));
    require(d.name == "Zavrin", "name is \"" + d.name.toStdString() + "\"");
    require(d.isInstrument, "not described as an instrument");
    auto instance = host.create(48000.0, 512);
    require(instance->acceptsMidi(), "does not accept MIDI");
    require(instance->getTotalNumInputChannels() == 0,
            "has " + std::to_string(instance->getTotalNumInputChannels()) + " inputs");
    require(instance->getTotalNumOutputChannels() == 2,
            "has " + std::to_string(instance->getTotalNumOutputChannels()) + " outputs");
    // Every parameter of the registry is there for the host under its label.
    int missing = 0;
    std::string firstMissing;
    for (int i = 0; i < zavrin::kParamCount; ++i)
    {
        const auto& schema = zavrin::paramRegistry()[i];
        if (parameterNamed(*instance, juce::String(std::string(schema.label))) == nullptr)
        {
            // Counts each missing label but remembers only the first, so one message shows both
            // the extent of the problem and an example to start from.
            if (missing++ == 0)
                firstMissing = std::string(schema.label);
        }
    }
    require(missing == 0,
            std::to_string(missing) + " parameters are missing, first \"" + firstMissing + "\"");
    // This is the number the host sees. It can exceed kParamCount, because the loop only demands
    // that the registry's labels are present and not that there are no others.
    return std::to_string(instance->getParameters().size()) + " host parameters, " +
           d.manufacturerName.toStdString();
}

// Renders a short block with a chord pad held, to know an instance really works.
void exercise(juce::AudioPluginInstance& instance)
{
    // Sixteen blocks of 256 samples with the note released halfway, so both the attack and the
    // release are run. Only faults are looked for here; loudness is left to the other checks.
    prepare(instance, 48000.0, 256);
    const auto rendered = render(instance, 4096, fixedBlocks(256), noteHeld(kFirstChordPadNote, 0, 2048));
    requireCleanOutput(rendered, "a fresh instance");
    release(instance);
}

std::string checkInstances(Host& host)
{
    // One after the other, from this (worker) thread.
    for (int i = 0; i < 4; ++i)
    {
        // The instance is deleted at the end of each round, so the next one is created after the
        // previous one has gone.
        auto instance = host.create(48000.0, 512);
        exercise(*instance);
    }
    // On the message thread itself, created and deleted there.
    onMessageThread(
        [&]
        {
            juce::String error;
            juce::AudioPluginFormatManager manager;
            // host.create() cannot be used here, because it would wait on this very thread. The
            // manager creates the instance synchronously and takes ownership of the format passed
            // to addFormat; the raw pointer stays usable for the search below.
            auto* format = host.plugin.formatName == "VST3"
                               ? static_cast<juce::AudioPluginFormat*>(new juce::VST3PluginFormat())
                               : static_cast<juce::AudioPluginFormat*>(new juce::LV2PluginFormat());
            manager.addFormat(format);
            if (!host.plugin.searchFolder.empty())
                format->searchPathsForPlugins(juce::FileSearchPath(host.plugin.searchFolder), false);
            // Declared after the manager and therefore destroyed before it, so the instance is
            // gone by the time its format is deleted.
            auto instance = manager.createPluginInstance(host.description, 44100.0, 512, error);
            require(instance != nullptr,
                    "could not be created on the message thread: " + error.toStdString());
            instance->prepareToPlay(44100.0, 512);
            instance->releaseResources();
        });
    // Two worker threads at once, each creating, running and deleting instances.
    std::atomic<int> failures{0};
    std::mutex failureLock;
    std::string failure;
    // A Failure has to be caught inside the worker, since an exception leaving a thread's function
    // terminates the process. The lock protects the text when both workers fail; the later one
    // then overwrites the earlier.
    auto worker = [&]
    {
        try
        {
            for (int i = 0; i < 3; ++i)
            {
                auto instance = host.create(48000.0, 512);
                exercise(*instance);
            }
        }
        catch (const Failure& f)
        {
            ++failures;
            const std::lock_guard lock(failureLock);
            failure = f.text;
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    // Read after both joins, so neither worker can still be writing the text.
    require(failures == 0, "on two threads at once: " + failure);
    // Created on this thread, deleted on another.
    auto instance = host.create(48000.0, 512);
    exercise(*instance);
    std::thread deleter([&instance] { instance.reset(); });
    deleter.join();
    // The rounds above add up to this: 4 in sequence, 1 on the message thread, 2 x 3 on the
    // workers and 1 deleted elsewhere. The text is fixed and has to follow when a loop count
    // changes.
    return "12 instances";
}

std::string checkSampleRatesAndBlockSizes(Host& host)
{
    // A single instance goes through each combination, so preparing again after a release is
    // tested along with the rates and sizes.
    auto instance = host.create(48000.0, 512);
    std::ostringstream measured;
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        for (const int blockSize : {32, 64, 128, 256, 512, 1024})
        {
            prepare(*instance, sampleRate, blockSize);
            // A quarter of a second: at 44100 Hz that is 11025 samples, with the note released at
            // 5512.
            const auto length = static_cast<std::int64_t>(sampleRate * 0.25);
            const auto rendered = render(*instance, length, fixedBlocks(blockSize),
                                         noteHeld(kFirstChordPadNote, 0, length / 2));
            requireCleanOutput(rendered, std::to_string(static_cast<int>(sampleRate)) + " Hz, blocks of " +
                                             std::to_string(blockSize));
            // Measured over the first half only, where the note is held. Including the release
            // would lower the average and make the threshold depend on how fast the sound fades.
            const double level = rmsOf(rendered.left.data(), rendered.left.size() / 2);
            require(level > 1.0e-3, std::to_string(static_cast<int>(sampleRate)) + " Hz, blocks of " +
                                        std::to_string(blockSize) + ": chord pad 1 is silent (" +
                                        decibels(level) + ")");
            release(*instance);
        }
    }
    // Blocks of every size up to the prepared one, in random order.
    prepare(*instance, 48000.0, 1024);
    // The fixed seed repeats the same sequence of block sizes on each run, so a failure can be
    // reproduced.
    juce::Random random(451);
    const auto rendered = render(
        *instance, 48000, [&] { return 1 + random.nextInt(1024); }, noteHeld(kFirstChordPadNote, 100, 30000));
    requireCleanOutput(rendered, "varying block sizes");
    require(rmsOf(rendered.left.data(), 24000) > 1.0e-3, "varying block sizes: chord pad 1 is silent");
    release(*instance);
    return "3 rates x 6 block sizes, then 1 to 1024 samples at random";
}

// Spreads `count` messages over [0, length) without sorting them, which render() does. `length`
// must be positive. The generator is taken by reference and moves on, so a second call with it
// gives different messages.
std::vector<TimedMidi> randomMidi(juce::Random& random, std::int64_t length, int count)
{
    std::vector<TimedMidi> midi;
    for (int i = 0; i < count; ++i)
    {
        // nextInt64 can be negative and the remainder keeps the sign, so the sign is dropped
        // afterwards: -250000 % 192000 is -58000, which becomes 58000. The magnitude of a
        // remainder is always below `length`.
        const std::int64_t at = random.nextInt64() % length;
        const auto when = at < 0 ? -at : at;
        const int channel = 1 + random.nextInt(16);
        const auto byte = [&] { return static_cast<juce::uint8>(random.nextInt(128)); };
        switch (random.nextInt(9))
        {
        // Two of the nine cases lead here, so notes start more often than they are stopped and
        // voices pile up. The velocity may be 0, which MIDI treats as a note-off.
        case 0:
        case 1:
            midi.push_back({when, juce::MidiMessage::noteOn(channel, random.nextInt(128), byte())});
            break;
        case 2:
            midi.push_back({when, juce::MidiMessage::noteOff(channel, random.nextInt(128))});
            break;
        case 3:
            midi.push_back({when, juce::MidiMessage::controllerEvent(channel, random.nextInt(128),
                                                                     random.nextInt(128))});
            break;
        case 4:
            midi.push_back({when, juce::MidiMessage::pitchWheel(channel, random.nextInt(16384))});
            break;
        case 5:
            midi.push_back({when, juce::MidiMessage::channelPressureChange(channel, random.nextInt(128))});
            break;
        case 6:
            midi.push_back({when, juce::MidiMessage::aftertouchChange(channel, random.nextInt(128),
                                                                      random.nextInt(128))});
            break;
        case 7:
            midi.push_back({when, juce::MidiMessage::programChange(channel, random.nextInt(128))});
            break;
        default:
        {
            // Pad notes on channel 1, where the default layout listens.
            const int note = kFirstChordPadNote + random.nextInt(kLastPadNote - kFirstChordPadNote + 1);
            midi.push_back({when, random.nextBool() ? juce::MidiMessage::noteOn(1, note, byte())
                                                    : juce::MidiMessage::noteOff(1, note)});
        }
        }
    }
    return midi;
}

std::string checkRandomMidiAndLargeBlocks(Host& host)
{
    auto instance = host.create(48000.0, 512);
    prepare(*instance, 48000.0, 512);
    juce::Random random(45);
    // 4000 messages over 192000 samples come to about eleven in each block of 512.
    const auto midi = randomMidi(random, 48000 * 4, 4000);
    const auto rendered = render(*instance, 48000 * 4, fixedBlocks(512), midi);
    requireCleanOutput(rendered, "random MIDI");

    // Blocks larger than prepared, up to 16384. LV2 hands them on (its wrapper grows its buffers).
    // VST3 forbids a host to exceed the size it announced, and JUCE's VST3 wrapper hands the
    // processor buffers of exactly that size, so there the host announces 16384 first: the blocks
    // are then still larger than the engine's own largest block.
    const bool announced = host.plugin.formatName == "VST3";
    if (announced)
        prepare(*instance, 48000.0, 16384);
    for (const int blockSize : {1024, 4096, 8192, 16384})
    {
        // Three blocks with the note released at the start of the third. For 16384 that is 49152
        // samples and a note-off at 32768, so one whole oversized block carries the release.
        const auto large = render(*instance, blockSize * 3, fixedBlocks(blockSize),
                                  noteHeld(kFirstChordPadNote, 0, blockSize * 2));
        requireCleanOutput(large, "blocks of " + std::to_string(blockSize) +
                                      (announced ? "" : " after preparing 512"));
    }
    // And it still plays normally afterwards.
    const auto after = render(*instance, 24000, fixedBlocks(512), noteHeld(kFirstChordPadNote + 1, 0, 20000));
    requireCleanOutput(after, "normal blocks after large ones");
    require(rmsOf(after.left.data(), 20000) > 1.0e-3, "chord pad 2 is silent after the large blocks");
    release(*instance);
    return std::string("4000 random MIDI messages over 4 s; blocks of 1024 to 16384 ") +
           (announced ? "announced as 16384" : "after preparing 512");
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    onMessageThread([&] { instance.getStateInformation(state); });
    return state;
}

// Returns nothing, because setStateInformation reports no result. Whether a state was accepted
// shows only in what stateOf and parameterValues give afterwards.
void restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    onMessageThread([&]
                    { instance.setStateInformation(state.getData(), static_cast<int>(state.getSize())); });
}

// Host-side values in the order of getParameters(), which lets two snapshots of one instance be
// compared index by index.
std::vector<float> parameterValues(juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

std::string checkState(Host& host)
{
    auto instance = host.create(48000.0, 512);
    prepare(*instance, 48000.0, 512);
    // Play a little first, so that the state is taken from an instance that has run.
    render(*instance, 24000, fixedBlocks(512), noteHeld(kFirstChordPadNote, 0, 12000));

    // Both references are taken before anything is restored, and the later comparisons go back to
    // them. A small change made by one damaged state can therefore not become the new baseline for
    // the next.
    const juce::MemoryBlock first = stateOf(*instance);
    const auto valuesBefore = parameterValues(*instance);
    restore(*instance, first);
    const juce::MemoryBlock second = stateOf(*instance);
    // Compares byte for byte, so saving has to be deterministic: the same settings must always be
    // written in the same order and form.
    require(first == second, "get, set, get: the second state differs (" + std::to_string(first.getSize()) +
                                 " and " + std::to_string(second.getSize()) + " bytes)");

    // Damaged states: garbage, the state cut in half, a single byte. Each must leave the instance as
    // it was: the same state, the same parameter values, and still playing.
    juce::Random random(4545);
    juce::MemoryBlock garbage(4096);
    for (std::size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char>(random.nextInt(256));
    juce::MemoryBlock truncated(first.getData(), first.getSize() / 2);
    juce::MemoryBlock oneByte("{", 1);
    // Holds pointers to the three blocks above, which have to stay alive for as long as the list
    // is used.
    const std::vector<std::pair<std::string, const juce::MemoryBlock*>> damaged{
        {"random bytes", &garbage}, {"the state cut in half", &truncated}, {"one byte", &oneByte}};
    for (const auto& [name, state] : damaged)
    {
        restore(*instance, *state);
        // The state alone would not be enough: the values shown to the host could change while the
        // saved bytes stay the same, so both are compared.
        require(stateOf(*instance) == first, name + " changed the state");
        require(parameterValues(*instance) == valuesBefore, name + " changed parameter values");
    }
    const auto rendered = render(*instance, 24000, fixedBlocks(512), noteHeld(kFirstChordPadNote, 0, 20000));
    requireCleanOutput(rendered, "after damaged states");
    require(rmsOf(rendered.left.data(), 20000) > 1.0e-3, "silent after damaged states");

    // A second instance takes the first one's state and gives back the same bytes.
    auto other = host.create(48000.0, 512);
    restore(*other, first);
    require(stateOf(*other) == first, "a second instance restored from the state gives a different state");
    release(*instance);
    return std::to_string(first.getSize()) + " bytes of state";
}

std::string checkParameters(Host& host)
{
    auto instance = host.create(48000.0, 512);
    prepare(*instance, 48000.0, 512);
    auto* volume = parameterNamed(*instance, "Master Volume");
    require(volume != nullptr, "no \"Master Volume\" parameter");

    // Values set through the host interface read back.
    for (const float value : {0.0f, 0.25f, 1.0f})
    {
        volume->setValueNotifyingHost(value);
        // A small tolerance allows for rounding when the value is converted to the parameter's own
        // range and back.
        require(std::fabs(volume->getValue() - value) < 1.0e-4f,
                "set " + std::to_string(value) + ", read back " + std::to_string(volume->getValue()));
    }

    // Automation at block boundaries: full volume for a second, nothing from block 100 on, full
    // again from block 180. Each change must be heard within a few blocks.
    const int block = 480; // 10 ms
    volume->setValueNotifyingHost(1.0f);
    const auto rendered =
        render(*instance, block * 260, fixedBlocks(block), noteHeld(kFirstChordPadNote, 0, block * 258),
               [&](std::int64_t start)
               {
                   // The comparison for equality works because the blocks are exactly 480 samples,
                   // so each start is a multiple of 480: block 100 starts at 48000 and block 180
                   // at 86400. With another block size in render() these starts could be missed.
                   if (start == block * 100)
                       volume->setValueNotifyingHost(0.0f);
                   if (start == block * 180)
                       volume->setValueNotifyingHost(1.0f);
               });
    requireCleanOutput(rendered, "automated volume");
    // RMS of the left channel from fromBlock up to, but not including, toBlock.
    const auto level = [&](int fromBlock, int toBlock)
    {
        return rmsOf(rendered.left.data() + fromBlock * block,
                     static_cast<std::size_t>((toBlock - fromBlock) * block));
    };
    // The windows leave ten blocks, or 100 ms, after each change for smoothing and effects to
    // settle. They end before the note-off at block 258, so the release does not lower the last
    // reading.
    const double before = level(80, 100);
    const double muted = level(110, 180);
    const double after = level(190, 250);
    require(before > 1.0e-3, "silent before the automation (" + decibels(before) + ")");
    // Relative to the level before, so the limits do not depend on how loud the sound is: muted
    // must be more than 60 dB down, and the level afterwards must be within 20 dB of the first.
    require(muted < before * 1.0e-3,
            "volume 0 from block 100 leaves " + decibels(muted) + " (before: " + decibels(before) + ")");
    require(after > before * 0.1, "volume back at 1 from block 180 gives " + decibels(after) +
                                      " (before: " + decibels(before) + ")");
    release(*instance);
    return "volume automation: " + decibels(before) + ", " + decibels(muted) + ", " + decibels(after);
}

std::string checkNoAllocation(Host& host)
{
    auto instance = host.create(48000.0, 512);
    prepare(*instance, 48000.0, 512);
    // Notes of every pad on the default layout and random MIDI besides, for four seconds.
    juce::Random random(4501);
    auto midi = randomMidi(random, 48000 * 4, 2000);
    for (int note = kFirstChordPadNote; note <= kLastPadNote; ++note)
    {
        const auto held =
            noteHeld(note, (note - kFirstChordPadNote) * 4000, (note - kFirstChordPadNote) * 4000 + 30000);
        midi.insert(midi.end(), held.begin(), held.end());
    }
    // A burst of every kind of message in the first blocks, so that any list the plug-in grows to the
    // largest block it has seen has grown before anything is counted.
    juce::Random burstRandom(4502);
    // 2048 samples are the first four blocks of 512, which lie inside the ten that are left out of
    // the count.
    const auto burst = randomMidi(burstRandom, 2048, 600);
    midi.insert(midi.end(), burst.begin(), burst.end());
    // Host automation of every parameter, one parameter a block, in turn, to a quarter and three
    // quarters of its range: a format wrapper hands the changes to the plug-in on the audio thread.
    const auto parameters = instance->getParameters();
    const auto rendered = render(*instance, 48000 * 4, fixedBlocks(512), midi,
                                 [&](std::int64_t start)
                                 {
                                     if (parameters.isEmpty())
                                         return;
                                     // Each full pass over the parameters uses one value and the
                                     // next pass the other. With 100 parameters, blocks 0 to 99
                                     // set 0.25 and blocks 100 to 199 set 0.75, so a parameter's
                                     // second visit is a real change.
                                     const auto block = static_cast<int>(start / 512);
                                     const float value = (block / parameters.size()) % 2 == 0 ? 0.25f : 0.75f;
                                     parameters[block % parameters.size()]->setValueNotifyingHost(value);
                                 });
    // The first blocks may still settle buffers on either side; from the tenth on nothing may
    // allocate.
    long total = 0;
    int firstBlock = -1;
    for (std::size_t i = 10; i < rendered.allocationsPerBlock.size(); ++i)
    {
        total += rendered.allocationsPerBlock[i];
        // Keeps the first block that allocated, which helps to match the allocation to the notes
        // and automation active at that time.
        if (rendered.allocationsPerBlock[i] > 0 && firstBlock < 0)
            firstBlock = static_cast<int>(i);
    }
    require(total == 0, std::to_string(total) + " allocations on the audio thread, the first in block " +
                            std::to_string(firstBlock));
    release(*instance);
    // 192000 samples in blocks of 512 are 375 blocks, so 365 are counted.
    return std::to_string(rendered.allocationsPerBlock.size() - 10) + " blocks without allocation";
}

std::string checkOutputAndTail(Host& host)
{
    auto instance = host.create(48000.0, 512);
    prepare(*instance, 48000.0, 512);
    const double sampleRate = 48000.0;
    const double tail = instance->getTailLengthSeconds();
    // Two seconds of pads, then every note ends; the reverb and delay may ring for a while, but the
    // output must fall silent and stay silent.
    std::vector<TimedMidi> midi;
    for (int note : {kFirstChordPadNote, kFirstChordPadNote + 4, kFirstPhrasePadNote})
    {
        const auto held = noteHeld(note, 0, 96000);
        midi.insert(midi.end(), held.begin(), held.end());
    }
    const double allowance = 15.0;
    // Two seconds of notes, the tail the plug-in reports and 15 seconds on top. With a reported
    // tail of 3 seconds that is 20 seconds, or 960000 samples.
    const auto length = static_cast<std::int64_t>((2.0 + tail + allowance) * sampleRate);
    const auto rendered = render(*instance, length, fixedBlocks(512), midi);
    requireCleanOutput(rendered, "notes and their tail");
    const auto mono = rendered.mono();
    require(rmsOf(mono.data(), 96000) > 1.0e-3, "silent while the pads are held");
    // The first 100 ms window after the notes end from which everything stays silent.
    const std::size_t window = 4800;
    std::size_t silentFrom = mono.size();
    // Walks back from the end in steps of 4800 samples and stops at the first window that is not
    // silent. Going backwards finds where silence becomes permanent; a forward search could stop
    // at a gap between two echoes.
    for (std::size_t end = mono.size(); end >= 96000 + window; end -= window)
    {
        const auto faults = findSampleFaults(mono.data() + end - window, window);
        if (faults.peak >= kSilence)
            break;
        silentFrom = end - window;
    }
    // The windows are aligned to the end of the render, so the figure is accurate to about 100 ms.
    // A silentFrom of 144000 gives (144000 - 96000) / 48000 = 1.0 second.
    const double seconds = (static_cast<double>(silentFrom) - 96000.0) / sampleRate;
    // Asks for at least ten silent windows, a full second at the end. If the last window is still
    // audible, silentFrom stays at the full length and this fails.
    require(silentFrom + window * 10 <= mono.size(),
            "not silent " + std::to_string(static_cast<int>(tail + allowance)) +
                " s after the notes ended (reported tail " + std::to_string(tail) + " s)");
    release(*instance);
    std::ostringstream text;
    text.precision(2);
    text << std::fixed << "silent " << seconds << " s after the last note (reported tail " << tail << " s)";
    return text.str();
}

std::string checkBusLayouts(Host& host)
{
    auto instance = host.create(48000.0, 512);
    using Set = juce::AudioChannelSet;
    // A disabled input set means no input bus at all, and not a bus with zero channels, so the
    // layout has the same form as that of an instrument without audio input.
    const auto layoutWith = [](const Set& output, const Set& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (!input.isDisabled())
            layout.inputBuses.add(input);
        layout.outputBuses.add(output);
        return layout;
    };
    std::ostringstream accepted;
    std::vector<std::pair<std::string, juce::AudioProcessor::BusesLayout>> wanted{
        {"stereo", layoutWith(Set::stereo(), Set::disabled())}};
    std::vector<std::pair<std::string, juce::AudioProcessor::BusesLayout>> refused;
    if (host.plugin.formatName == "VST3")
    {
        // A VST3 host may ask for another output arrangement: mono carries the mix; anything else
        // than mono or stereo is refused, so the host keeps offering stereo.
        wanted.push_back({"mono", layoutWith(Set::mono(), Set::disabled())});
        refused.push_back({"5.1", layoutWith(Set::create5point1(), Set::disabled())});
    }
    else
    {
        // An LV2 bundle declares its ports once: exactly two outputs and no audio input.
        refused.push_back({"mono", layoutWith(Set::mono(), Set::disabled())});
        refused.push_back({"5.1", layoutWith(Set::create5point1(), Set::disabled())});
    }
    for (const auto& [name, layout] : refused)
    {
        // Starts from the answer that would fail, so the check cannot pass unless the call really
        // wrote a result. Only support is asked about here; the instance keeps its current layout.
        bool ok = true;
        onMessageThread([&] { ok = instance->checkBusesLayoutSupported(layout); });
        require(!ok, name + " is accepted");
        accepted << name << " refused; ";
    }
    for (const auto& [name, layout] : wanted)
    {
        bool ok = false;
        // The layout is changed while the instance is not prepared: each round prepares afterwards
        // and releases at its end, so the next change again meets a released instance.
        onMessageThread([&] { ok = instance->setBusesLayout(layout); });
        require(ok, name + " output is refused");
        prepare(*instance, 48000.0, 512);
        // Accepting the layout is not enough; the channel count has to follow it, since render()
        // takes its number of outputs from the instance.
        require(instance->getTotalNumOutputChannels() == layout.getMainOutputChannels(),
                name + ": the instance has " + std::to_string(instance->getTotalNumOutputChannels()) +
                    " outputs");
        const auto rendered =
            render(*instance, 24000, fixedBlocks(512), noteHeld(kFirstChordPadNote, 0, 20000));
        requireCleanOutput(rendered, name);
        require(rmsOf(rendered.left.data(), 20000) > 1.0e-3, name + ": chord pad 1 is silent");
        release(*instance);
        accepted << name << " accepted; ";
    }
    // Back to stereo, and still playing.
    onMessageThread([&] { instance->setBusesLayout(layoutWith(Set::stereo(), Set::disabled())); });
    require(instance->getTotalNumOutputChannels() == 2, "stereo could not be restored");
    return accepted.str();
}

// True only while checkEditor deletes the instance whose editor was opened. It is atomic so that
// it can be read from a thread other than the one doing the deletion.
std::atomic<bool> deletingEditorInstance{false};

std::string checkEditor(Host& host)
{
    // Tested before anything is created, so a missing display gives a clear message and not an
    // obscure window error.
    require(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty(),
            "no display: run under Xvfb (scripts/test starts one)");
    auto instance = host.create(48000.0, 512);
    prepare(*instance, 48000.0, 512);
    bool hasEditor = false;
    onMessageThread([&] { hasEditor = instance->hasEditor(); });
    require(hasEditor, "the plug-in says it has no editor");

    // Audio runs on its own thread the whole time the editor opens and closes.
    std::atomic<bool> stop{false};
    // Written by the audio thread without a lock, so these two may be read only after the join
    // below.
    SampleFaults faults;
    double level = 0.0;
    std::thread audio(
        [&]
        {
            std::int64_t rendered = 0;
            // The flag is looked at between renders of 24000 samples, so the thread finishes the
            // one in progress before it ends. Rendering is not paced to real time, which keeps
            // processBlock busy the whole time.
            while (!stop.load())
            {
                const auto block =
                    render(*instance, 24000, fixedBlocks(512), noteHeld(kFirstChordPadNote, 0, 20000));
                addSampleFaults(faults, block.faults);
                level = std::max(level, rmsOf(block.left.data(), 20000));
                rendered += 24000;
            }
        });
    std::string opened;
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        onMessageThread(
            [&]
            {
                // createEditorIfNeeded hands back an editor that is already open instead of making
                // a new one, so each round has to delete its editor before the next begins. The
                // caller owns the result.
                editor.reset(instance->createEditorIfNeeded());
                if (editor == nullptr)
                    return;
                editor->setOpaque(true);
                editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
                editor->setVisible(true);
            });
        require(editor != nullptr, "no editor was created");
        require(editor->getWidth() > 0 && editor->getHeight() > 0, "the editor has no size");
        opened = std::to_string(editor->getWidth()) + " x " + std::to_string(editor->getHeight());
        // Let the message thread show it and paint for a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        bool showing = false;
        onMessageThread([&] { showing = editor->isShowing() && editor->getPeer() != nullptr; });
        require(showing, "the editor window is not showing");
        // The editor is a component and has to be deleted on the message thread, and before the
        // instance it belongs to. The test after it confirms that the instance has let go of it.
        onMessageThread([&] { editor.reset(); });
        require(instance->getActiveEditor() == nullptr,
                "the instance still has an active editor after it was closed");
    }
    // Has to be set before the join, or the audio loop would not end. The release comes after the
    // join, so no block is being processed while the resources are freed.
    stop = true;
    audio.join();
    require(faults.nonFinite == 0 && faults.subnormal == 0 && faults.peak <= kOutputCeiling,
            "audio while the editor opened: " + faultText(faults));
    require(level > 1.0e-3, "silent while the editor opened and closed");
    release(*instance);
    deletingEditorInstance = true;
    instance.reset();
    deletingEditorInstance = false;
    return "opened and closed 3 times (" + opened + ") while audio ran";
}

std::string checkPitch(Host& host)
{
    auto instance = host.create(48000.0, 512);
    prepare(*instance, 48000.0, 512);
    const auto rendered =
        render(*instance, 48000 * 2, fixedBlocks(512), noteHeld(kFirstChordPadNote, 0, 48000 * 2));
    requireCleanOutput(rendered, "chord pad 1");
    // Leaves out the first half second, so the attack does not blur the pitches, and keeps 72000
    // samples of held chord for the analysis.
    const auto sound = rendered.monoBetween(48000.0, 0.5, 2.0);
    const auto profile = pitchClassProfile(sound, 48000.0);
    const auto expected = firstChordPadPitchClasses();
    std::string why;
    require(rmsOf(sound.data(), sound.size()) > 1.0e-3, "chord pad 1 is silent");
    // Evaluated on its own line because it fills in `why`. Inside the call to require, the message
    // could be put together before the text was written, as the order of arguments is unspecified.
    const bool sounds = pitchClassesSound(profile, expected, why);
    require(sounds, "chord pad 1: " + why);
    std::string heard;
    // Lists as many of the strongest pitch classes as the chord has notes, so the heard and wanted
    // lists in the detail text can be compared directly.
    for (const int pitchClass : strongestPitchClasses(profile, expected.size()))
        heard += std::string(heard.empty() ? "" : " ") + pitchClassName(pitchClass);
    release(*instance);
    std::string wanted;
    for (const int pitchClass : expected)
        wanted += std::string(wanted.empty() ? "" : " ") + pitchClassName(pitchClass);
    return "chord pad 1 sounds " + heard + " (its chord: " + wanted + ")";
}

// The single list behind both the names offered and the checks run, in running order. A check
// added here can be selected by name without further changes. The "description" entry must keep
// its name, as runPluginChecks treats it specially.
const std::vector<std::pair<std::string, Check>>& checks()
{
    static const std::vector<std::pair<std::string, Check>> all{
        {"description", checkDescription},
        {"instances", checkInstances},
        {"rates-and-blocks", checkSampleRatesAndBlockSizes},
        {"random-midi-and-large-blocks", checkRandomMidiAndLargeBlocks},
        {"pitch", checkPitch},
        {"state", checkState},
        {"parameters", checkParameters},
        {"no-allocation", checkNoAllocation},
        {"output-and-tail", checkOutputAndTail},
        {"bus-layouts", checkBusLayouts},
        {"editor", checkEditor},
    };
    return all;
}

} // namespace

bool deletingInstanceThatShowedEditor()
{
    return deletingEditorInstance.load();
}

// Needs neither a Host nor a message loop, so the names can be listed without loading a plug-in.
std::vector<std::string> pluginCheckNames()
{
    std::vector<std::string> names;
    for (const auto& [name, check] : checks())
        names.push_back(name);
    return names;
}

// An empty `only` selects all checks; otherwise the listed ones run in the order of checks(), not
// in the order given. A name that matches no check adds no result. A Failure ends just its own
// check and the run goes on, whereas a hang ends the process in giveUp without returning results.
std::vector<CheckResult> runPluginChecks(const PluginUnderTest& plugin, const std::vector<std::string>& only,
                                         const std::function<void(const CheckResult&)>& onResult)
{
    std::vector<CheckResult> results;
    Host host(plugin);
    for (const auto& [name, check] : checks())
    {
        if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end())
            continue;
        CheckResult result;
        result.name = name;
        const auto started = std::chrono::steady_clock::now();
        try
        {
            // The description check is let through because it reports the missing plug-in itself,
            // with its path. The others would try to create an instance from an empty description.
            if (name != "description" && !host.found())
                throw Failure{"the plug-in was not found"};
            result.detail = check(host);
            // Reached only when the check returned normally. After a Failure the detail holds the
            // reason instead.
            result.passed = true;
        }
        catch (const Failure& failure)
        {
            result.detail = failure.text;
        }
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Called after each check and before the next one starts, so progress can be shown during
        // a long run and is already out if a later check hangs.
        if (onResult)
            onResult(result);
        results.push_back(result);
    }
    return results;
}

} // namespace zavrin::validate
