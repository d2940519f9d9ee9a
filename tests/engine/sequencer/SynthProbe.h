#pragma once

// Watches the synthesiser the sequencer drives: which notes were started and with what velocity
// (through its note-on observer), and which of its voices still hold a note (sounding and not yet
// released).

#include "engine/voices/SynthEngine.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zavrin::test
{

struct StartedNote
{
    int note = 0;
    float velocity = 0.0f;
};

class SynthProbe
{
public:
    SynthProbe() : engine(std::make_unique<SynthEngine>())
    {
        engine->prepare(48000.0);
        log.reserve(4096); // recording a note start must not allocate inside allocation checks
        engine->noteOnObserver = &SynthProbe::record;
        engine->noteOnObserverContext = this;
    }

    SynthProbe(const SynthProbe&) = delete;
    SynthProbe& operator=(const SynthProbe&) = delete;

    SynthEngine& synth() noexcept { return *engine; }

    // The synthesiser's chord size, which also sets how many voices it may use (three per note).
    void setPolyphony(int voices) noexcept { engine->setChordSize(static_cast<PolyphonyCount>(voices)); }

    // Notes started since the last `clearStarted`, in order.
    const std::vector<StartedNote>& started() const noexcept { return log; }
    void clearStarted() noexcept { log.clear(); }

    // Notes of the voices still held, ascending.
    std::vector<int> held() const
    {
        std::vector<int> notes;
        for (const auto& voice : engine->voices)
        {
            const EnvelopeStage stage = voice.ampStage();
            if (stage != EnvelopeStage::idle && stage != EnvelopeStage::release)
                notes.push_back(voice.currentNote());
        }
        std::sort(notes.begin(), notes.end());
        return notes;
    }

private:
    static void record(void* context, int note, float velocity)
    {
        auto* self = static_cast<SynthProbe*>(context);
        if (self->log.size() < self->log.capacity())
            self->log.push_back({note, velocity});
    }

    std::unique_ptr<SynthEngine> engine;
    std::vector<StartedNote> log;
};

} // namespace zavrin::test
