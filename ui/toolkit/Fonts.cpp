/*
 * Turns a size and weight into a juce::Font backed by font files built into the program. The
 * weight picks a slot, and the slot's typeface is taken from the cache or built from the embedded
 * bytes after a trial read by FreeType. The size is then set on the Font, so one cached typeface
 * serves every size. A face that cannot be read is replaced by a default one, which is cached in
 * the same slot.
 */
#include "ui/toolkit/Fonts.h"

#include "resources/ZavrinFontsData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <mutex>
#include <set>

namespace zavrin::ui
{
namespace detail
{
namespace
{

struct EmbeddedFace
{
    // The address of the generated pointer, not of the bytes, so it is dereferenced once when the
    // face is built.
    const char* const* data;
    int size;
    // Used for the log text and to remember which failures were reported; it does not select the
    // font.
    const char* name;
};

EmbeddedFace embeddedFace(FaceSlot face)
{
    switch (face)
    {
    case FaceSlot::Regular:
        return {&ZavrinFontsData::GeistRegular_ttf, ZavrinFontsData::GeistRegular_ttfSize, "Geist Regular"};
    case FaceSlot::Medium:
        return {&ZavrinFontsData::GeistMedium_ttf, ZavrinFontsData::GeistMedium_ttfSize, "Geist Medium"};
    case FaceSlot::SemiBold:
        return {&ZavrinFontsData::GeistSemiBold_ttf, ZavrinFontsData::GeistSemiBold_ttfSize,
                "Geist SemiBold"};
    case FaceSlot::Bold:
        return {&ZavrinFontsData::GeistBold_ttf, ZavrinFontsData::GeistBold_ttfSize, "Geist Bold"};
    case FaceSlot::MonoRegular:
        break;
    }
    return {&ZavrinFontsData::GeistMonoRegular_ttf, ZavrinFontsData::GeistMonoRegular_ttfSize,
            "Geist Mono Regular"};
}

// Whether a failed face was already reported; kept apart from the cache so releasing the faces
// does not make the report repeat with every window.
bool firstFailureOf(const juce::String& faceName)
{
    // Insertion succeeds only for a name not yet in the set, so checking and recording are one
    // step under the lock.
    static std::mutex mutex;
    static std::set<juce::String> reported;
    const std::lock_guard lock(mutex);
    return reported.insert(faceName).second;
}

// JUCE hands font bytes to FreeType and dereferences the face without checking that FreeType could
// read it (or that it has a character map), so bytes are checked here before JUCE sees them.
bool freeTypeCanRead(const void* data, std::size_t size)
{
    // FreeType takes the size as a signed long, so a larger one would not survive the cast.
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(LONG_MAX))
        return false;
    // A library instance just for this check; the face must be released before it.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool readable = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0,
                                       &face) == 0;
    if (readable)
    {
        readable = face->num_charmaps > 0 && face->family_name != nullptr;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return readable;
}

} // namespace

// Each limit belongs to the heavier face: 500 gives Medium, and 650 fails the first two tests and
// gives SemiBold.
FaceSlot faceSlotForWeight(int weight)
{
    if (weight < 500)
        return FaceSlot::Regular;
    if (weight < 600)
        return FaceSlot::Medium;
    if (weight < 700)
        return FaceSlot::SemiBold;
    return FaceSlot::Bold;
}

// Returns a reference so that typefaceFor can fill the slot in place.
juce::Typeface::Ptr& TypefaceCaches::slot(FaceSlot face)
{
    switch (face)
    {
    case FaceSlot::Regular:
        return regular;
    case FaceSlot::Medium:
        return medium;
    case FaceSlot::SemiBold:
        return semiBold;
    case FaceSlot::Bold:
        return bold;
    case FaceSlot::MonoRegular:
        break;
    }
    return monoRegular;
}

// Only the cache's own references go. A Font still in use keeps its typeface alive until that Font
// is gone.
void TypefaceCaches::releaseAll()
{
    regular = nullptr;
    medium = nullptr;
    semiBold = nullptr;
    bold = nullptr;
    monoRegular = nullptr;
    spare = nullptr;
}

TypefaceCaches& typefaceCaches()
{
    static TypefaceCaches caches;
    return caches;
}

juce::Typeface::Ptr makeTypefaceOrFallback(const void* data, std::size_t size, const juce::String& faceName)
{
    if (freeTypeCanRead(data, size))
    {
        const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(data, size);
        if (typeface != nullptr && typeface->getName().isNotEmpty())
            return typeface;
    }

    if (firstFailureOf(faceName))
        juce::Logger::writeToLog("Fonts: the embedded face " + faceName +
                                 " could not be read; using the default sans face instead");
    // JUCE resolves its default sans name to a face installed on the machine.
    return juce::Font::getDefaultTypefaceForFont(juce::Font(14.0f));
}

juce::Typeface::Ptr typefaceFor(FaceSlot face)
{
    // Must stay a reference: the assignment below is what stores the face. A fallback is stored
    // too, so unreadable bytes are not tried again until releaseAll() empties the slot.
    juce::Typeface::Ptr& cached = typefaceCaches().slot(face);
    if (cached == nullptr)
    {
        const EmbeddedFace embedded = embeddedFace(face);
        cached = makeTypefaceOrFallback(*embedded.data, static_cast<std::size_t>(embedded.size), embedded.name);
    }
    return cached;
}

} // namespace detail

juce::Font sansFontPt(float pointSize, int weight)
{
    return juce::Font(detail::typefaceFor(detail::faceSlotForWeight(weight))).withPointHeight(pointSize);
}

juce::Font sansFont(float pixelHeight, int /*weight*/)
{
    // JUCE's height spans ascent plus descent, whereas a point height sets the em size, so equal
    // numbers give different letter sizes in sansFont and sansFontPt.
    return juce::Font(detail::typefaceFor(detail::FaceSlot::Bold)).withHeight(pixelHeight);
}

juce::Font monoFontPt(float pointSize)
{
    return juce::Font(detail::typefaceFor(detail::FaceSlot::MonoRegular)).withPointHeight(pointSize);
}

} // namespace zavrin::ui
