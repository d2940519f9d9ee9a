/*
 * Turns a render plan into a finished mono recording by playing one note through FluidSynth, or by
 * synthesising noise, and then shaping, trimming, levelling and measuring it. The constructor
 * loads the soundfont once into a loader synthesiser, and each played note borrows it in a
 * short-lived synthesiser of its own. A render passes the raw note through the treatment, the fade
 * and 16-bit rounding before judging its pitch. A wrong octave or a detuned note changes the key
 * or bend and starts again from a new raw note. A failed setup stays in the error member and makes
 * each later render fail at once.
 */
#include "tools/resgen/SampleRenderer.h"

#include "tools/resgen/AudioFiles.h"
#include "tools/resgen/Dsp.h"
#include "tools/resgen/Tuning.h"

#include "tools/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace zavrin::resgen
{

namespace
{

constexpr size_t kBlock = 64;
// Lower than kPitchToleranceSemitones, so a note 0.47 semitones off is bent back although it would
// pass.
constexpr double kRetuneSemitones = 0.45;
// Attempts count from 0 and may retry while below this, so a recording is rendered at most 17
// times.
constexpr int kMaxAttempts = 16;
constexpr double kReleaseDepthDb = -80.0;

// The argument must not be negative: unlike the recipes' helper of the same name, this one does
// not clamp before converting to an unsigned count.
size_t secondsToSamples(double seconds)
{
    return static_cast<size_t>(std::llround(seconds * kSampleRate));
}

void applyWowAndSaturation(std::vector<float>& samples, uint32_t seed)
{
    // A slow wow of a few cents through a modulated delay, with a little flutter on top.
    XorShift32 random(seed);
    // nextBipolar() + 1 lies in [0, 2), so each phase covers a full turn. The order of the two
    // draws is part of the result for a given seed.
    const double wowPhase = (random.nextBipolar() + 1.0) * kPi;
    const double flutterPhase = (random.nextBipolar() + 1.0) * kPi;
    // The delay line reads samples behind the one being written, so it needs an untouched copy.
    const std::vector<float> dry = samples;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = static_cast<double>(i) / kSampleRate;
        // In samples: the delay swings between 14 and 66, about 0.3 to 1.4 ms, so it never reaches
        // ahead of the current sample. Its steepest slope bends the pitch by about 3 cents for the
        // wow and as much again for the flutter.
        const double delay = 40.0 + 24.0 * std::sin(2.0 * kPi * 0.55 * t + wowPhase) +
                             2.0 * std::sin(2.0 * kPi * 6.3 * t + flutterPhase);
        const double position = static_cast<double>(i) - delay;
        if (position < 0.0)
        {
            samples[i] = 0.0f;
            continue;
        }
        const auto index = static_cast<size_t>(position);
        const double fraction = position - static_cast<double>(index);
        const double next = index + 1 < dry.size() ? dry[index + 1] : 0.0;
        samples[i] = static_cast<float>(dry[index] * (1.0 - fraction) + next * fraction);
    }
    const double peak = peakAbsolute(samples);
    if (peak <= 0.0)
        return;
    // Dividing by tanh(drive) maps the peak onto itself while quieter parts rise: a sample at half
    // the peak comes out at about 0.76 of it. Quiet tails gain about 5.6 dB, which is why
    // rendering must continue well below the final end level.
    const double drive = 1.8;
    for (auto& sample : samples)
        sample = static_cast<float>(std::tanh(drive * sample / peak) / std::tanh(drive) * peak);
}

// Multiplies by a falling exponential that reaches 1/e (about -8.7 dB) after the time constant,
// which must be above zero. The first sample keeps its level.
void applyDecay(std::vector<float>& samples, double timeConstantSeconds)
{
    const double factor = std::exp(-1.0 / (timeConstantSeconds * kSampleRate));
    double gain = 1.0;
    for (auto& sample : samples)
    {
        sample = static_cast<float>(sample * gain);
        gain *= factor;
    }
}

// Works on the synthesiser's own level, before any normalising, so the Wurlitzer drive depends on
// how loud the patch plays. The low-pass comes last and so also softens the overtones that
// saturation or ring modulation added.
void applyTreatment(const RenderPlan& plan, std::vector<float>& samples)
{
    switch (plan.treatment)
    {
    case Treatment::TapedPiano:
        applyWowAndSaturation(samples, plan.seed);
        break;
    case Treatment::MutedGrand:
        // The time constant halves every 24 keys: 5 s at key 24, 2.5 s at 48, 1.25 s at 72. It
        // follows the played key, so a retry on another key also changes the decay.
        applyDecay(samples, 5.0 * std::pow(0.5, (plan.key - 24) / 24.0));
        break;
    case Treatment::Pianet:
        applyDecay(samples, 8.0 * std::pow(0.5, (plan.key - 30) / 24.0));
        break;
    case Treatment::Wurlitzer:
    {
        // The harder the key is struck, the harder the pickup drives the amplifier.
        const double velocity = plan.velocity / 127.0;
        // Gives about 4.7 at velocity 55 and 12.2 at 115. Dividing by the drive afterwards leaves
        // quiet samples at their level and holds loud ones below 1 / drive.
        const double drive = (0.6 + 3.0 * velocity * velocity) / 0.25;
        for (auto& sample : samples)
            sample = static_cast<float>(std::tanh(drive * sample) / drive);
        break;
    }
    case Treatment::PreparedPiano:
    {
        applyDecay(samples, 0.18);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double t = static_cast<double>(i) / kSampleRate;
            // The factor runs from -0.2 to 1. The constant 0.4 keeps some of the string's own
            // pitch beside the sidebands at ringHz above and below each partial.
            samples[i] = static_cast<float>(samples[i] * (0.4 + 0.6 * std::sin(2.0 * kPi * plan.ringHz * t)));
        }
        break;
    }
    case Treatment::None:
    case Treatment::BrownNoise:
        break;
    }
    if (plan.lowpassHz > 0.0)
        lowpassInPlace(samples, plan.lowpassHz, kSampleRate);
}

std::vector<float> brownNoise(const RenderPlan& plan)
{
    XorShift32 random(plan.seed);
    // The extra 50 ms leaves enough sound after the lead-in is trimmed.
    std::vector<float> samples(plan.lengthSamples + secondsToSamples(0.05));
    double integrated = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // The factor 0.997 leaks the sum away over some 330 samples, so the random walk cannot
        // drift without bound.
        integrated = integrated * 0.997 + 0.06 * random.nextBipolar();
        const double t = static_cast<double>(i) / kSampleRate;
        // A linear rise over 3 ms, then a decay with a 70 ms time constant.
        const double envelope = std::min(1.0, t / 0.003) * std::exp(-t / 0.07);
        samples[i] = static_cast<float>(integrated * envelope);
    }
    highpassInPlace(samples, 30.0, kSampleRate);
    return samples;
}

// End of the last 10 ms window at or above the threshold, searching from start on.
size_t naturalEnd(const std::vector<float>& samples, size_t start, double threshold)
{
    // Windows follow one another without overlap, and the last may be shorter. When none reaches
    // the threshold the result is start itself, which the caller must allow for.
    const size_t window = secondsToSamples(0.01);
    size_t end = start;
    for (size_t position = start; position < samples.size(); position += window)
        if (rms(samples, position, window) >= threshold)
            end = std::min(samples.size(), position + window);
    return end;
}

// A sound still ringing at its end dies away over its last releaseLength samples, exponentially,
// the way a damper stops a string; then the last millisecond eases to silence, so that the
// recording ends at zero.
void dieAway(std::vector<float>& samples, size_t releaseLength)
{
    if (endLevelDb(samples, kSampleRate) > kEndLevelDb)
    {
        // Falls by kReleaseDepthDb, a good way past the end level, so that even the last few
        // milliseconds of a short release are below it.
        releaseLength = std::min(releaseLength, samples.size() / 3);
        const size_t first = samples.size() - releaseLength;
        const double rate =
            std::log(std::pow(10.0, kReleaseDepthDb / 20.0)) / static_cast<double>(releaseLength);
        // Using i + 1 makes the last sample reach the full -80 dB; halfway through the release the
        // fade stands at -40 dB.
        for (size_t i = 0; i < releaseLength; ++i)
            samples[first + i] =
                static_cast<float>(samples[first + i] * std::exp(rate * static_cast<double>(i + 1)));
    }
    const size_t ease = std::min(samples.size() / 8, secondsToSamples(0.001));
    for (size_t i = 0; i < ease; ++i)
    {
        // x reaches exactly 1 on the last sample, where the raised cosine is zero.
        const double x = static_cast<double>(i + 1) / static_cast<double>(ease);
        samples[samples.size() - ease + i] *= static_cast<float>(0.5 * (1.0 + std::cos(kPi * x)));
    }
}

} // namespace

// Rounds to 0.1 ms, the unit longestSampleCount() works in: 4839 samples are 0.1008125 s and give
// 0.1008.
double lengthSecondsOf(size_t sampleCount)
{
    return std::round(static_cast<double>(sampleCount) / kSampleRate * 10000.0) / 10000.0;
}

void SampleRenderer::initialiseLibrary()
{
    // A null handler discards these levels; errors and panics are still reported.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr)
        return;
    // Creating and deleting a synthesiser runs the library's first-use setup within this call.
    if (fluid_synth_t* synth = new_fluid_synth(settings))
        delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

SampleRenderer::SampleRenderer(const std::string& soundfontPath)
{
    settings = new_fluid_settings();
    if (settings == nullptr)
    {
        error = "cannot create synthesiser settings";
        return;
    }
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    // Reverb and chorus would add a tail and modulation of their own to each note, upsetting the
    // end detection and the pitch measurement.
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.polyphony", 64);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    loader = new_fluid_synth(settings);
    if (loader == nullptr)
    {
        error = "cannot create a synthesiser";
        return;
    }
    const int id = fluid_synth_sfload(loader, soundfontPath.c_str(), 0);
    // The loader keeps ownership of the soundfont, so it must outlive each synthesiser that
    // borrows it.
    soundfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(loader, id);
    if (soundfont == nullptr)
        error = "cannot load the soundfont " + soundfontPath;
}

SampleRenderer::~SampleRenderer()
{
    // The synthesiser goes before the settings it was created from.
    if (loader != nullptr)
        delete_fluid_synth(loader);
    if (settings != nullptr)
        delete_fluid_settings(settings);
}

// Plays the note in a new synthesiser, so no voice, bend or controller carries over from an
// earlier one. On failure the reason is left in the error member, which render() moves into the
// recording.
bool SampleRenderer::renderRaw(const RenderPlan& plan, std::vector<float>& mono)
{
    if (plan.treatment == Treatment::BrownNoise)
    {
        mono = brownNoise(plan);
        return true;
    }
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (synth == nullptr)
    {
        error = "cannot create a synthesiser";
        return false;
    }
    const int soundfontId = fluid_synth_add_sfont(synth, soundfont);
    bool ok = soundfontId != FLUID_FAILED &&
              fluid_synth_program_select(synth, 0, soundfontId, plan.bank, plan.program) == FLUID_OK;
    if (!ok)
        error = plan.sampleName + ": the soundfont has no patch " + std::to_string(plan.bank) + ":" +
                std::to_string(plan.program);
    if (ok)
    {
        // A bend range of an octave, so that a key can be played from a neighbour.
        fluid_synth_pitch_wheel_sens(synth, 0, 12);
        // The wheel is centred on 8192 and an octave is 8192 steps: +100 cents gives 8874, and
        // +1200 is clamped to 16383, the highest 14-bit value. It is set before the note starts,
        // so the attack does not glide.
        fluid_synth_pitch_bend(synth, 0, std::clamp(8192 + plan.bendCents * 8192 / 1200, 0, 16383));
        // Octave corrections in render() can move the key outside the MIDI range, which ends here
        // as a failure.
        ok = plan.key >= 0 && plan.key <= 127 &&
             fluid_synth_noteon(synth, 0, plan.key, plan.velocity) == FLUID_OK;
        if (!ok)
            error = plan.sampleName + ": cannot play key " + std::to_string(plan.key);
    }
    if (ok)
    {
        // Room for the lead-in that is trimmed later, in whole blocks of the synthesiser.
        const size_t total = (plan.lengthSamples + secondsToSamples(0.25) + kBlock - 1) / kBlock * kBlock;
        mono.assign(total, 0.0f);
        float left[kBlock];
        float right[kBlock];
        bool released = false;
        // Stops once the sound has died away: the last 20 ms far below the peak so far.
        const double stopRatio = std::pow(10.0, kStopLevelDb / 20.0);
        // 960 samples in blocks of 64 give 15 blocks. Their energies sit in a ring, so the sum is
        // updated by adding the new block and taking off the one it replaces.
        const size_t recentBlocks = secondsToSamples(0.02) / kBlock;
        std::vector<double> recent(recentBlocks, 0.0);
        double recentSum = 0.0;
        double peak = 0.0;
        for (size_t position = 0, block = 0; position < total; position += kBlock, ++block)
        {
            // Hold time counts from the note-on, lead-in included, and the release falls on the
            // first block boundary at or after it.
            if (!released && position >= plan.holdSamples)
            {
                fluid_synth_noteoff(synth, 0, plan.key);
                released = true;
            }
            // The rest of the buffer is already zero, so it can stay at full length.
            if (released && fluid_synth_get_active_voice_count(synth) == 0)
                break;
            fluid_synth_write_float(synth, static_cast<int>(kBlock), left, 0, 1, right, 0, 1);
            double squares = 0.0;
            for (size_t i = 0; i < kBlock; ++i)
            {
                const float value = 0.5f * (left[i] + right[i]);
                mono[position + i] = value;
                peak = std::max(peak, static_cast<double>(std::fabs(value)));
                squares += static_cast<double>(value) * value;
            }
            recentSum += squares - recent[block % recentBlocks];
            recent[block % recentBlocks] = squares;
            // Rounding in the running sum can leave it slightly negative, hence the clamp before
            // the root.
            const double recentRms =
                std::sqrt(std::max(0.0, recentSum) / static_cast<double>(recentBlocks * kBlock));
            // Waits until the ring is full and something has sounded, so a silent lead-in does not
            // end the note.
            if (block >= recentBlocks && peak > 1e-5 && recentRms < peak * stopRatio)
            {
                mono.resize(position + kBlock);
                break;
            }
        }
    }
    // The borrowed soundfont must be detached first, because deleting a synthesiser also frees the
    // soundfonts still in it.
    if (soundfontId != FLUID_FAILED)
        fluid_synth_remove_sfont(synth, soundfont);
    delete_fluid_synth(synth);
    return ok;
}

bool SampleRenderer::render(const RenderPlan& firstPlan, Recording& recording)
{
    if (!error.empty())
    {
        recording.error = error;
        return false;
    }
    RenderPlan plan = firstPlan;
    std::vector<int> tried;
    int neighbour = 0;
    // The loop ends only through a return; both retries require attempt to be below kMaxAttempts,
    // so the last one must pass or fail.
    for (int attempt = 0;; ++attempt)
    {
        std::vector<float> raw;
        if (!renderRaw(plan, raw))
        {
            recording.error = error;
            // Cleared so that one failed note does not block the next; only a constructor error
            // stays.
            error.clear();
            return false;
        }
        applyTreatment(plan, raw);
        const double peak = peakAbsolute(raw);
        // Written as a negation so that a peak that is not a number is rejected too.
        if (!(peak > 1e-5))
        {
            recording.error = plan.sampleName + ": the patch stayed silent";
            return false;
        }

        // Trim the lead-in, keeping a millisecond before the sound starts.
        const double onsetThreshold = peak * std::pow(10.0, -50.0 / 20.0);
        size_t onset = 0;
        while (onset < raw.size() && std::fabs(raw[onset]) < onsetThreshold)
            ++onset;
        onset = onset > 48 ? onset - 48 : 0;

        // The sound ends where it has died away, or at the cap; the longest recording keeps its
        // exact length, with silence after a sound that died away sooner.
        const size_t natural = naturalEnd(raw, onset, peak * std::pow(10.0, kEndLevelDb / 20.0));
        // Keeps at least one sample even when no window reached the end level. The cap may lie
        // past the raw data, so the copy below checks both limits.
        const size_t end = std::min(onset + plan.lengthSamples, std::max(natural, onset + 1));
        std::vector<float> samples(plan.exactLength ? plan.lengthSamples : end - onset, 0.0f);
        for (size_t i = onset; i < end && i < raw.size(); ++i)
            samples[i - onset] = raw[i];
        // Taken after the treatment but before the fade and normalising, so it still reflects how
        // strongly the patch played.
        recording.rawLevel = noteLoudness(samples, kSampleRate);
        dieAway(samples, std::max<size_t>(plan.releaseSamples, secondsToSamples(0.01)));
        if (samples.size() < kMinimumSamples)
            samples.resize(kMinimumSamples, 0.0f);

        // The peak is measured after the fade, which may have lowered it, so the stored peak comes
        // out as intended.
        const double gain = kStoredPeak / peakAbsolute(samples);
        for (auto& sample : samples)
            sample = static_cast<float>(sample * gain);
        const auto pcm = toPcm16(samples);
        // Reading the rounded values back makes the following measurements describe the stored
        // 16-bit sound.
        for (size_t i = 0; i < pcm.size(); ++i)
            samples[i] = static_cast<float>(pcm[i] / 32767.0);
        recording.level = noteLoudness(samples, kSampleRate);
        recording.loudnessLufs = loudness::maxMomentaryLufs(samples, kSampleRate);
        recording.endLevelDb = endLevelDb(samples, kSampleRate);
        recording.transposition = plan.key - firstPlan.key;
        recording.bendCents = plan.bendCents;

        const bool periodic = plan.pitch == PitchKind::Harmonic || plan.pitch == PitchKind::Vibrato;
        if (plan.checkPitch && periodic)
        {
            const double expected = frequencyForMidiNote(plan.catalogueKey);
            const bool held = plan.pitch == PitchKind::Vibrato;
            const double hz =
                measurePitchHz(samples, 0, expected, kSampleRate, held ? 3.0 : 1.0, held ? 61 : 9);
            if (hz <= 0.0)
            {
                recording.error = plan.sampleName + ": no steady pitch found";
                return false;
            }
            const double deviation = midiNoteForFrequency(hz) - plan.catalogueKey;
            // Splits the error into whole octaves and a remainder: 12.3 semitones become 1 octave
            // and 0.3, and -11.6 become -1 and 0.4.
            const double octaves = std::round(deviation / 12.0);
            const double detune = deviation - 12.0 * octaves;
            if (attempt < kMaxAttempts && octaves != 0.0)
            {
                // The patch sounds whole octaves away from its key: play it transposed. When that
                // key was tried already, the soundfont maps a wrong sample to a few keys only: play
                // the nearest neighbouring key that is right, bent to this one.
                tried.push_back(plan.key);
                plan.key -= static_cast<int>(octaves) * 12;
                if (std::find(tried.begin(), tried.end(), plan.key) != tried.end())
                {
                    if (neighbour >= 10)
                    {
                        recording.error = plan.sampleName + ": no key near it sounds in its octave";
                        return false;
                    }
                    // Successive neighbours are +1, -1, +2, -2 and so on to -5, ten in all.
                    const int offset = (neighbour / 2 + 1) * (neighbour % 2 == 0 ? 1 : -1);
                    ++neighbour;
                    plan.key = firstPlan.key + offset;
                    // Starts from the first plan's bend, dropping any earlier retuning: a key 2
                    // semitones higher is bent 200 cents down.
                    plan.bendCents = firstPlan.bendCents - 100 * offset;
                }
                continue;
            }
            if (attempt < kMaxAttempts && std::fabs(detune) > kRetuneSemitones && std::fabs(detune) < 1.5)
            {
                // A note 0.6 semitones sharp lowers the bend by 60 cents. A detune of 1.5 or more
                // is not bent and fails the check below.
                plan.bendCents -= static_cast<int>(std::lround(detune * 100.0));
                continue; // a detuned patch: bend it back to its key
            }
            if (std::fabs(deviation) > kPitchToleranceSemitones)
            {
                recording.error =
                    plan.sampleName + ": sounds " + std::to_string(deviation) + " semitones from its key";
                return false;
            }
            const RootMeasurement root = measureRoot(samples, plan.pitch, plan.catalogueKey, hz);
            recording.rootNote = root.note;
            recording.rootMeasured = root.measured;
        }
        else if (plan.checkPitch)
        {
            // Bars and tubes: no period search (their partials fool it), only the strike tone.
            const RootMeasurement root = measureRoot(samples, plan.pitch, plan.catalogueKey, 0.0);
            recording.rootNote = root.note;
            recording.rootMeasured = root.measured;
        }
        else
            recording.rootNote = plan.catalogueKey >= 0 ? plan.catalogueKey : 0.0;

        // The encoder reads pcm, so the samples can be moved out first. They remain in the
        // recording even when encoding fails.
        recording.samples = std::move(samples);
        return encodeFlac(pcm, kSampleRate, recording.flac, recording.error);
    }
}

} // namespace zavrin::resgen
