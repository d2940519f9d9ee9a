#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// Fonts of the embedded Geist family. Each face is parsed from its embedded file once and kept in a
// small cache until the main window goes away; every font request after that only copies a
// reference-counted pointer, cheap enough for any paint call.

namespace zavrin::ui
{

// A face of Geist at a point size: below weight 500 Regular, 500-599 Medium, 600-699 SemiBold, 700
// and above Bold. JUCE sizes the text from the face's own metrics, so the pixel height is larger.
juce::Font sansFontPt(float pointSize, int weight);

// The Bold face with its height set in pixels; every caller wants Bold, so the weight is not used.
juce::Font sansFont(float pixelHeight, int weight);

// Geist Mono Regular at a point size.
juce::Font monoFontPt(float pointSize);

namespace detail
{

enum class FaceSlot
{
    Regular,
    Medium,
    SemiBold,
    Bold,
    MonoRegular,
};

FaceSlot faceSlotForWeight(int weight);

// The faces made so far, null until first asked for. The sixth slot holds no face.
struct TypefaceCaches
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr medium;
    juce::Typeface::Ptr semiBold;
    juce::Typeface::Ptr bold;
    juce::Typeface::Ptr monoRegular;
    juce::Typeface::Ptr spare;

    juce::Typeface::Ptr& slot(FaceSlot face);

    // Drops every face; the next request makes it again. The main window does this as it closes.
    void releaseAll();
};

// The process-wide cache. Fonts are asked for on the message thread only, so it takes no lock.
TypefaceCaches& typefaceCaches();

// The cached face of a slot, made from its embedded file when the slot is empty.
juce::Typeface::Ptr typefaceFor(FaceSlot face);

// Makes a face from the bytes of a font file. Bytes FreeType cannot read give JUCE's default sans
// face instead, so text still shows; that is logged the first time it happens for `faceName`.
juce::Typeface::Ptr makeTypefaceOrFallback(const void* data, std::size_t size, const juce::String& faceName);

} // namespace detail

} // namespace zavrin::ui
