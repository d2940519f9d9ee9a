#pragma once

// The multisampled instruments (voice 2's sampled menu entries and the sampled percussion sounds),
// described by constant tables, and the bank that holds their decoded recordings as 16-bit PCM.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zavrin
{

// One recording of an instrument.
struct SampleZone
{
    float rootNote;         // MIDI note of the recorded pitch with its measured tuning; 0 for takes
    const char* sampleName; // embedded resource name without its "_flac" / "_wav" suffix
    float lengthSeconds;
    float gain;                 // level correction of the recording, installed as the slot gain
    std::int32_t velocityLayer; // 0 = softest
};

struct SampleInstrument
{
    const char* token; // stable identifier kept in presets
    const char* displayName;
    bool pitched; // false: the zones are alternative takes of one unpitched sound
    const SampleZone* zones;
    std::int32_t zoneCount;
    float longestZoneSeconds;
    float highpassHz; // 2-pole high-pass over the recordings; 0 = none
    float notchHz;    // notch applied by the percussion one-shot; 0 = none
    float notchQ;
    std::int32_t velocityLayerCount;
    const float* layerLevelsDb; // dB of each layer below the loudest (last 0); null without a table
};

// The instrument tables. Voice 1 has no sampled instruments.
std::span<const SampleInstrument> voice1SampleInstruments() noexcept;
std::span<const SampleInstrument> voice2SampleInstruments() noexcept;
std::span<const SampleInstrument> percussionSampleInstruments() noexcept;

// The zone that plays `note` in velocity layer `layer` (negative: any layer; a layer the
// instrument lacks falls back to any layer): the one whose root is nearest, the earlier zone of
// the table on a tie. An unpitched instrument always gives its first take with no offset.
// `semitoneOffset` receives note - root of that zone (0 when none). -1 when there are no zones.
// Runs on the audio thread: a scan without allocation.
int nearestZoneForNote(const SampleInstrument& instrument, float note, int layer,
                       float& semitoneOffset) noexcept;
int nearestZoneForNote(const SampleInstrument& instrument, float note, float& semitoneOffset) noexcept;

// The end of the attack transient: the first sample after the peak where a peak follower with a
// 5 ms fall has dropped about 3 dB below the peak, at most count / 4. 0 for silence or no samples.
int transientEndSamples(const float* samples, int count, float sampleRate) noexcept;

// One decoded recording as a bank plays it. Immutable once made, so several banks (the engines of
// several processors in one process) can hold the same one; it goes when the last holder does.
struct SampleRecording
{
    std::span<const std::int16_t> pcm; // the samples, in memory that `storage` keeps alive
    std::shared_ptr<const void> storage;
    float assetSampleRate = 0.0f;
    float gain = 1.0f; // applied to pcm / 32767
    std::int32_t transientEndSamples = 0;
};

// Reads one byte of every 4 KiB of the recording's samples and returns their sum (so the reads are
// kept). Samples in a mapped file are only mapped into the process on their first read, one fault
// for each stretch of pages; run off the audio thread before a voice can play the recording, this
// takes those faults here and leaves the voice none.
std::uint32_t touchRecordingPages(const SampleRecording& recording) noexcept;

// Makes a recording from one decoded mono recording: optional high-pass (the peak of the filtered
// copy above 1.0 moves into the gain), 16-bit conversion and transient detection. Null for no
// samples or a failed allocation.
std::shared_ptr<const SampleRecording> makeSampleRecording(const float* samples, int count, float assetSampleRate,
                                                           float gain, float highpassHz);

// One block of memory for the 16-bit samples of many recordings decoded together. Installing every
// recording writes hundreds of megabytes; cut from one block, their pages can be large ones, which
// spares the system most of the work of handing out fresh memory page by page. The block goes when
// the last recording cut from it does.
class SampleStorageBlock
{
public:
    // Room for `samples` 16-bit samples (a little more for alignment); null when it cannot be had.
    static std::shared_ptr<SampleStorageBlock> make(std::size_t samples);
    ~SampleStorageBlock();
    SampleStorageBlock(const SampleStorageBlock&) = delete;
    SampleStorageBlock& operator=(const SampleStorageBlock&) = delete;

    // Room for `count` samples, not initialised, or null when the block has not that much left.
    // Safe to call from several threads at once.
    std::int16_t* take(std::size_t count) noexcept;

    // The samples to ask make() for so that pieces of these lengths all fit.
    static std::size_t roomFor(std::size_t count) noexcept;

private:
    SampleStorageBlock() = default;

    void* memory = nullptr;
    std::size_t bytes = 0;
    bool mapped = false;
    std::int16_t* start = nullptr;
    std::size_t capacity = 0;       // samples
    std::atomic<std::size_t> used{0}; // samples
};

// Makes a recording out of the integer samples of a recording of 1 to 24 bits as a decoder hands
// them out, piece by piece, straight into 16-bit storage the caller provides. The result equals,
// bit for bit, makeSampleRecording of the same samples as floats (value / 2^(bits - 1)), which is
// how a general-purpose decoder hands out such a recording. Without a high-pass each piece is
// converted as it arrives and the transient end is followed along, so the recording is never held
// as floats; with one, the samples wait for the filtered peak in the 16-bit storage (up to 16 bits)
// or in a float scratch buffer kept for the next recording (deeper ones).
class SampleRecordingWriter
{
public:
    // Starts a recording of `count` samples whose 16-bit samples go to `pcm` (count of them).
    // False, writing nothing, for a count or bit depth outside the range or when the scratch buffer
    // cannot be had.
    bool start(int count, int bits, float assetSampleRate, float gain, float highpassHz, std::int16_t* pcm) noexcept;
    // The next `n` samples. False (and nothing written) when they would run past the count.
    bool write(const std::int32_t* samples, int n) noexcept;
    int written() const noexcept { return position; }
    // Completes a recording whose every sample arrived: filters and converts it when it has a
    // high-pass, then settles its transient end. Fills everything of `out` but its storage. False
    // when samples are missing.
    bool finish(SampleRecording& out) noexcept;

private:
    void follow(float magnitude, int index) noexcept;
    int followedTransientEnd() const noexcept;

    std::vector<float> scratch;
    std::int16_t* pcm = nullptr;
    int count = 0;
    int position = 0;
    int shift = 0;
    float rate = 0.0f;
    float gain = 1.0f;
    float highpassHz = 0.0f;
    bool convertAsWritten = false;
    bool sixteenBitsOrFewer = false;
    // The transient search of transientEndSamples, run along: the first loudest sample so far and
    // the fall from it.
    float fall = 0.0f;
    float peak = 0.0f;
    float threshold = 0.0f;
    float envelope = 0.0f;
    bool searching = false;
    int fallenAt = 0;
};

// The decoded recordings of several instruments, one slot per zone. Sized and filled on the thread
// that prepares the processor; the audio thread only reads it, and every read accepts any slot
// number (out of range reads as an empty slot).
struct SampleBank
{
    // max(0, slotCount) slots; the slots that remain keep their recordings, new ones are empty.
    void resizePreservingContent(int slotCount);

    // Makes a recording (see makeSampleRecording) and installs it. False, with the slot unchanged,
    // for a bad slot, no samples or a failed allocation.
    bool installSample(int slot, const float* samples, int count, float assetSampleRate, float gain,
                       float highpassHz);
    // Installs a recording that may be shared with other banks. False, with the slot unchanged,
    // for a bad slot or no recording.
    bool installRecording(int slot, std::shared_ptr<const SampleRecording> recording) noexcept;

    int slotCount() const noexcept { return static_cast<int>(slots.size()); }
    const std::int16_t* data(int slot) const noexcept;
    int lengthSamples(int slot) const noexcept;
    float assetSampleRate(int slot) const noexcept;
    float gain(int slot) const noexcept;
    int transientEndSamples(int slot) const noexcept;
    // The recording a slot holds, null when empty.
    const std::shared_ptr<const SampleRecording>& recording(int slot) const noexcept;

private:
    const SampleRecording* find(int slot) const noexcept;

    std::vector<std::shared_ptr<const SampleRecording>> slots;
};

} // namespace zavrin
