/*
 * Loads the catalogue, plans single zones by sample name and renders them through one
 * SampleRenderer on the General MIDI soundfont. The first test renders the same plan twice with
 * another zone in between and compares the two results exactly. The second checks the pitch,
 * length and FLAC header of zones whose keys need care. Both load the catalogue and initialise the
 * library before they construct the renderer, and stop early if it reports an error on opening.
 */
#include "tools/resgen/SampleRenderer.h"
#include "tools/resgen/Catalogue.h"
#include "tools/resgen/Recipes.h"

#include <gtest/gtest.h>

#include <string>

using namespace zavrin::resgen;

namespace
{

RenderPlan planFor(const Catalogue& catalogue, const std::string& sampleName)
{
    for (size_t i = 0; i < catalogue.zones.size(); ++i)
        if (catalogue.zones[i].sampleName == sampleName)
        {
            // The index in the catalogue, not the name, is what planZone takes. A name that no
            // zone carries is recorded as a failure below and yields a default plan.
            RenderPlan plan;
            std::string error;
            planZone(catalogue, static_cast<int>(i), plan, error);
            return plan;
        }
    ADD_FAILURE() << "no zone " << sampleName;
    return {};
}

} // namespace

// A synthesiser carries state from note to note; the generator must not let it into the material.
TEST(SampleRenderer, TheSamePlanRendersTheSameRecordingWhateverCameBefore)
{
    Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(loadCatalogue(ZAVRIN_CATALOGUE_DIR, catalogue, error)) << error;
    SampleRenderer::initialiseLibrary();
    SampleRenderer renderer(ZAVRIN_GM_SOUNDFONT);
    ASSERT_TRUE(renderer.openError().empty()) << renderer.openError();

    const RenderPlan bell = planFor(catalogue, "Bells_Cs3");
    Recording first, between, again;
    ASSERT_TRUE(renderer.render(bell, first)) << first.error;
    ASSERT_TRUE(renderer.render(planFor(catalogue, "Marimba_C4_v1"), between)) << between.error;
    ASSERT_TRUE(renderer.render(bell, again)) << again.error;
    EXPECT_EQ(first.samples, again.samples);
    EXPECT_EQ(first.flac, again.flac);
    // Guards the two equalities above: a renderer that gave the same samples for every plan would
    // pass them.
    EXPECT_NE(first.samples, between.samples);
}

TEST(SampleRenderer, AKeyTheSoundfontMapsAnOctaveOffIsPlayedFromANeighbour)
{
    Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(loadCatalogue(ZAVRIN_CATALOGUE_DIR, catalogue, error)) << error;
    SampleRenderer::initialiseLibrary();
    SampleRenderer renderer(ZAVRIN_GM_SOUNDFONT);
    struct Case
    {
        const char* sampleName;
        int key;
    };
    // The harp plays key 48 an octave high; harmonics of the guitar sound two octaves up.
    const Case cases[] = {{"Picked_Upright_C3", 48}, {"Guitar_Harmonics_C4", 60}, {"Flute_A4", 69}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleName);
        Recording recording;
        ASSERT_TRUE(renderer.render(planFor(catalogue, c.sampleName), recording)) << recording.error;
        // Half a semitone of tolerance accepts slight detuning, while a note an octave off would
        // miss by 12.
        EXPECT_NEAR(recording.rootNote, c.key, 0.5);
        EXPECT_GE(recording.samples.size(), kMinimumSamples);
        EXPECT_EQ(std::string(recording.flac.begin(), recording.flac.begin() + 4), "fLaC");
    }
}
