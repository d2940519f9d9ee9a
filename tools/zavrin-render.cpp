// Renders a scripted performance through the whole sound engine (sequencer, voices, effects,
// limiter) to a stereo WAV file of 32-bit floats, offline: no display, no audio device.
//
//     zavrin-render tools/scripts/demo.txt demo.wav
//
// The script is plain text, one command per line; '#' starts a comment, blank lines are skipped.
// Settings apply before the first sample, in file order:
//
//     rate 48000                 sample rate in Hz (8000..384000; default 48000)
//     block 512                  block size in samples (1..8192; default 512)
//     length 16                  seconds to render (default: the last event plus 4 s)
//     tempo 100                  the same as "param globalTempo 100"
//     polyphony 5                chord size, 4..6 (default 4)
//     param NAME VALUE           a parameter by its serialized name (see "--params"), set at once;
//                                the value must lie in the parameter's range; on/off for switches
//     voice1 SOURCE              voice 1's source by token or library index (render-notes --list)
//     voice2 SOURCE              voice 2's source likewise
//     matrix SOURCE DEST AMOUNT  a modulation cell: source velocity, aftertouch, joystick1x,
//                                joystick1y, lfo or lfo2; destination the serialized name of the
//                                modulated parameter; amount -1..1
//     ratchet 1|2|3              the phrase ratchets: off, duplets, triplets
//
// Timed commands, "at SECONDS ...", in any order (equal times keep their file order):
//
//     at T chord PAD [VELOCITY]  presses chord pad 1..16 (velocity 0..127, default 100)
//     at T release PAD           releases the last press of that chord pad
//     at T phrase PAD            presses phrase pad 1..16
//     at T phrase-release [PAD]  releases that phrase pad, or without a pad every phrase pad
//     at T param NAME VALUE      moves a parameter (gliding where the parameter glides)
//     at T ratchet 1|2|3         switches the ratchets
//
// Pad events land at their exact sample inside the block, at most 16 per block. Parameter and
// ratchet changes take effect at the first block boundary at or after their time.

#include "engine/core/ModMatrix.h"
#include "engine/core/ParamRegistry.h"
#include "engine/engine/Engine.h"
#include "engine/engine/OutputLimiter.h"
#include "engine/voices/LibraryTokens.h"
#include "engine/voices/VoiceLibraries.h"
#include "tools/FloatWavFile.h"

#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
#include "app/assets/EngineAudioInstall.h"
#endif

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zavrin;

namespace
{

// Splits timed commands into two groups. Chord, release, phrase and phraseRelease become events in
// a block's schedule and count towards its limit, while param and ratchet are set directly on the
// engine and take no slot there.
enum class TimedKind
{
    chord,
    release,
    phrase,
    phraseRelease,
    param,
    ratchet,
};

// One record serves every kind of timed command, so the meaning of its fields depends on `kind`:
// `value` is the velocity of a chord press, the new value of a parameter or the ratchet number,
// and `param` matters only for TimedKind::param.
struct TimedCommand
{
    double seconds = 0.0;
    // The commands are sorted by time after reading, so each keeps its own script line for errors
    // that are found later, such as a release without a press or too many events in one block.
    int line = 0;
    TimedKind kind = TimedKind::chord;
    int pad = -1; // 0-based; -1 for "every phrase pad"
    float value = 0.0f;
    ParamID param = ParamID::globalTempo;
};

struct MatrixCell
{
    ModSource source;
    ModDest dest;
    float amount;
};

// Holds the whole script before any engine exists, so a faulty line stops the run before anything
// is rendered. A repeated rate, block, length, polyphony or ratchet overwrites the earlier one;
// params and matrix cells are appended instead and applied in file order.
struct Script
{
    double rate = 48000.0;
    int block = 512;
    double length = -1.0; // not given
    int polyphony = 4;
    int ratchet = 1;
    std::vector<std::pair<ParamID, float>> params; // in file order
    std::vector<MatrixCell> matrix;
    std::vector<TimedCommand> timed;
};

// The caller picks the stream: requested help goes to stdout with exit code 0, a wrong argument
// count to stderr with exit code 2.
void usage(std::FILE* to)
{
    std::fputs(
        "usage: zavrin-render SCRIPT OUT.wav\n"
        "       zavrin-render --params     list the parameters a script can set\n"
        "Renders a scripted performance through the sound engine to a stereo 32-bit float WAV.\n"
        "\n"
        "Script: one command per line, '#' starts a comment. Settings, applied before the start:\n"
        "  rate HZ                 sample rate, 8000..384000 (default 48000)\n"
        "  block N                 block size, 1..8192 (default 512)\n"
        "  length SECONDS          rendered length (default: last event + 4 s)\n"
        "  tempo BPM               same as: param globalTempo BPM\n"
        "  polyphony 4|5|6         chord size (default 4)\n"
        "  param NAME VALUE        a parameter by serialized name, within its range (on/off for switches)\n"
        "  voice1 SOURCE           voice 1 source, token or index (render-notes --list shows them)\n"
        "  voice2 SOURCE           voice 2 source, token or index\n"
        "  matrix SRC DEST AMOUNT  modulation cell: SRC velocity|aftertouch|joystick1x|joystick1y|lfo|lfo2,\n"
        "                          DEST a modulated parameter's serialized name, AMOUNT -1..1\n"
        "  ratchet 1|2|3           phrase ratchets off, duplets, triplets\n"
        "Timed commands (any order; equal times keep file order):\n"
        "  at T chord PAD [VEL]    press chord pad 1..16, velocity 0..127 (default 100)\n"
        "  at T release PAD        release the last press of chord pad PAD\n"
        "  at T phrase PAD         press phrase pad 1..16\n"
        "  at T phrase-release [PAD]  release phrase pad PAD, or every phrase pad\n"
        "  at T param NAME VALUE   move a parameter (it glides where the parameter glides)\n"
        "  at T ratchet 1|2|3      switch the ratchets\n"
        "Pad events land on their exact sample (at most 16 per block); parameter and ratchet changes\n"
        "take effect at the first block boundary at or after their time.\n"
        "Prints the duration, peak, RMS and the real-time factor (audio seconds per CPU second).\n"
        "Example: tools/scripts/demo.txt\n",
        to);
}

// Stream extraction skips runs of spaces and tabs, and also the carriage return of a CRLF line.
// Text with nothing but blanks yields an empty vector, which is how read() recognises a line to
// skip.
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Accepts a token only if strtod consumes all of it: "12x" stops at the x and is refused, "1e3"
// gives 1000. Infinities, NaN and values that overflow a double fail the isfinite test.
std::optional<double> parseNumber(const std::string& text)
{
    // Without this test an empty string would pass as 0, because strtod then consumes nothing and
    // leaves `rest` on the terminating zero.
    if (text.empty())
        return std::nullopt;
    char* rest = nullptr;
    const double value = std::strtod(text.c_str(), &rest);
    if (rest == nullptr || *rest != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Goes through parseNumber, so "5.0" and "1e2" count as the integers 5 and 100 while "2.5" is
// refused. The limit of 1e9 keeps the cast within the range of a 32-bit int.
std::optional<int> parseInteger(const std::string& text)
{
    const auto value = parseNumber(text);
    if (!value || *value != std::floor(*value) || std::fabs(*value) > 1e9)
        return std::nullopt;
    return static_cast<int>(*value);
}

// A source of a voice library by token or index.
std::optional<int> parseSource(const std::vector<VoiceLibraryEntry>& library, const std::string& text)
{
    // The token is tried first, so a token made of digits would win over the same text read as an
    // index.
    if (const int byToken = libraryIndexForToken(library, text); byToken >= 0)
        return byToken;
    const auto index = parseInteger(text);
    if (index && *index >= 0 && *index < static_cast<int>(library.size()))
        return *index;
    return std::nullopt;
}

// Turns script text into a Script and stops at the first error. The read functions return false
// through fail(), which stores one message built from the current `line`; the caller fetches it
// with message().
class ScriptReader
{
public:
    explicit ScriptReader(std::string scriptName) : name(std::move(scriptName)) {}

    // Fills `script` as it goes, so after a false return it may be partly filled and should not be
    // rendered. Reading comes first, then sorting, then the release check, which relies on time
    // order.
    bool read(std::istream& in, Script& script)
    {
        std::string text;
        int lineNumber = 0;
        while (std::getline(in, text))
        {
            ++lineNumber;
            line = lineNumber;
            // The cut is made at the first '#' anywhere in the line, even inside a word, so no
            // name or value can contain that character.
            const std::size_t hash = text.find('#');
            if (hash != std::string::npos)
                text.erase(hash);
            const auto words = splitWords(text);
            if (!words.empty() && !readCommand(words, script))
                return false;
        }
        // The sort has to be stable: a release and a new press of one pad at the same time must
        // stay in the order written. The release check, the default length and the render loop all
        // depend on this ordering.
        std::stable_sort(script.timed.begin(), script.timed.end(),
                         [](const TimedCommand& a, const TimedCommand& b) { return a.seconds < b.seconds; });
        return checkReleases(script);
    }

    const std::string& message() const { return error; }

private:
    // Returns false in every case so that a caller can write `return fail(...)`. The message takes
    // the form "demo.txt:12: unknown command ...", with the number taken from `line`, which must
    // therefore be right before the call.
    bool fail(const std::string& text)
    {
        error = name + ":" + std::to_string(line) + ": " + text;
        return false;
    }

    // The counts include the command word itself, so "polyphony 5" has two words. Callers place
    // this check to the left of `||`, and the short circuit keeps the argument readers from
    // indexing words that are not there.
    bool expectCount(const std::vector<std::string>& words, std::size_t least, std::size_t most,
                     const char* form)
    {
        if (words.size() < least || words.size() > most)
            return fail(std::string("expected \"") + form + "\"");
        return true;
    }

    // Looks the name up first, then converts the text and checks it against the registry's range.
    // `id` and `value` are written only on success, so callers may use them only after a true
    // return.
    bool readParam(const std::string& nameText, const std::string& valueText, ParamID& id, float& value)
    {
        const auto found = paramIdForSerializedName(nameText);
        if (!found)
            return fail("unknown parameter \"" + nameText + "\" (zavrin-render --params lists them)");
        const ParamSchema* row = paramSchemaFor(*found);
        std::optional<double> number;
        // The words on and off work for Bool parameters only. For other kinds they fall through to
        // parseNumber and are reported as not being a number.
        if (row->kind == ParamKind::Bool && (valueText == "on" || valueText == "off"))
            number = valueText == "on" ? 1.0 : 0.0;
        else
            number = parseNumber(valueText);
        if (!number)
            return fail("\"" + valueText + "\" is not a number");
        // The registry keeps its ranges as floats: the value is compared the way it will be stored,
        // so that a range's own ends (0.001 among them) are accepted.
        const auto stored = static_cast<float>(*number);
        // Finiteness is tested again after the conversion to float: 1e300 is a finite double but
        // lies far beyond what a float can hold.
        if (!std::isfinite(stored) || stored < row->minValue || stored > row->maxValue)
        {
            std::ostringstream range;
            range << nameText << " takes " << row->minValue << " to " << row->maxValue << ", not "
                  << valueText;
            return fail(range.str());
        }
        id = *found;
        value = stored;
        return true;
    }

    // Scripts count pads from 1, the code from 0: "1" becomes 0 and "16" becomes 15. Chord and
    // phrase pads share this range, and checkReleases and main use the result as an index into
    // arrays of kPhrasePadCount elements.
    bool readPad(const std::string& text, int& pad)
    {
        const auto number = parseInteger(text);
        if (!number || *number < 1 || *number > kPhrasePadCount)
            return fail("a pad is a number from 1 to 16, not \"" + text + "\"");
        pad = *number - 1;
        return true;
    }

    // Shared by the setting and the timed command. `ratchet` is left as it was when the text is
    // refused.
    bool readRatchet(const std::string& text, int& ratchet)
    {
        const auto number = parseInteger(text);
        if (!number || *number < 1 || *number > 3)
            return fail("ratchet takes 1 (off), 2 or 3, not \"" + text + "\"");
        ratchet = *number;
        return true;
    }

    // Builds a single TimedCommand from an "at" line and appends it only once all its arguments
    // have been accepted. The list stays in file order here; read() sorts it at the end.
    bool readTimed(const std::vector<std::string>& words, Script& script)
    {
        // Guarantees that words[1] and words[2] exist before they are used below.
        if (words.size() < 3)
            return fail("expected \"at SECONDS COMMAND ...\"");
        const auto seconds = parseNumber(words[1]);
        // The upper limit of one hour also bounds the default length, which is the last event plus
        // 4 s and so at most 3604 s.
        if (!seconds || *seconds < 0.0 || *seconds > 3600.0)
            return fail("the time \"" + words[1] + "\" is not a number of seconds from 0 to 3600");
        TimedCommand command;
        command.seconds = *seconds;
        command.line = line;
        const std::string& what = words[2];
        // The copy starts at the command word, so rest[0] is "chord" and rest[1] the pad. With "at
        // 2 chord 3 90", rest has three elements and rest[2] is the velocity.
        const std::vector<std::string> rest(words.begin() + 2, words.end());
        if (what == "chord")
        {
            if (!expectCount(rest, 2, 3, "at T chord PAD [VELOCITY]") || !readPad(rest[1], command.pad))
                return false;
            command.kind = TimedKind::chord;
            command.value = 100.0f;
            if (rest.size() == 3)
            {
                const auto velocity = parseNumber(rest[2]);
                if (!velocity || *velocity < 0.0 || *velocity > 127.0)
                    return fail("a velocity is a number from 0 to 127, not \"" + rest[2] + "\"");
                // Velocity is kept as a float, so a fractional value such as 63.5 survives.
                command.value = static_cast<float>(*velocity);
            }
        }
        else if (what == "release")
        {
            if (!expectCount(rest, 2, 2, "at T release PAD") || !readPad(rest[1], command.pad))
                return false;
            command.kind = TimedKind::release;
        }
        else if (what == "phrase")
        {
            if (!expectCount(rest, 2, 2, "at T phrase PAD") || !readPad(rest[1], command.pad))
                return false;
            command.kind = TimedKind::phrase;
        }
        else if (what == "phrase-release")
        {
            // With no pad given, command.pad keeps its initial -1, which the render loop turns
            // into a release of the whole phrase input.
            if (!expectCount(rest, 1, 2, "at T phrase-release [PAD]"))
                return false;
            if (rest.size() == 2 && !readPad(rest[1], command.pad))
                return false;
            command.kind = TimedKind::phraseRelease;
        }
        else if (what == "param")
        {
            if (!expectCount(rest, 3, 3, "at T param NAME VALUE") ||
                !readParam(rest[1], rest[2], command.param, command.value))
                return false;
            command.kind = TimedKind::param;
        }
        else if (what == "ratchet")
        {
            int ratchet = 1;
            if (!expectCount(rest, 2, 2, "at T ratchet 1|2|3") || !readRatchet(rest[1], ratchet))
                return false;
            command.kind = TimedKind::ratchet;
            // The number travels in the float field shared by all kinds; 1, 2 and 3 are exact in a
            // float, so the cast back to int in main restores them.
            command.value = static_cast<float>(ratchet);
        }
        else
        {
            return fail("unknown timed command \"" + what + "\"");
        }
        script.timed.push_back(command);
        return true;
    }

    // Dispatches on the first word and only records settings; the engine is not touched until the
    // whole script has been read. `words` must not be empty, which read() ensures.
    bool readCommand(const std::vector<std::string>& words, Script& script)
    {
        const std::string& command = words[0];
        if (command == "at")
            return readTimed(words, script);
        if (command == "rate")
        {
            if (!expectCount(words, 2, 2, "rate HZ"))
                return false;
            const auto rate = parseNumber(words[1]);
            if (!rate || *rate < 8000.0 || *rate > 384000.0)
                return fail("the rate is a number of Hz from 8000 to 384000");
            script.rate = *rate;
            return true;
        }
        if (command == "block")
        {
            if (!expectCount(words, 2, 2, "block SAMPLES"))
                return false;
            const auto block = parseInteger(words[1]);
            // The bound is the engine's own kEngineMaxBlock, since this number is later handed to
            // Engine::prepare as the block size.
            if (!block || *block < 1 || *block > kEngineMaxBlock)
                return fail("the block is a whole number of samples from 1 to 8192");
            script.block = *block;
            return true;
        }
        if (command == "length")
        {
            if (!expectCount(words, 2, 2, "length SECONDS"))
                return false;
            const auto length = parseNumber(words[1]);
            if (!length || *length <= 0.0 || *length > 3600.0)
                return fail("the length is a number of seconds above 0, at most 3600");
            script.length = *length;
            return true;
        }
        if (command == "tempo")
        {
            // `id` has no initial value; it is used only after readParam has returned true and set
            // it. Going through readParam gives the tempo the same range check as any other
            // parameter, and in the shared list a later setting of globalTempo is applied after
            // this one.
            ParamID id;
            float value = 0.0f;
            if (!expectCount(words, 2, 2, "tempo BPM") || !readParam("globalTempo", words[1], id, value))
                return false;
            script.params.emplace_back(id, value);
            return true;
        }
        if (command == "polyphony")
        {
            if (!expectCount(words, 2, 2, "polyphony 4|5|6"))
                return false;
            const auto count = parseInteger(words[1]);
            if (!count || *count < 4 || *count > 6)
                return fail("the polyphony is 4, 5 or 6");
            script.polyphony = *count;
            return true;
        }
        if (command == "param")
        {
            ParamID id;
            float value = 0.0f;
            if (!expectCount(words, 3, 3, "param NAME VALUE") || !readParam(words[1], words[2], id, value))
                return false;
            script.params.emplace_back(id, value);
            return true;
        }
        if (command == "voice1" || command == "voice2")
        {
            if (!expectCount(words, 2, 2, "voice1|voice2 SOURCE"))
                return false;
            // The source becomes an ordinary parameter whose value is the index in that voice's
            // own library, stored as a float and applied in file order with the other parameters.
            const bool first = command == "voice1";
            const auto index = parseSource(first ? voice1Library() : voice2Library(), words[1]);
            if (!index)
                return fail("no " + command + " source \"" + words[1] +
                            "\" (render-notes --list shows them)");
            script.params.emplace_back(first ? ParamID::voice1Shape : ParamID::voice2Shape,
                                       static_cast<float>(*index));
            return true;
        }
        if (command == "matrix")
        {
            if (!expectCount(words, 4, 4, "matrix SOURCE DEST AMOUNT"))
                return false;
            const auto source = modSourceForId(words[1]);
            if (!source)
                return fail("unknown modulation source \"" + words[1] + "\"");
            const auto param = paramIdForSerializedName(words[2]);
            // A destination must pass two lookups: the name has to belong to a parameter, and that
            // parameter has to have a modulation destination. Failing either gives the same
            // message.
            const auto dest = param ? modDestForParamId(*param) : std::nullopt;
            if (!dest)
                return fail("\"" + words[2] + "\" is no modulation destination");
            const auto amount = parseNumber(words[3]);
            if (!amount || *amount < -1.0 || *amount > 1.0)
                return fail("a modulation amount is a number from -1 to 1");
            script.matrix.push_back({*source, *dest, static_cast<float>(*amount)});
            return true;
        }
        // Outside an "at" line this writes the starting ratchet straight into the script; the
        // timed form keeps its number in the command instead.
        if (command == "ratchet")
            return expectCount(words, 2, 2, "ratchet 1|2|3") && readRatchet(words[1], script.ratchet);
        return fail("unknown command \"" + command + "\"");
    }

    // A release needs an earlier press of the same chord pad.
    bool checkReleases(const Script& script)
    {
        // The flags are set by a press and not cleared by a release, so the check asks only
        // whether some press of that pad came earlier in time. Press, release, release on one pad
        // passes; phrase pads are not checked.
        std::array<bool, kPhrasePadCount> pressed{};
        for (const TimedCommand& command : script.timed)
        {
            // Commands without a pad carry -1, which would become a huge index when cast to
            // size_t. Clamping to 0 is harmless because the index is used only for chord presses
            // and releases, which do have a pad.
            const auto pad = static_cast<std::size_t>(std::max(command.pad, 0));
            if (command.kind == TimedKind::chord)
                pressed[pad] = true;
            else if (command.kind == TimedKind::release && !pressed[pad])
            {
                // By now `line` holds the last line of the script, so it is set back to that of
                // the offending command before fail() builds the message.
                line = command.line;
                return fail("chord pad " + std::to_string(command.pad + 1) +
                            " is released before it is pressed");
            }
        }
        return true;
    }

    std::string name;
    std::string error;
    // The line number that fail() prints: set by read() for each line, and by checkReleases() for
    // a command found after sorting.
    int line = 0;
};

// CPU time of the calling thread, not wall-clock time: time spent waiting for the processor is
// left out, and so is work done on other threads. Only the difference between two calls is used.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Converts an amplitude, with 1.0 as 0 dB; 0.5 gives about -6.02. The floor of 1e-12 makes silence
// print as -240 dB instead of minus infinity.
double toDb(double value)
{
    return 20.0 * std::log10(std::max(value, 1e-12));
}

// Prints the same registry rows that readParam checks against, so the names and ranges shown are
// the ones a script has to keep to.
void listParams()
{
    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        std::printf("%-24s %10g .. %-10g default %g\n", rows[i].serializedName,
                    static_cast<double>(rows[i].minValue), static_cast<double>(rows[i].maxValue),
                    static_cast<double>(rows[i].defaultValue));
}

// Sets the fields shared by all pad events. Velocity, gesture key and press id keep the defaults
// of PerformanceEvent unless the caller fills them in.
PerformanceEvent padEvent(PerformanceEventType type, int offset, int pad)
{
    PerformanceEvent event;
    event.type = type;
    event.offset = offset;
    event.pad = pad;
    return event;
}

} // namespace

// Exit codes: 2 for wrong arguments, an unreadable or faulty script or an overfull block; 1 when
// the WAV cannot be written or samples are not finite or exceed the ceiling; otherwise 0. Dropped
// presses alone give a warning and leave the code at 0.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
    {
        usage(stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--params")
    {
        listParams();
        return 0;
    }
    if (argc != 3)
    {
        usage(stderr);
        return 2;
    }
    const std::string scriptPath = argv[1];
    const std::string outPath = argv[2];

    std::ifstream scriptFile(scriptPath);
    if (!scriptFile)
    {
        std::fprintf(stderr, "zavrin-render: cannot read %s\n", scriptPath.c_str());
        return 2;
    }
    Script script;
    ScriptReader reader(scriptPath);
    if (!reader.read(scriptFile, script))
    {
        std::fprintf(stderr, "zavrin-render: %s\n", reader.message().c_str());
        return 2;
    }

    // The list is sorted, so its last element is the latest command of any kind; one at 12 s gives
    // a default length of 16 s. If the script sets a shorter length, commands at or beyond the end
    // are never reached by the render loop.
    const double lastEvent = script.timed.empty() ? 0.0 : script.timed.back().seconds;
    const double seconds = script.length > 0.0 ? script.length : lastEvent + 4.0;
    const auto total = static_cast<std::int64_t>(std::llround(seconds * script.rate));
    // The check below and the render loop share this rounding, so they agree on the sample, and
    // hence the block, of an event. At 48000 Hz, 0.5 s is sample 24000, which with blocks of 512
    // lies in block 46.
    const auto sampleOf = [&](double t) { return static_cast<std::int64_t>(std::llround(t * script.rate)); };

    // Pad events per block: at most what one schedule holds.
    {
        // This check must precede rendering, because the render loop writes into the fixed arrays
        // of the schedule without testing for room. Blocks start at multiples of script.block, so
        // the integer division here finds the same blocks as that loop.
        std::map<std::int64_t, int> perBlock;
        for (const TimedCommand& command : script.timed)
        {
            if (command.kind == TimedKind::param || command.kind == TimedKind::ratchet)
                continue;
            // Counting before comparing lets exactly kMaxPerformanceEvents events through; the
            // next one in the same block is the one reported.
            if (++perBlock[sampleOf(command.seconds) / script.block] > kMaxPerformanceEvents)
            {
                std::fprintf(
                    stderr,
                    "zavrin-render: %s:%d: more than %d pad events fall into one block of %d samples\n",
                    scriptPath.c_str(), command.line, kMaxPerformanceEvents, script.block);
                return 2;
            }
        }
    }

    auto engine = std::make_unique<Engine>();
    // Defaults go in first so that the script's own parameters, set further down, replace them.
    engine->setDefaultParams();
    engine->prepare(script.rate, script.block);

#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
    // A partial installation does not stop the run: failures are only counted in the printed line
    // and have no effect on the exit code.
    const EmbeddedAudioInstallResult installed = installEmbeddedAudio(*engine);
    engine->refreshSimplifiedMacroCatalog();
    std::printf("installed %d wavetables, %d recordings, %d percussion takes, spring response %s",
                installed.wavetablesInstalled, installed.recordingsInstalled, installed.percussionInstalled,
                installed.springImpulsePresent ? "yes" : "no");
    if (!installed.complete())
        std::printf(" (%d wavetables, %d recordings and %d percussion takes failed)",
                    installed.wavetablesFailed, installed.recordingsFailed, installed.percussionFailed);
    std::printf("\n");
#else
    std::printf("built without the embedded audio: only the oscillators sound\n");
#endif

    // Starting values are set immediately, whereas parameter changes during the performance go
    // through setTarget, which lets them glide.
    for (const auto& [id, value] : script.params)
        engine->params.setImmediate(id, value);
    engine->setPolyphony(script.polyphony);
    for (const MatrixCell& cell : script.matrix)
        engine->modMatrix.setCell(cell.source, cell.dest, cell.amount);
    // Comes after the last setCell so that the snap takes in every cell of the script.
    engine->modMatrix.snapSmoothing();
    engine->setRatchets(script.ratchet);
    // The transport runs from the first sample, as in the standalone application; the sequencer
    // steps phrases only while it does.
    engine->setPlaying(true);

    // The whole performance is held in memory and the engine renders straight into it. At 48000
    // Hz, 16 s is 768000 floats per channel, about 6 MB for both.
    std::vector<float> left(static_cast<std::size_t>(total), 0.0f);
    std::vector<float> right(static_cast<std::size_t>(total), 0.0f);

    // The press id each chord pad's last press received, and the gesture key of that press (which
    // lets a release in the same block find the press id the engine hands out there).
    std::array<std::uint32_t, kPhrasePadCount> pressIds{};
    std::array<std::uint64_t, kPhrasePadCount> gestureKeys{};
    // Keys start at 1, so none equals the 0 with which gestureKeys is filled.
    std::uint64_t nextGestureKey = 1;
    int padEvents = 0;
    int droppedPresses = 0;

    // A single cursor through the sorted list: each command is taken at most once, and no block
    // has to search from the beginning.
    std::size_t nextCommand = 0;
    double cpuSeconds = 0.0;
    for (std::int64_t start = 0; start < total; start += script.block)
    {
        // The last block may be shorter. One second at 48000 Hz in blocks of 512 is 93 full blocks
        // and one of 384 samples.
        const auto count = static_cast<int>(std::min<std::int64_t>(script.block, total - start));
        PerformanceSchedule schedule;
        // Runs parallel to schedule.events: entry i is the pad of event i, so that the result for
        // that event can be stored under its pad after rendering.
        std::array<int, kMaxPerformanceEvents> eventPads{};
        while (nextCommand < script.timed.size() &&
               sampleOf(script.timed[nextCommand].seconds) < start + count)
        {
            const TimedCommand& command = script.timed[nextCommand++];
            // The offset counts from the start of the block: sample 24000 in the block that starts
            // at 23552 gives 448. The loop condition keeps it below `count`, and the maximum keeps
            // it from going negative.
            const auto offset =
                static_cast<int>(std::max<std::int64_t>(0, sampleOf(command.seconds) - start));
            const auto pad = static_cast<std::size_t>(std::max(command.pad, 0));
            PerformanceEvent event;
            switch (command.kind)
            {
            case TimedKind::param:
                // The `continue` here and in the ratchet case goes on with the next command in the
                // while loop, skipping the code after the switch that would fill a schedule slot.
                engine->params.setTarget(command.param, command.value);
                continue;
            case TimedKind::ratchet:
                engine->setRatchets(static_cast<int>(command.value));
                continue;
            case TimedKind::chord:
                event = padEvent(PerformanceEventType::armChord, offset, command.pad);
                event.velocity = command.value;
                event.gestureKey = nextGestureKey++;
                gestureKeys[pad] = event.gestureKey;
                // The id of this press is known only after render() returns. Clearing the old one
                // keeps a release later in the same block from naming the previous press of the
                // pad.
                pressIds[pad] = 0;
                break;
            case TimedKind::release:
                event = padEvent(PerformanceEventType::disarmChordPress, offset, command.pad);
                // For a press from an earlier block this is the id the engine returned. For a
                // press in the same block it is still 0, and the gesture key identifies the press
                // instead.
                event.pressId = pressIds[pad];
                event.gestureKey = gestureKeys[pad];
                break;
            case TimedKind::phrase:
                event = padEvent(PerformanceEventType::pressPhrasePad, offset, command.pad);
                break;
            case TimedKind::phraseRelease:
                // A negative pad stands for all phrase pads and selects a different event type;
                // the 0 passed with it is only a filler, as -1 is not a pad number.
                event = command.pad < 0
                            ? padEvent(PerformanceEventType::releasePhraseInput, offset, 0)
                            : padEvent(PerformanceEventType::releasePhrasePad, offset, command.pad);
                break;
            }
            // Has to come before the next line, which increments schedule.count; both arrays then
            // use the same index. The pad may be -1 for a phrase release, but it is read back only
            // for chord presses, where it is 0 to 15.
            eventPads[static_cast<std::size_t>(schedule.count)] = command.pad;
            schedule.events[static_cast<std::size_t>(schedule.count++)] = event;
        }

        // These pointers lead into the final buffers, so no copy is needed after rendering.
        // `block` refers to this local array, which therefore has to outlive the render() call.
        std::array<float*, 2> channels = {left.data() + start, right.data() + start};
        AudioBlock block;
        block.channels = channels.data();
        block.numChannels = 2;
        block.numSamples = count;
        ChordPressResult results;
        // Only render() lies between the two clock readings, so script handling and building the
        // schedule do not count towards the real-time factor.
        const double before = threadCpuSeconds();
        engine->render(block, schedule, &results);
        cpuSeconds += threadCpuSeconds() - before;

        padEvents += schedule.count;
        for (int i = 0; i < schedule.count; ++i)
        {
            const auto& event = schedule.events[static_cast<std::size_t>(i)];
            const auto& entry = results.entries[static_cast<std::size_t>(i)];
            if (event.type != PerformanceEventType::armChord)
                continue;
            // Events are visited in schedule order, so if a pad is pressed twice in one block the
            // later id stays. That matches gestureKeys, which also holds the key of the last
            // press.
            pressIds[static_cast<std::size_t>(eventPads[static_cast<std::size_t>(i)])] = entry.pressId;
            if (entry.status == ChordPressStatus::waitingPressDropped || entry.pressId == 0)
                ++droppedPresses;
        }
    }

    double peak = 0.0;
    double sumSquares = 0.0;
    std::int64_t nonFinite = 0;
    std::int64_t overCeiling = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        for (float sample : {left[i], right[i]})
        {
            // Samples that are not finite are counted and left out, since a single NaN would turn
            // the whole sum of squares into NaN.
            if (!std::isfinite(sample))
            {
                ++nonFinite;
                continue;
            }
            const double magnitude = std::fabs(static_cast<double>(sample));
            peak = std::max(peak, magnitude);
            sumSquares += magnitude * magnitude;
            // The margin of 0.01 % keeps a sample that sits on the ceiling from being counted
            // because of rounding.
            if (magnitude > kLimiterCeiling * 1.0001)
                ++overCeiling;
        }
    }
    // The divisor is doubled because the sum covers both channels. `total` can be 0: a length of
    // 0.00001 s at 8000 Hz rounds to no samples at all.
    const double rms = total > 0 ? std::sqrt(sumSquares / (2.0 * static_cast<double>(total))) : 0.0;

    // The file is written before the sample counts are judged, so it is there to listen to even
    // when the run ends with code 1 for samples above the ceiling.
    if (!writeFloatWav(outPath, left, right, static_cast<std::uint32_t>(std::lround(script.rate))))
    {
        std::fprintf(stderr, "zavrin-render: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: %.2f s at %.0f Hz in blocks of %d, %d pad events\n", outPath.c_str(), seconds,
                script.rate, script.block, padEvents);
    std::printf("peak %.4f (%.2f dBFS), RMS %.2f dBFS\n", peak, toDb(peak), toDb(rms));
    // Audio seconds divided by CPU seconds: 10 s rendered in 0.5 s of CPU time prints 20.0. If the
    // clock measured nothing, 0 is printed instead of dividing by zero.
    std::printf("real-time factor %.1f (%.3f s of CPU time for %.2f s of audio)\n",
                cpuSeconds > 0.0 ? seconds / cpuSeconds : 0.0, cpuSeconds, seconds);
    if (droppedPresses > 0)
        std::printf("warning: %d chord presses were dropped or not armed\n", droppedPresses);
    if (overCeiling > 0 || nonFinite > 0)
    {
        std::fprintf(stderr, "zavrin-render: %lld samples above -1 dBFS, %lld not finite\n",
                     static_cast<long long>(overCeiling), static_cast<long long>(nonFinite));
        return 1;
    }
    return 0;
}
