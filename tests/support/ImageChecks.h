#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

// Picture tests: paint offscreen at display scale 1 or 2, read pixels, and compare with small stored
// reference images. Text is never compared by its pixels (glyph rasterising differs between
// machines); measure its width or the box of its ink instead.
//
//     const juce::Image image = zavrin::test::paintImage(60, 40, 2.0f, [](juce::Graphics& g) { ... });
//     EXPECT_TRUE(zavrin::test::matchesReference(image, ZAVRIN_TEST_REFERENCES "/halo-2x.png"));
//
// A missing or different reference fails with the actual picture and a diff image written under
// test-images/ in the build folder. Run with ZAVRIN_UPDATE_REFERENCES=1 to write the references
// again; the comparisons then fail, so a run that rewrites them never passes by matching itself.

namespace zavrin::test
{

// A transparent ARGB image of width x height logical pixels at the scale, painted by `paint` in
// logical coordinates.
juce::Image paintImage(int width, int height, float scale, const std::function<void(juce::Graphics&)>& paint);

// The component and its children painted at the scale (see renderComponentImage).
juce::Image paintComponent(juce::Component& component, float scale);

// The unpremultiplied colour of a pixel (transparent outside the image).
juce::Colour pixelAt(const juce::Image& image, int x, int y);

// The smallest rectangle holding every pixel whose alpha is above the threshold; empty when none.
juce::Rectangle<int> inkBounds(const juce::Image& image, int alphaThreshold = 0);

// How far a picture may stray from its reference: anti-aliased edges move a little between
// rasterisers, so a small share of pixels may differ by more than the per-channel tolerance.
struct ReferenceTolerance
{
    int channel = 8;                // largest difference of any channel (premultiplied ARGB) that counts as equal
    double differingShare = 0.01;   // share of pixels allowed to differ by more than that
};

::testing::AssertionResult matchesReference(const juce::Image& image, const juce::String& referencePath,
                                            ReferenceTolerance tolerance = {});

} // namespace zavrin::test
