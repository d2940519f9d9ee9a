// The plug-in state as a host hands it back: any bytes are read; a state that reads is put into a
// running engine, one block is rendered from it, and the engine's state is written and read again.
// The rendered block must be finite, and the written text must read back and write to the same text.

#include "documents/PluginState.h"
#include "engine/engine/Engine.h"
#include "engine/sequencer/AudioBlock.h"
#include "engine/sequencer/PerformanceSchedule.h"
#include "fuzz/ReaderRoundTrip.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace
{

constexpr int kBlock = 256;

zavrin::Engine& preparedEngine()
{
    static const std::unique_ptr<zavrin::Engine> engine = []
    {
        auto made = std::make_unique<zavrin::Engine>();
        made->prepare(48000.0, kBlock);
        return made;
    }();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zavrin::EngineSnapshot snapshot;
    if (!zavrin::fromJsonString(text, snapshot))
    {
        if (!(snapshot == zavrin::EngineSnapshot{}))
            zavrin::fuzz::fail("a refused state changed its target");
        return 0;
    }

    zavrin::Engine& engine = preparedEngine();
    engine.restoreSnapshot(snapshot);
    engine.simplifiedMode = snapshot.simplified;

    static std::array<float, kBlock> left{};
    static std::array<float, kBlock> right{};
    float* channels[] = {left.data(), right.data()};
    engine.render(zavrin::AudioBlock{channels, 2, kBlock}, zavrin::PerformanceSchedule{}, nullptr);
    for (int i = 0; i < kBlock; ++i)
        if (!std::isfinite(left[static_cast<std::size_t>(i)]) || !std::isfinite(right[static_cast<std::size_t>(i)]))
            zavrin::fuzz::fail("a restored state rendered a sample that is not finite");

    zavrin::EngineSnapshot saved = engine.saveSnapshot();
    saved.activePerformanceId = snapshot.activePerformanceId;
    saved.synthPresetSourceId = snapshot.synthPresetSourceId;
    saved.chordBankSourceId = snapshot.chordBankSourceId;
    saved.phraseBankSourceId = snapshot.phraseBankSourceId;
    saved.modMatrixSelectedSource = snapshot.modMatrixSelectedSource;
    saved.modMatrixSelectedDest = snapshot.modMatrixSelectedDest;
    saved.lfoPanelSelectedLfo = snapshot.lfoPanelSelectedLfo;
    saved.pianoMode = snapshot.pianoMode;
    const std::string written = zavrin::toJsonString(saved);

    zavrin::EngineSnapshot again;
    if (!zavrin::fromJsonString(written, again))
        zavrin::fuzz::fail("the written state does not read back");
    if (zavrin::toJsonString(again) != written)
        zavrin::fuzz::fail("writing the state read back gives another text");
    return 0;
}
