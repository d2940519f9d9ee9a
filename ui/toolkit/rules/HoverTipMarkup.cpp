/*
 * Turns a small tag markup into styled runs, wraps those runs into positioned segments with the
 * help of a measuring callback, and places a tip box beside its anchor. Parsing collects text in a
 * buffer and flushes it into a run whenever a recognised tag changes the set of open tags. Layout
 * regroups the runs into words, spaces and breaks, because one word may span several runs, and
 * then fills lines greedily. Its working pieces point into the caller's runs, which must stay
 * unchanged until it returns. Placement is separate integer arithmetic that needs only sizes and
 * the wanted side.
 */
#include "ui/toolkit/rules/HoverTipMarkup.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace zavrin
{

namespace
{

// One recognised tag. Weight tags set the font weight; the others switch a flag on.
struct TagInfo
{
    const char* name;
    std::int32_t weight; // 0 for a style tag
    std::int32_t kind;   // 0 weight, 1 italic, 2 underline, 3 strike-through, 4 title
};

// The order matters: OpenTags keeps its stacks by position in this table and names positions 4 to
// 7 in its constants, so a row added or moved here needs the same change there.
constexpr std::array<TagInfo, 8> kTags{{
    {"b", 700, 0},
    {"semibold", 600, 0},
    {"medium", 500, 0},
    {"regular", 400, 0},
    {"i", 0, 1},
    {"u", 0, 2},
    {"s", 0, 3},
    {"title", 0, 4},
}};

// The match is exact and case-sensitive, so a capital B or a name with a trailing space is no tag
// and the parser leaves it as text.
int tagIndexFor(std::string_view name)
{
    for (std::size_t i = 0; i < kTags.size(); ++i)
        if (name == kTags[i].name)
            return static_cast<int>(i);
    return -1;
}

// The tags open at a point of the text. Each tag keeps the opening order numbers of its open
// entries, so closing the innermost entry of a tag and finding the innermost weight tag take the
// same short time however many thousands of tags a broken text leaves open.
class OpenTags
{
public:
    // Order numbers only grow, so each stack is ascending and its last entry is the innermost one
    // of that tag.
    void open(int tag) { openedAt[static_cast<std::size_t>(tag)].push_back(nextOrder++); }

    bool isOpen(int tag) const { return !openedAt[static_cast<std::size_t>(tag)].empty(); }

    // Removes the innermost open entry of the tag, which must be open.
    void close(int tag) { openedAt[static_cast<std::size_t>(tag)].pop_back(); }

    // Builds the style from whatever is open now. The base weight is 600 inside a title and 400
    // elsewhere; any open weight tag overrides it, even one opened before the title.
    HoverTipRun style() const
    {
        HoverTipRun run;
        run.title = isOpen(kTitle);
        run.weight = run.title ? 600 : 400;
        std::uint64_t innermost = 0;
        bool anyWeight = false;
        for (std::size_t i = 0; i < kTags.size(); ++i)
        {
            if (kTags[i].kind != 0 || openedAt[i].empty())
                continue;
            // Comparing the last entries finds the weight tag opened latest: b opened as 0 and
            // medium as 1 give weight 500, and closing medium brings back 700.
            if (!anyWeight || openedAt[i].back() > innermost)
            {
                anyWeight = true;
                innermost = openedAt[i].back();
                run.weight = kTags[i].weight;
            }
        }
        run.italic = isOpen(kItalic);
        run.underline = isOpen(kUnderline);
        run.strikethrough = isOpen(kStrike);
        return run;
    }

private:
    static constexpr int kItalic = 4;
    static constexpr int kUnderline = 5;
    static constexpr int kStrike = 6;
    static constexpr int kTitle = 7;

    std::array<std::vector<std::uint64_t>, kTags.size()> openedAt;
    std::uint64_t nextOrder = 0;
};

struct Entity
{
    std::string_view text;
    // Must equal the size of `text`, as it is both the number of bytes compared and the number
    // skipped.
    std::size_t length;
    char character;
};

// Moves the collected text into a run with the style of the tags open at this moment, so it has to
// be called before a tag is opened or closed. Text in the same style as the last run is appended
// to that run, so an empty element between two letters does not split them.
void flush(std::string& pending, const OpenTags& tags, std::vector<HoverTipRun>& runs)
{
    if (pending.empty())
        return;
    HoverTipRun style = tags.style();
    if (!runs.empty() && sameHoverTipStyle(runs.back(), style))
    {
        runs.back().text += pending;
    }
    else
    {
        style.text = pending;
        runs.push_back(std::move(style));
    }
    pending.clear();
}

// A piece of a word or a space in the style of the run it came from. It points at its run instead
// of copying it, so a long run split into thousands of words is not copied thousands of times.
struct Piece
{
    // A view into the run's text or into kSpace, so a piece must not outlive the runs.
    std::string_view text;
    const HoverTipRun* run = nullptr;
    float width = 0.0f; // measured once, when the layout first needs it
};

// The unit of line breaking. A word holds one piece for each run it crosses and moves to the next
// line as a whole; a space holds one piece, and the two kinds of break hold none.
struct Atom
{
    enum Kind
    {
        Word = 0,
        Space = 1,
        LineBreak = 2,
        EndOfTitle = 3,
    };
    Kind kind = Word;
    std::vector<Piece> pieces;
};

// Has static storage, so pieces can still view it after tokenize returns. Tabs are shown as this
// single space too.
constexpr std::string_view kSpace = " ";

// A run's style without its text, which may be long.
HoverTipRun styleOf(const HoverTipRun& run)
{
    HoverTipRun style;
    style.weight = run.weight;
    style.italic = run.italic;
    style.underline = run.underline;
    style.strikethrough = run.strikethrough;
    style.title = run.title;
    return style;
}

// Compares plain ASCII values, so the bytes of a multi-byte UTF-8 character never match and no
// character is cut in two.
bool isTipWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits the runs into atoms in reading order. The end of a run does not end a word: "foobar" with
// a bold "bar" stays one word of two pieces and cannot be broken in the middle.
std::vector<Atom> tokenize(const std::vector<HoverTipRun>& runs)
{
    std::vector<Atom> atoms;
    bool wordOpen = false;
    auto addToWord = [&](std::string_view text, const HoverTipRun& run) {
        if (!wordOpen)
        {
            atoms.push_back({Atom::Word, {}});
            wordOpen = true;
        }
        atoms.back().pieces.push_back({text, &run});
    };

    for (std::size_t k = 0; k < runs.size(); ++k)
    {
        const HoverTipRun& run = runs[k];
        // The marker is added only where a body run follows a title run, so a title that ends the
        // text gets none. Closing the word here keeps the title's last word from joining the first
        // word of the body.
        if (k > 0 && !run.title && runs[k - 1].title)
        {
            wordOpen = false;
            atoms.push_back({Atom::EndOfTitle, {}});
        }
        const std::string_view text = run.text;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];
            if (!isTipWhitespace(c))
                continue;
            if (i > start)
                addToWord(text.substr(start, i - start), run);
            wordOpen = false;
            // A carriage return ends the word but adds no atom, so a CR LF pair makes one line
            // break.
            if (c == '\n')
                atoms.push_back({Atom::LineBreak, {}});
            else if (c == ' ' || c == '\t')
                atoms.push_back({Atom::Space, {Piece{kSpace, &run}}});
            start = i + 1;
        }
        if (start < text.size())
            addToWord(text.substr(start), run);
    }
    return atoms;
}

// Keeps the tip within the margins on the axis where it is centred. If the tip is too large, the
// upper limit falls back to the margin and the tip overflows at the far end: extent 100, tip 120
// and margin 8 give 8.
std::int32_t clampCentred(std::int64_t centred, std::int64_t extent, std::int64_t tipExtent, std::int64_t margin)
{
    const std::int64_t upper = std::max(margin, extent - tipExtent - margin);
    return static_cast<std::int32_t>(std::max(margin, std::min(centred, upper)));
}

// Saturates at the 32-bit limits, where a plain cast would wrap a large sum to the other sign.
std::int32_t toInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// Leaves the text out of the comparison. Both the merging of runs in flush and the joining of
// pieces in layoutHoverTip rely on this.
bool sameHoverTipStyle(const HoverTipRun& a, const HoverTipRun& b)
{
    return a.weight == b.weight && a.italic == b.italic && a.underline == b.underline
           && a.strikethrough == b.strikethrough && a.title == b.title;
}

// Whatever is not a known tag or entity stays in the text as written. Tags may overlap instead of
// nesting, since each closes only its own innermost entry, and a tag left open lasts to the end.
std::vector<HoverTipRun> parseHoverTipMarkup(std::string_view markup)
{
    static constexpr std::array<Entity, 3> kEntities{{
        {"&lt;", 4, '<'},
        {"&gt;", 4, '>'},
        {"&amp;", 5, '&'},
    }};

    std::vector<HoverTipRun> runs;
    std::string pending;
    OpenTags tags;
    // The first ">" at or after the current byte, found once and reused until passed, so a text of
    // thousands of "<" without a ">" is still read in one pass.
    std::size_t nextClose = 0;
    bool nextCloseKnown = false;

    std::size_t i = 0;
    while (i < markup.size())
    {
        const char c = markup[i];
        if (c == '<')
        {
            // Searches again only when the cached position has been passed. A failed search stays
            // valid, because a later start cannot find a bracket that an earlier one missed.
            if (!nextCloseKnown || (nextClose != std::string_view::npos && nextClose <= i))
            {
                nextClose = markup.find('>', i + 1);
                nextCloseKnown = true;
            }
            if (nextClose != std::string_view::npos)
            {
                std::string_view inside = markup.substr(i + 1, nextClose - i - 1);
                const bool closing = !inside.empty() && inside.front() == '/';
                if (closing)
                    inside.remove_prefix(1);
                const int tag = tagIndexFor(inside);
                if (tag >= 0)
                {
                    if (!closing)
                    {
                        flush(pending, tags, runs);
                        tags.open(tag);
                        i = nextClose + 1;
                        continue;
                    }
                    // A closing tag with nothing to close falls through to the literal path and
                    // stays visible.
                    if (tags.isOpen(tag))
                    {
                        // Flushed before closing, so the text keeps the style it was written in.
                        flush(pending, tags, runs);
                        tags.close(tag);
                        i = nextClose + 1;
                        continue;
                    }
                }
            }
            // Consumes the bracket alone, so the bytes after it are scanned afresh and a real tag
            // directly behind a stray bracket still works.
            pending.push_back('<');
            ++i;
            continue;
        }
        if (c == '&')
        {
            bool decoded = false;
            for (const auto& entity : kEntities)
            {
                // substr stops at the end of the text, so an entity cut off there does not match.
                // The decoded character goes straight into the buffer and is not scanned again,
                // which keeps an escaped bracket from starting a tag.
                if (markup.substr(i, entity.length) == entity.text)
                {
                    pending.push_back(entity.character);
                    i += entity.length;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        pending.push_back(c);
        ++i;
    }
    flush(pending, tags, runs);
    return runs;
}

// Replaces the characters the parser gives a meaning to, so parsing the result yields the original
// text. Each input character is handled once, so the ampersands added here are not escaped again.
std::string escapeHoverTipMarkup(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
            case '&': escaped += "&amp;"; break;
            case '>': escaped += "&gt;"; break;
            case '<': escaped += "&lt;"; break;
            default: escaped.push_back(c); break;
        }
    }
    return escaped;
}

HoverTipSizeSpec hoverTipSizeSpec(HoverTipSize size)
{
    switch (size)
    {
        case HoverTipSize::Compact: return {10, 10, 11.0f, 0, 180, 1.35f, 24};
        case HoverTipSize::Standard: return {16, 16, 13.0f, 1, 240, 1.4f, 24};
    }
    return {};
}

// The wanted side is kept unless the tip lacks room there and has room opposite; with room on
// neither side the request stands. The tip then sits at the gap from the anchor on one axis and is
// centred on it, within the margins, on the other.
HoverTipPlacement computeHoverTipPlacement(const HoverTipPlacementInput& in)
{
    // Wide arithmetic: sizes come from code, but no sum of them may overflow.
    const std::int64_t ax = in.anchorX, ay = in.anchorY, aw = in.anchorWidth, ah = in.anchorHeight;
    const std::int64_t areaW = in.areaWidth, areaH = in.areaHeight;
    const std::int64_t tw = in.tipWidth, th = in.tipHeight, g = in.gap, m = in.margin;

    // Room means gap, tip and margin all fit: an anchor at x 100 with gap 8, tip width 90 and
    // margin 4 leaves -2, so the left side is too small.
    const bool roomLeft = ax - g - tw - m >= 0;
    const bool roomRight = ax + aw + g + tw + m <= areaW;
    const bool roomAbove = ay - g - th - m >= 0;
    const bool roomBelow = ay + ah + g + th + m <= areaH;

    HoverTipSide used = in.side;
    switch (in.side)
    {
        case HoverTipSide::Left: used = (!roomLeft && roomRight) ? HoverTipSide::Right : HoverTipSide::Left; break;
        case HoverTipSide::Right: used = (!roomRight && roomLeft) ? HoverTipSide::Left : HoverTipSide::Right; break;
        case HoverTipSide::Above: used = (!roomAbove && roomBelow) ? HoverTipSide::Below : HoverTipSide::Above; break;
        case HoverTipSide::Below: used = (!roomBelow && roomAbove) ? HoverTipSide::Above : HoverTipSide::Below; break;
        default: return {{0, in.margin}, in.side};
    }

    const std::int64_t centredX = ax + aw / 2 - tw / 2;
    const std::int64_t centredY = ay + ah / 2 - th / 2;
    HoverTipPlacement placement;
    placement.side = used;
    // The axis that points away from the anchor is not clamped to the area, so the tip keeps its
    // gap even when it sticks out.
    switch (used)
    {
        case HoverTipSide::Left:
            placement.position = {toInt32(ax - g - tw), clampCentred(centredY, areaH, th, m)};
            break;
        case HoverTipSide::Right:
            placement.position = {toInt32(ax + aw + g), clampCentred(centredY, areaH, th, m)};
            break;
        case HoverTipSide::Above:
            placement.position = {clampCentred(centredX, areaW, tw, m), toInt32(ay - g - th)};
            break;
        case HoverTipSide::Below:
            placement.position = {clampCentred(centredX, areaW, tw, m), toInt32(ay + ah + g)};
            break;
    }
    return placement;
}

// Fills each line until the next word, with the spaces held before it, would pass maxWidth. Words
// are never split, so one that is too wide sticks out of its line. Without a measure callback the
// layout is empty.
HoverTipLayout layoutHoverTip(const std::vector<HoverTipRun>& runs, float maxWidth, const HoverTipMeasure& measure)
{
    HoverTipLayout layout;
    if (!measure)
        return layout;

    std::vector<Atom> atoms = tokenize(runs);

    std::int32_t line = 0;
    float x = 0.0f;
    // Spaces wait here until a word follows on the same line, so those at the end of a line add no
    // width.
    std::vector<Piece> pendingSpaces;
    // Stays -1 until a title with something on its line has ended; a later title overwrites it.
    std::int32_t titleLine = -1;
    bool titleJustEnded = false;

    // Places a piece at x on the current line. If the segment before it has the same line and
    // style, the text is joined and measured again as a whole, since kerning can make the joined
    // width differ from the sum; x then follows from that width.
    auto emit = [&](const Piece& piece) {
        auto& segments = layout.segments;
        if (!segments.empty() && segments.back().line == line && sameHoverTipStyle(segments.back().style, *piece.run))
        {
            HoverTipSegment& last = segments.back();
            last.text.append(piece.text);
            last.width = measure(last.text, last.style);
            x = last.x + last.width;
            return;
        }
        HoverTipSegment segment;
        segment.text = std::string(piece.text);
        segment.style = styleOf(*piece.run);
        segment.x = x;
        segment.width = piece.width;
        segment.line = line;
        segment.lineOffset = static_cast<float>(line);
        x += piece.width;
        segments.push_back(std::move(segment));
    };

    auto newLine = [&] {
        ++line;
        x = 0.0f;
    };

    for (Atom& atom : atoms)
    {
        switch (atom.kind)
        {
            case Atom::Word:
            {
                float wordWidth = 0.0f;
                for (Piece& piece : atom.pieces)
                {
                    piece.width = measure(piece.text, *piece.run);
                    wordWidth += piece.width;
                }
                float pendingWidth = 0.0f;
                for (const Piece& space : pendingSpaces)
                    pendingWidth += space.width;
                // An x of 0 means the line is still empty, and wrapping then would only leave a
                // blank line. With maxWidth 100, x 60, a space of 5 and a word of 40 the sum is
                // 105, so the space is dropped and the word starts the next line.
                if (x > 0.0f && x + pendingWidth + wordWidth > maxWidth)
                {
                    pendingSpaces.clear();
                    newLine();
                }
                for (const Piece& space : pendingSpaces)
                    emit(space);
                for (const Piece& piece : atom.pieces)
                    emit(piece);
                pendingSpaces.clear();
                titleJustEnded = false;
                break;
            }
            case Atom::Space:
                // Spaces at the start of a line are dropped.
                if (x > 0.0f)
                {
                    Piece space = atom.pieces.front();
                    space.width = measure(space.text, *space.run);
                    pendingSpaces.push_back(space);
                }
                break;
            case Atom::LineBreak:
                // The first line break after a title is swallowed, because EndOfTitle has already
                // moved to a new line; a second one leaves a blank line.
                if (!titleJustEnded)
                {
                    pendingSpaces.clear();
                    newLine();
                }
                titleJustEnded = false;
                break;
            case Atom::EndOfTitle:
                pendingSpaces.clear();
                // If the title's last line is empty, the body starts on it and no further line is
                // opened.
                if (x > 0.0f)
                {
                    titleLine = line;
                    newLine();
                }
                titleJustEnded = true;
                break;
        }
    }

    if (layout.segments.empty())
        return layout;

    // Counted from the last segment, so line breaks at the end add no height, while blank lines
    // between segments do count.
    layout.lineCount = layout.segments.back().line + 1;
    const bool titleGap = titleLine >= 0 && layout.segments.back().line > titleLine;
    for (HoverTipSegment& segment : layout.segments)
    {
        if (titleGap && segment.line > titleLine)
            segment.lineOffset = static_cast<float>(segment.line) + 0.5f;
        layout.width = std::max(layout.width, segment.x + segment.width);
    }
    layout.heightInLines = static_cast<float>(layout.lineCount) + (titleGap ? 0.5f : 0.0f);
    return layout;
}

} // namespace zavrin
