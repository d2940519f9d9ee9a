/*
 * Holds the compile-time table of controls and answers three questions about it: which row belongs
 * to an id, which id belongs to a token, and which counter slot a control with a bounded value
 * occupies. Two helpers build the rows, one for controls without a value and one for controls with
 * a range. An id doubles as a row index, so compile-time checks tie the table's order to the
 * numbering of the ids, and its bounded rows to the size of the counter store. The table is
 * constant, so reading it needs no lock and no set-up call.
 */
#include "online/registries/ControlRegistry.h"

#include "engine/chords/Chord.h"
#include "online/registries/ControlValueLabels.h"
#include "online/registries/RegistryLookup.h"

#include <array>

namespace zavrin
{
namespace
{

// Value names used by one control each.
constexpr std::array<std::string_view, 3> kPhraseEditorStepGridLabels = {
    "Phrase Editor Step", "Velocity Editor Step", "Strum Editor Step"};
// There is one label per value, counted from 0. The row that uses this array has the maximum 1 and
// therefore needs exactly two labels. boundedRowsFitTheCounters() compares the two numbers, so
// adding a third mode here without raising the maximum of that row to 2 stops the build.
constexpr std::array<std::string_view, 2> kSynthModeLabels = {"Simplified", "Advanced"};
// The value is one less than the number in the text: lfoIndex 0 goes with "LFO 1" and lfoIndex 1
// with "LFO 2". bounded() takes the labels as a span, which does not own what it refers to, so
// label arrays have to be constants with static storage like this one and not temporaries.
constexpr std::array<std::string_view, 2> kLfoSelectLabels = {"LFO 1", "LFO 2"};
// Position is the only link between a value and its text: structureIndex 0 goes with A and 1 with
// B. Swapping the two would still pass the compile-time check, which compares only the number of
// labels, yet it would change what the counted values mean.
constexpr std::array<std::string_view, 2> kFilterStructureLabels = {"A", "B"};

using C = ControlId;
using K = InteractionKind;

// A control without a bounded property: one instance, no value.
constexpr ControlEntry plain(ControlId id, std::string_view token, std::string_view label,
                             std::string_view group, InteractionKind kind)
{
    // The fields are filled by position, so the order here must match the members of ControlEntry.
    // The last four constants mark a control without a value, and boundedRowsFitTheCounters()
    // demands exactly this combination. The maximum is -1 and not 0 because 0 is a real maximum
    // that allows the value 0. Gestures of such a control have to be reported with a negative
    // value: for 0 or more, record() finds no property name and drops them.
    return {id, token, label, group, kind, 1, std::nullopt, -1, {}};
}

// A control whose gestures carry a value from 0 to maximum.
constexpr ControlEntry bounded(ControlId id, std::string_view token, std::string_view label,
                               std::string_view group, InteractionKind kind, std::int32_t instances,
                               std::string_view property, std::int32_t maximum,
                               std::span<const std::string_view> valueLabels = {})
{
    // The maximum is the largest value allowed, not the number of values, and it is independent of
    // the instance count. The 16 chord pads report a padIndex from 0 to 15, but the five instances
    // of SimplifiedModAmount report a cell from 0 to 155, and the single instance of
    // ChordBankMidiAssign reports a padIndex up to 15. Leaving out the labels gives an empty span,
    // which the checks accept as a range whose values have no names.
    return {id, token, label, group, kind, instances, property, maximum, valueLabels};
}

// clang-format off
constexpr std::array<ControlEntry, kControlCount> kControls = {
    plain(C::HeaderPerformanceSelector, "header.performance_selector", "Performance Selector", "Header", K::Select),
    plain(C::HeaderPerformanceSave, "header.performance_save", "Save Performance", "Header", K::Press),
    plain(C::HeaderPerformanceSaveAs, "header.performance_save_as", "Save Performance As", "Header", K::Press),
    plain(C::HeaderPerformanceDelete, "header.performance_delete", "Delete Performance", "Header", K::Press),
    plain(C::HeaderHelp, "header.help", "Help", "Header", K::Press),
    plain(C::HeaderGlobalSettings, "header.global_settings", "Global Settings", "Header", K::Press),
    plain(C::HeaderSendFeedback, "header.send_feedback", "Send Feedback", "Header", K::Press),
    plain(C::ChordBankSelector, "chord_bank.selector", "Chord Bank Selector", "Chord Bank", K::Select),
    plain(C::ChordBankSave, "chord_bank.save", "Save Chord Bank", "Chord Bank", K::Press),
    plain(C::ChordBankSaveAs, "chord_bank.save_as", "Save Chord Bank As", "Chord Bank", K::Press),
    plain(C::ChordBankDelete, "chord_bank.delete", "Delete Chord Bank", "Chord Bank", K::Press),
    plain(C::ChordBankEdit, "chord_bank.edit", "Edit", "Chord Bank", K::Toggle),
    plain(C::ChordBankUndo, "chord_bank.undo", "Undo", "Chord Bank", K::Press),
    bounded(C::ChordBankPad, "chord_bank.pad", "Chord Pad", "Chord Bank", K::PadPress, 16, "padIndex", 15),
    bounded(C::ChordBankPadDoubleClickSearch, "chord_bank.pad_double_click_search", "Chord Pad Search", "Chord Bank", K::PadPress, 16, "padIndex", 15),
    bounded(C::ChordBankPadDragReorder, "chord_bank.pad_drag_reorder", "Chord Pad Reorder", "Chord Bank", K::Drag, 16, "padIndex", 15),
    plain(C::ChordBankMarquee, "chord_bank.marquee", "Marquee", "Chord Bank", K::Drag),
    plain(C::ChordBankOctaveDown, "chord_bank.octave_down", "Octave Down", "Chord Bank", K::Press),
    plain(C::ChordBankOctaveUp, "chord_bank.octave_up", "Octave Up", "Chord Bank", K::Press),
    plain(C::ChordBankKey, "chord_bank.key", "Key", "Chord Bank", K::Select),
    plain(C::ChordBankQuality, "chord_bank.quality", "Quality", "Chord Bank", K::Select),
    plain(C::ChordBankExtend, "chord_bank.extend", "Extend", "Chord Bank", K::Select),
    plain(C::ChordBankSuspend, "chord_bank.suspend", "Suspend", "Chord Bank", K::Select),
    plain(C::ChordBankTension, "chord_bank.tension", "Tension", "Chord Bank", K::Select),
    plain(C::ChordBankSuggest, "chord_bank.suggest", "Suggest", "Chord Bank", K::Press),
    plain(C::PhraseBankSelector, "phrase_bank.selector", "Phrase Bank Selector", "Phrase Bank", K::Select),
    plain(C::PhraseBankSave, "phrase_bank.save", "Save Phrase Bank", "Phrase Bank", K::Press),
    plain(C::PhraseBankSaveAs, "phrase_bank.save_as", "Save Phrase Bank As", "Phrase Bank", K::Press),
    plain(C::PhraseBankDelete, "phrase_bank.delete", "Delete Phrase Bank", "Phrase Bank", K::Press),
    plain(C::PhraseBankEdit, "phrase_bank.edit", "Edit", "Phrase Bank", K::Toggle),
    plain(C::PhraseBankUndo, "phrase_bank.undo", "Undo", "Phrase Bank", K::Press),
    bounded(C::PhraseBankPad, "phrase_bank.pad", "Phrase Pad", "Phrase Bank", K::PadPress, 16, "padIndex", 15),
    bounded(C::PhraseBankPadDragReorder, "phrase_bank.pad_drag_reorder", "Phrase Pad Reorder", "Phrase Bank", K::Drag, 16, "padIndex", 15),
    plain(C::PhraseBankMarquee, "phrase_bank.marquee", "Marquee", "Phrase Bank", K::Drag),
    bounded(C::PhraseBankInlineRename, "phrase_bank.inline_rename", "Rename Phrase Pad", "Phrase Bank", K::Commit, 16, "padIndex", 15),
    plain(C::PhraseBankDensity, "phrase_bank.density", "Density", "Phrase Bank", K::Select),
    plain(C::PhraseBankVoicing, "phrase_bank.voicing", "Voicing", "Phrase Bank", K::Select),
    plain(C::PhraseBankDuration, "phrase_bank.duration", "Duration", "Phrase Bank", K::Select),
    plain(C::PhraseBankAccent, "phrase_bank.accent", "Accent", "Phrase Bank", K::Select),
    plain(C::PhraseBankShift, "phrase_bank.shift", "Shift", "Phrase Bank", K::Select),
    plain(C::PhraseBankSuggest, "phrase_bank.suggest", "Suggest", "Phrase Bank", K::Press),
    plain(C::PhraseBankDivideByTwo, "phrase_bank.divide_by_two", "Divide By Two", "Phrase Bank", K::Press),
    plain(C::PhraseBankTriplet, "phrase_bank.triplet", "Triplet", "Phrase Bank", K::Press),
    plain(C::PhraseEditorTabPhrase, "phrase_editor.tab_phrase", "Tab Phrase", "Phrase Editor", K::Press),
    plain(C::PhraseEditorTabVelocity, "phrase_editor.tab_velocity", "Tab Velocity", "Phrase Editor", K::Press),
    plain(C::PhraseEditorTabStrum, "phrase_editor.tab_strum", "Tab Strum", "Phrase Editor", K::Press),
    plain(C::PhraseEditorGridSubdivision, "phrase_editor.grid_subdivision", "Grid Subdivision", "Phrase Editor", K::Select),
    plain(C::PhraseEditorLoopStart, "phrase_editor.loop_start", "Loop Start", "Phrase Editor", K::Select),
    plain(C::PhraseEditorLoopEnd, "phrase_editor.loop_end", "Loop End", "Phrase Editor", K::Select),
    bounded(C::PhraseEditorStepGrid, "phrase_editor.step_grid", "Step Grid", "Phrase Editor", K::Drag, 1, "editorMode", 2, kPhraseEditorStepGridLabels),
    plain(C::PerformanceSwingLurch, "performance.swing_lurch", "Swing Lurch", "Performance", K::Drag),
    plain(C::PerformanceDynamics, "performance.dynamics", "Dynamics", "Performance", K::Drag),
    plain(C::PerformanceImprov, "performance.improv", "Improv", "Performance", K::Drag),
    plain(C::PerformanceGlide, "performance.glide", "Glide", "Performance", K::Drag),
    plain(C::PerformanceGate, "performance.gate", "Gate", "Performance", K::Drag),
    plain(C::PerformanceStrum, "performance.strum", "Strum", "Performance", K::Drag),
    plain(C::PerformanceBeatSelector, "performance.beat_selector", "Beat Selector", "Performance", K::Select),
    plain(C::PerformanceHoldChord, "performance.hold_chord", "Hold Chord", "Performance", K::Toggle),
    plain(C::PerformanceHoldPhrase, "performance.hold_phrase", "Hold Phrase", "Performance", K::Toggle),
    plain(C::PerformanceSynthJoystick, "performance.synth_joystick", "Synth Joystick", "Performance", K::Drag),
    plain(C::LfoShape, "lfo.shape", "LFO Shape", "LFO", K::Select),
    bounded(C::LfoRateButton, "lfo.rate_button", "LFO Rate", "LFO", K::Select, 11, "rateIndex", 10, kLfoRateLabels),
    plain(C::LfoDotted, "lfo.dotted", "LFO Dotted", "LFO", K::Toggle),
    plain(C::SynthPresetSelector, "synth.preset_selector", "Preset Selector", "Advanced Synth Settings", K::Select),
    plain(C::SynthPresetSave, "synth.preset_save", "Save Preset", "Advanced Synth Settings", K::Press),
    plain(C::SynthPresetSaveAs, "synth.preset_save_as", "Save Preset As", "Advanced Synth Settings", K::Press),
    plain(C::SynthPresetDelete, "synth.preset_delete", "Delete Preset", "Advanced Synth Settings", K::Press),
    plain(C::SynthVoicePanning, "synth.voice_panning", "Panning (Legacy Combined)", "Synth Settings", K::Drag),
    plain(C::SynthVoice1Source, "synth.voice1_source", "Voice 1 Source", "Advanced Synth Settings", K::Select),
    plain(C::SynthVoice1Vintage, "synth.voice1_vintage", "Voice 1 Vintage", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthVoice1FilterRouting, "synth.voice1_filter_routing", "Voice 1 Filter Routing", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthVoice1Octave, "synth.voice1_octave", "Voice 1 Octave", "Advanced Synth Settings", K::Drag),
    plain(C::SynthVoice1Volume, "synth.voice1_volume", "Voice 1 Volume", "Advanced Synth Settings", K::Drag),
    plain(C::SynthVoice2Source, "synth.voice2_source", "Voice 2 Source", "Advanced Synth Settings", K::Select),
    plain(C::SynthVoice2Vintage, "synth.voice2_vintage", "Voice 2 Vintage", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthVoice2FilterRouting, "synth.voice2_filter_routing", "Voice 2 Filter Routing", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthVoice2Octave, "synth.voice2_octave", "Voice 2 Octave", "Advanced Synth Settings", K::Drag),
    plain(C::SynthVoice2Volume, "synth.voice2_volume", "Voice 2 Volume", "Advanced Synth Settings", K::Drag),
    plain(C::SynthPercussionSource, "synth.percussion_source", "Percussion Source", "Advanced Synth Settings", K::Select),
    plain(C::SynthPercussionAmpEnvRouting, "synth.percussion_amp_env_routing", "Percussion Amp Env Routing", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthPercussionDecay, "synth.percussion_decay", "Percussion Decay", "Advanced Synth Settings", K::Drag),
    plain(C::SynthPercussionVolume, "synth.percussion_volume", "Percussion Volume", "Advanced Synth Settings", K::Drag),
    plain(C::SynthFilterType, "synth.filter_type", "Filter Type", "Advanced Synth Settings", K::Select),
    plain(C::SynthFilterCutoff, "synth.filter_cutoff", "Filter Cutoff", "Advanced Synth Settings", K::Drag),
    plain(C::SynthFilterResonance, "synth.filter_resonance", "Filter Resonance", "Advanced Synth Settings", K::Drag),
    plain(C::SynthFilterEnvAmount, "synth.filter_env_amount", "Filter Env Amount", "Advanced Synth Settings", K::Drag),
    plain(C::SynthFilterEnvAttack, "synth.filter_env_attack", "Filter Env Attack", "Advanced Synth Settings", K::Drag),
    plain(C::SynthFilterEnvDecay, "synth.filter_env_decay", "Filter Env Decay", "Advanced Synth Settings", K::Drag),
    plain(C::SynthFilterEnvSustain, "synth.filter_env_sustain", "Filter Env Sustain", "Advanced Synth Settings", K::Drag),
    plain(C::SynthFilterEnvRelease, "synth.filter_env_release", "Filter Env Release", "Advanced Synth Settings", K::Drag),
    plain(C::SynthAmpEnvAttack, "synth.amp_env_attack", "Amp Env Attack", "Advanced Synth Settings", K::Drag),
    plain(C::SynthAmpEnvDecay, "synth.amp_env_decay", "Amp Env Decay", "Advanced Synth Settings", K::Drag),
    plain(C::SynthAmpEnvSustain, "synth.amp_env_sustain", "Amp Env Sustain", "Advanced Synth Settings", K::Drag),
    plain(C::SynthAmpEnvRelease, "synth.amp_env_release", "Amp Env Release", "Advanced Synth Settings", K::Drag),
    bounded(C::SynthEffectSelector, "synth.effect_selector", "Effect", "Advanced Synth Settings", K::Select, 5, "slot", 4, kEffectSlotNames),
    bounded(C::SynthEffectControl1, "synth.effect_control1", "Effect Control 1", "Advanced Synth Settings", K::Drag, 5, "slot", 4),
    bounded(C::SynthEffectControl2, "synth.effect_control2", "Effect Control 2", "Advanced Synth Settings", K::Drag, 5, "slot", 4),
    bounded(C::SynthEffectDryWet, "synth.effect_dry_wet", "Effect Dry/Wet", "Advanced Synth Settings", K::Drag, 5, "slot", 4),
    plain(C::SimplifiedVoice, "simplified.voice", "Voice", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedPercussion, "simplified.percussion", "Percussion", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedFilterEnable, "simplified.filter_enable", "Filter Enable", "Simplified Synth Settings", K::Toggle),
    plain(C::SimplifiedFilter, "simplified.filter", "Filter", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedFilterShape, "simplified.filter_shape", "Filter Shape", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedAmpShape, "simplified.amp_shape", "Amp Shape", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedGrit, "simplified.grit", "Grit", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedCrush, "simplified.crush", "Crush", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedSpace, "simplified.space", "Space", "Simplified Synth Settings", K::Drag),
    bounded(C::SimplifiedModSourceSelect, "simplified.mod_source_select", "Mod Source", "Simplified Synth Settings", K::Select, 5, "cell", 155),
    bounded(C::SimplifiedModAmount, "simplified.mod_amount", "Mod Amount", "Simplified Synth Settings", K::Drag, 5, "cell", 155),
    bounded(C::SimplifiedEffectBypass, "simplified.effect_bypass", "Bypass", "Simplified Synth Settings", K::Toggle, 3, "effect", 2),
    bounded(C::ModMatrixCellToggle, "mod_matrix.cell_toggle", "Cell", "Modulation Matrix", K::Toggle, 1, "cell", 155),
    bounded(C::ModMatrixCellAmountDrag, "mod_matrix.cell_amount_drag", "Cell Amount", "Modulation Matrix", K::Drag, 1, "cell", 155),
    bounded(C::ModMatrixAmountKnob, "mod_matrix.amount_knob", "Amount", "Modulation Matrix", K::Drag, 1, "cell", 155),
    plain(C::ModMatrixDestinationSelect, "mod_matrix.destination_select", "Destination Select", "Modulation Matrix", K::Select),
    plain(C::ModMatrixClearAll, "mod_matrix.clear_all", "Clear All", "Modulation Matrix", K::Press),
    plain(C::ModMatrixClearAllConfirm, "mod_matrix.clear_all_confirm", "Clear All Confirm", "Modulation Matrix", K::Press),
    plain(C::ModMatrixClearAllCancel, "mod_matrix.clear_all_cancel", "Clear All Cancel", "Modulation Matrix", K::Press),
    plain(C::ModMatrixClearAllClose, "mod_matrix.clear_all_close", "Clear All Close", "Modulation Matrix", K::Press),
    plain(C::ModMatrixClearAllDontShowAgain, "mod_matrix.clear_all_dont_show_again", "Clear All Don't Show Again", "Modulation Matrix", K::Toggle),
    plain(C::ModMatrixClearAllDismiss, "mod_matrix.clear_all_dismiss", "Scrim/Escape Dismiss", "Modulation Matrix", K::Press),
    plain(C::FooterPlayPause, "footer.play_pause", "Play/Pause", "Footer", K::Toggle),
    plain(C::FooterSync, "footer.sync", "Sync", "Footer", K::Toggle),
    plain(C::FooterMidiLearn, "footer.midi_learn", "MIDI Learn", "Footer", K::Toggle),
    plain(C::FooterPianoMode, "footer.piano_mode", "Piano Mode", "Footer", K::Toggle),
    plain(C::FooterTempo, "footer.tempo", "Tempo", "Footer", K::Drag),
    plain(C::FooterTapTempo, "footer.tap_tempo", "Tap Tempo", "Footer", K::Press),
    plain(C::FooterChordQuantize, "footer.chord_quantize", "Chord Quantize", "Footer", K::Select),
    plain(C::FooterPhraseQuantize, "footer.phrase_quantize", "Phrase Quantize", "Footer", K::Select),
    plain(C::FooterOutputFader, "footer.output_fader", "Output Fader", "Footer", K::Drag),
    plain(C::ChordSearchEdit, "chord_search.edit", "Search", "Chord Search", K::Commit),
    plain(C::ChordSearchResultSelect, "chord_search.result_select", "Result", "Chord Search", K::Select),
    plain(C::ChordSearchKeyboardNav, "chord_search.keyboard_nav", "Keyboard Navigate", "Chord Search", K::Select),
    plain(C::ChordSearchPlay, "chord_search.play", "Play", "Chord Search", K::Press),
    plain(C::ChordSearchAutoPreview, "chord_search.auto_preview", "Auto Preview", "Chord Search", K::Toggle),
    bounded(C::ChordSearchVoicingShape, "chord_search.voicing_shape", "Voicing Shape", "Chord Search", K::Select, 5, "shape", 4, kChordVoicingShapeLabels),
    plain(C::ChordSearchNoRoot, "chord_search.no_root", "No Root", "Chord Search", K::Toggle),
    plain(C::ChordSearchInversionDown, "chord_search.inversion_down", "Inversion Down", "Chord Search", K::Press),
    plain(C::ChordSearchInversionUp, "chord_search.inversion_up", "Inversion Up", "Chord Search", K::Press),
    plain(C::ChordSearchPadLabelEdit, "chord_search.pad_label_edit", "Pad Label", "Chord Search", K::Commit),
    plain(C::ChordSearchSaveChord, "chord_search.save_chord", "Save Chord", "Chord Search", K::Press),
    plain(C::ChordSearchClose, "chord_search.close", "Close", "Chord Search", K::Press),
    plain(C::ChordSearchEscape, "chord_search.escape", "Escape", "Chord Search", K::Press),
    plain(C::ChordSearchScrimDismiss, "chord_search.scrim_dismiss", "Scrim/Escape Dismiss", "Chord Search", K::Press),
    plain(C::PresetModeSelector, "preset.mode_selector", "Save Mode", "Preset Workflow", K::Select),
    plain(C::PresetNameEdit, "preset.name_edit", "Name Edit", "Preset Workflow", K::Commit),
    plain(C::PresetGlobalCheckbox, "preset.global_checkbox", "Make available to all users", "Preset Workflow", K::Toggle),
    plain(C::PresetSave, "preset.save", "Save", "Preset Workflow", K::Press),
    plain(C::PresetDiscard, "preset.discard", "Discard", "Preset Workflow", K::Press),
    plain(C::PresetDelete, "preset.delete", "Delete", "Preset Workflow", K::Press),
    plain(C::PresetCancel, "preset.cancel", "Cancel", "Preset Workflow", K::Press),
    plain(C::PresetClose, "preset.close", "Close", "Preset Workflow", K::Press),
    plain(C::PresetDontShowAgain, "preset.dont_show_again", "Don't Show Again", "Preset Workflow", K::Toggle),
    plain(C::PresetScrimEscapeDismiss, "preset.scrim_escape_dismiss", "Scrim/Escape Dismiss", "Preset Workflow", K::Press),
    plain(C::MidiLearnActivate, "midi_learn.activate", "Activate", "MIDI Learn", K::Press),
    plain(C::MidiLearnTargetSelect, "midi_learn.target_select", "Target", "MIDI Learn", K::Select),
    plain(C::MidiLearnCancel, "midi_learn.cancel", "Cancel", "MIDI Learn", K::Press),
    plain(C::MidiLearnMappingComplete, "midi_learn.mapping_complete", "Mapping Complete", "MIDI Learn", K::Commit),
    plain(C::SimplifiedModeMismatchSwitch, "simplified_mode_mismatch.switch", "Switch", "Simplified Mode Mismatch", K::Press),
    plain(C::SimplifiedModeMismatchKeep, "simplified_mode_mismatch.keep", "Keep", "Simplified Mode Mismatch", K::Press),
    plain(C::SimplifiedModeMismatchCancel, "simplified_mode_mismatch.cancel", "Cancel", "Simplified Mode Mismatch", K::Press),
    plain(C::SimplifiedModeMismatchClose, "simplified_mode_mismatch.close", "Close", "Simplified Mode Mismatch", K::Press),
    plain(C::SimplifiedModeMismatchDismiss, "simplified_mode_mismatch.dismiss", "Scrim/Escape Dismiss", "Simplified Mode Mismatch", K::Press),
    bounded(C::CrashCourseClose, "crash_course.close", "Close", "Crash Course", K::Press, 1, "step", 3),
    bounded(C::CrashCourseBack, "crash_course.back", "Back", "Crash Course", K::Press, 1, "step", 3),
    bounded(C::CrashCourseNext, "crash_course.next", "Next", "Crash Course", K::Press, 1, "step", 3),
    plain(C::CrashCourseControllerYes, "crash_course.controller_yes", "Uses Controller: Yes", "Crash Course", K::Press),
    plain(C::CrashCourseControllerNo, "crash_course.controller_no", "Uses Controller: No", "Crash Course", K::Press),
    plain(C::CrashCourseMidiChannel, "crash_course.midi_channel", "MIDI Channel", "Crash Course", K::Select),
    bounded(C::CrashCourseMidiDevice, "crash_course.midi_device", "MIDI Device", "Crash Course", K::Toggle, 6, "rowIndex", 5),
    plain(C::CrashCourseHostTempoSync, "crash_course.host_tempo_sync", "Host Tempo Sync", "Crash Course", K::Toggle),
    plain(C::CrashCourseHostTransport, "crash_course.host_transport", "Host Transport", "Crash Course", K::Toggle),
    plain(C::CrashCourseAdvancedMode, "crash_course.advanced_mode", "Advanced Mode", "Crash Course", K::Press),
    plain(C::CrashCourseSimplifiedMode, "crash_course.simplified_mode", "Simplified Mode", "Crash Course", K::Press),
    bounded(C::CrashCourseDismiss, "crash_course.dismiss", "Escape/Scrim Dismiss", "Crash Course", K::Press, 1, "step", 3),
    bounded(C::BankOrientationClose, "bank_orientation.close", "Close", "Bank Orientation", K::Press, 1, "card", 2),
    bounded(C::BankOrientationBack, "bank_orientation.back", "Back", "Bank Orientation", K::Press, 1, "card", 2),
    bounded(C::BankOrientationNext, "bank_orientation.next", "Next", "Bank Orientation", K::Press, 1, "card", 2),
    bounded(C::BankOrientationDismiss, "bank_orientation.dismiss", "Escape/Scrim Dismiss", "Bank Orientation", K::Press, 1, "card", 2),
    plain(C::SettingsGeneralTab, "settings.general_tab", "General Tab", "Global Settings", K::Press),
    plain(C::SettingsAudioMidiTab, "settings.audio_midi_tab", "Audio & MIDI Tab", "Global Settings", K::Press),
    plain(C::SettingsClose, "settings.close", "Close", "Global Settings", K::Press),
    plain(C::SettingsCancel, "settings.cancel", "Cancel", "Global Settings", K::Press),
    plain(C::SettingsDismiss, "settings.dismiss", "Scrim/Escape Dismiss", "Global Settings", K::Press),
    plain(C::SettingsSaveChanges, "settings.save_changes", "Save Changes", "Global Settings", K::Press),
    bounded(C::SettingsSimplifiedSynthMode, "settings.simplified_synth_mode", "Synthesizer Controls", "Global Settings", K::Select, 2, "mode", 1, kSynthModeLabels),
    plain(C::SettingsRestoreDismissedPopups, "settings.restore_dismissed_popups", "Restore Dismissed Popups", "Global Settings", K::Press),
    plain(C::SettingsShowModAmountsInMatrix, "settings.show_mod_amounts_in_matrix", "Show Mod Amounts In Matrix", "Global Settings", K::Toggle),
    bounded(C::SettingsGridLayout, "settings.grid_layout", "Grid Layout", "Global Settings", K::Select, 2, "layout", 1, kGridLayoutLabels),
    bounded(C::SettingsWindowScale, "settings.window_scale", "Window Scale", "Global Settings", K::Select, 8, "scale", 7, kUiScaleLabels),
    plain(C::SettingsVoiceLeading, "settings.voice_leading", "Voice Leading", "Global Settings", K::Toggle),
    plain(C::SettingsTriggerPhraseRestart, "settings.trigger_phrase_restart", "Restart Phrase on Chord Press", "Global Settings", K::Toggle),
    plain(C::SettingsRestartLfoOnChordPress, "settings.restart_lfo_on_chord_press", "Restart LFO On Chord Press", "Global Settings", K::Toggle),
    plain(C::SettingsHostControlsPlayback, "settings.host_controls_playback", "Host DAW Controls Playback", "Global Settings", K::Toggle),
    plain(C::SettingsOutputDevice, "settings.output_device", "Output Device", "Global Settings", K::Select),
    plain(C::SettingsSampleRate, "settings.sample_rate", "Sample Rate", "Global Settings", K::Select),
    plain(C::SettingsBufferSize, "settings.buffer_size", "Buffer Size", "Global Settings", K::Select),
    bounded(C::SettingsMidiDevice, "settings.midi_device", "MIDI Device", "Global Settings", K::Toggle, 6, "rowIndex", 5),
    plain(C::SettingsMidiInputChannel, "settings.midi_input_channel", "MIDI Input Channel", "Global Settings", K::Select),
    plain(C::SettingsClearMidiMappings, "settings.clear_midi_mappings", "Clear MIDI Mappings", "Global Settings", K::Press),
    plain(C::SettingsAutomaticUpdateChecks, "settings.automatic_update_checks", "Automatic Update Checks", "Global Settings", K::Toggle),
    plain(C::SettingsCheckForUpdatesNow, "settings.check_for_updates_now", "Check For Updates Now", "Global Settings", K::Press),
    plain(C::SettingsProductAnalyticsConsent, "settings.product_analytics_consent", "Product Analytics Consent", "Global Settings", K::Toggle),
    plain(C::SettingsStopSharingDeleteAnalytics, "settings.stop_sharing_delete_analytics", "Stop Sharing and Delete Analytics", "Global Settings", K::Press),
    plain(C::SettingsPrivacyNoticeLink, "settings.privacy_notice_link", "Privacy Notice Link", "Global Settings", K::Press),
    plain(C::SettingsAnalyticsDeleteConfirm, "settings.analytics_delete_confirm", "Stop Sharing Data", "Global Settings", K::Press),
    plain(C::SettingsAnalyticsDeleteCancel, "settings.analytics_delete_cancel", "Continue Sharing Data", "Global Settings", K::Press),
    plain(C::SettingsAnalyticsDeleteClose, "settings.analytics_delete_close", "Analytics Delete Close", "Global Settings", K::Press),
    plain(C::SettingsAnalyticsDeleteDismiss, "settings.analytics_delete_dismiss", "Scrim/Escape Dismiss", "Global Settings", K::Press),
    bounded(C::PresetCreated, "preset.created", "Preset Created", "Preset Workflow", K::Commit, 1, "presetType", 3, kPresetTypeLabels),
    plain(C::HeaderUpdateAvailable, "header.update_available", "Update Available", "Header", K::Press),
    plain(C::SettingsPrivacyTab, "settings.privacy_tab", "Privacy Tab", "Global Settings", K::Press),
    bounded(C::ChordBankMidiAssign, "chord_bank.midi_assign", "Assign Chord via MIDI", "Chord Bank", K::PadPress, 1, "padIndex", 15),
    plain(C::SettingsDone, "settings.done", "Done", "Global Settings", K::Press),
    plain(C::SettingsAnalyticsDeleteExistingData, "settings.analytics_delete_existing_data", "Delete My Existing Data", "Global Settings", K::Toggle),
    plain(C::SynthVoice1Enable, "synth.voice1_enable", "Voice 1 Enable", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthVoice2Enable, "synth.voice2_enable", "Voice 2 Enable", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthPercussionEnable, "synth.percussion_enable", "Percussion Enable", "Advanced Synth Settings", K::Toggle),
    bounded(C::SynthEffectEnable, "synth.effect_enable", "Effect On/Off", "Advanced Synth Settings", K::Toggle, 5, "slot", 4, kEffectSlotNames),
    plain(C::SettingsControllerMappingSelector, "settings.controller_mapping_selector", "Controller Mapping Selector", "Global Settings", K::Select),
    plain(C::SettingsControllerMappingApply, "settings.controller_mapping_apply", "Use Controller Mapping", "Global Settings", K::Press),
    plain(C::SettingsControllerMappingUndo, "settings.controller_mapping_undo", "Undo Mapping Application", "Global Settings", K::Press),
    plain(C::ControllerMappingConfirm, "controller_mapping.confirm", "Use Controller Mapping", "Controller Mapping Confirmation", K::Commit),
    plain(C::ControllerMappingConfirmCancel, "controller_mapping.confirm_cancel", "Confirm Cancel", "Controller Mapping Confirmation", K::Press),
    plain(C::ControllerMappingConfirmClose, "controller_mapping.confirm_close", "Confirm Close", "Controller Mapping Confirmation", K::Press),
    plain(C::ControllerMappingConfirmDismiss, "controller_mapping.confirm_dismiss", "Scrim/Escape Dismiss", "Controller Mapping Confirmation", K::Press),
    plain(C::PerformanceSynthJoystickLearnX, "performance.synth_joystick_learn_x", "Synth Joystick Learn X", "Performance", K::Press),
    plain(C::PerformanceSynthJoystickLearnY, "performance.synth_joystick_learn_y", "Synth Joystick Learn Y", "Performance", K::Press),
    plain(C::CrashCourseControllerMappingSelector, "crash_course.controller_mapping_selector", "Controller Mapping Selector", "Crash Course", K::Select),
    plain(C::CrashCourseControllerMappingApply, "crash_course.controller_mapping_apply", "Controller Mapping Apply", "Crash Course", K::Press),
    plain(C::ControllerMappingConfirmDontShowAgain, "controller_mapping.confirm_dont_show_again", "Confirm Don't Show Again", "Controller Mapping Confirmation", K::Toggle),
    plain(C::Lfo2Shape, "lfo2.shape", "LFO 2 Shape", "LFO", K::Select),
    bounded(C::Lfo2RateButton, "lfo2.rate_button", "LFO 2 Rate", "LFO", K::Select, 11, "rateIndex", 10, kLfoRateLabels),
    plain(C::Lfo2Dotted, "lfo2.dotted", "LFO 2 Dotted", "LFO", K::Toggle),
    bounded(C::LfoSelect, "lfo.select", "LFO 1/2 Switch", "LFO", K::Select, 2, "lfoIndex", 1, kLfoSelectLabels),
    plain(C::SettingsRestartLfo2OnChordPress, "settings.restart_lfo2_on_chord_press", "Restart LFO 2 On Chord Press", "Global Settings", K::Toggle),
    plain(C::SynthFilterDrive, "synth.filter_drive", "Filter Drive", "Advanced Synth Settings", K::Toggle),
    bounded(C::SynthFilterStructure, "synth.filter_structure", "Filter Structure", "Advanced Synth Settings", K::Select, 2, "structureIndex", 1, kFilterStructureLabels),
    bounded(C::SettingsPolyphony, "settings.polyphony", "Polyphony", "Global Settings", K::Select, 3, "count", 2, kPolyphonyLabels),
    plain(C::SynthPercussionVintage, "synth.percussion_vintage", "Percussion Vintage", "Advanced Synth Settings", K::Toggle),
    plain(C::PhraseEditorLoopPhrase, "phrase_editor.loop_phrase", "Loop Phrase", "Phrase Editor", K::Toggle),
    plain(C::FooterMetronome, "footer.metronome", "Metronome", "Footer", K::Toggle),
    plain(C::SynthBinauralWidth, "synth.binaural_width", "Binaural Width", "Advanced Synth Settings", K::Drag),
    plain(C::SynthPingPongWidth, "synth.ping_pong_width", "Ping Pong Width", "Advanced Synth Settings", K::Drag),
    plain(C::SynthRandomPanWidth, "synth.random_pan_width", "Random Pan Width", "Advanced Synth Settings", K::Drag),
    plain(C::SynthSpreadWidth, "synth.spread_width", "Panning Width (Legacy Combined)", "Synth Settings", K::Drag),
    plain(C::SynthSidesWidth, "synth.sides_width", "Sides Width", "Advanced Synth Settings", K::Drag),
    plain(C::SynthVoice1Thicken, "synth.voice1_thicken", "Voice 1 Thicken", "Advanced Synth Settings", K::Drag),
    plain(C::SynthVoice2Thicken, "synth.voice2_thicken", "Voice 2 Thicken", "Advanced Synth Settings", K::Drag),
    plain(C::SynthSympathize, "synth.sympathize", "Sympathize", "Advanced Synth Settings", K::Toggle),
    plain(C::SynthAdvancedPanning, "synth.advanced_panning", "Advanced Panning", "Advanced Synth Settings", K::Drag),
    plain(C::SynthAdvancedPanningWidth, "synth.advanced_panning_width", "Advanced Panning Width", "Advanced Synth Settings", K::Drag),
    plain(C::SimplifiedPanning, "simplified.panning", "Panning", "Simplified Synth Settings", K::Drag),
    plain(C::SimplifiedPanningWidth, "simplified.panning_width", "Panning Width", "Simplified Synth Settings", K::Drag),
    plain(C::ChordBankClearSelectedPads, "chord_bank.clear_selected_pads", "Clear Selected Pads", "Chord Bank", K::Press),
    plain(C::PhraseBankClearSelectedPads, "phrase_bank.clear_selected_pads", "Clear Selected Pads", "Phrase Bank", K::Press),
    plain(C::PhraseBankCopy, "phrase_bank.copy", "Copy", "Phrase Bank", K::Press),
    plain(C::PhraseBankPaste, "phrase_bank.paste", "Paste", "Phrase Bank", K::Press),
    bounded(C::ModMatrixCellSelect, "mod_matrix.cell_select", "Cell Selection", "Modulation Matrix", K::Select, 1, "cell", 155),
    bounded(C::ModMatrixCellAmountReset, "mod_matrix.cell_amount_reset", "Cell Amount Reset", "Modulation Matrix", K::Press, 1, "cell", 155),
};
// clang-format on

// The analytics counter store keeps 48 bounded slots of 156 values each; the table must fit in it.
constexpr std::size_t kBoundedSlotCapacity = 48;
// The largest maximum a row may have is one less than this, 155, and the matrix cell controls use
// exactly that, so they have no room to grow. The number is signed because it is compared with
// boundedMaximum, which is -1 in plain rows. The recorder tests values against kBoundedValues
// instead, so a change in the size of the store has to be made in both places.
constexpr std::int32_t kBoundedValueCapacity = 156;

// Walks the table during compilation and returns false at the first row that breaks a rule, which
// makes the static_assert further down stop the build. A row has to be wholly plain or wholly
// bounded. A half-filled one would be treated differently from place to place: with a maximum but
// no property name, for example, it would look as if it had a range and still never get a slot,
// since boundedControlSlot() goes by the name alone.
constexpr bool boundedRowsFitTheCounters()
{
    // Counts the bounded rows by the same test that boundedControlSlot() applies, so the final
    // total is one more than the highest slot that function can give. The 41 rows of the present
    // table occupy the slots 0 to 40.
    std::size_t slots = 0;
    // The check does not depend on the order of the rows, and plain and bounded ones may be mixed:
    // the last two rows are bounded and follow a run of plain ones. What the order does fix is the
    // slot of each bounded row, and this loop cannot notice when two of them trade places.
    for (const ControlEntry& entry : kControls)
    {
        // The presence of the property name, not the maximum or the instance count, decides which
        // set of rules a row has to meet. record() tests the name too, so a row taken as plain
        // here is also one for which values of 0 or more are dropped at run time.
        if (!entry.boundedPropertyName)
        {
            // Rows made by plain() meet this by construction, so it matters for a row written out
            // by hand or for a change to the helper. A row with 16 instances and the maximum 15
            // but no property name is refused, because the first comparison already finds a
            // maximum other than -1.
            if (entry.boundedMaximum != -1 || entry.instanceCount != 1 || !entry.valueLabels.empty())
                return false;
            // A plain row takes up no slot, so it has to leave the loop before the count goes up.
            // Without this step its maximum of -1 would also run into the range test for bounded
            // rows, and the table could not pass at all.
            continue;
        }
        // A maximum of 0 is accepted and describes a control with the single value 0. At the upper
        // end 155 passes, being below 156, while 156 would need a 157th counter in the slot.
        // Values start at 0, which is why the comparison with the capacity is >= and not >.
        if (entry.boundedMaximum < 0 || entry.boundedMaximum >= kBoundedValueCapacity)
            return false;
        // Labels are optional, but when given they must cover the values from 0 up to and
        // including the maximum, hence the + 1: the window scale has the maximum 7 and needs 8
        // labels, the LFO rate has 10 and needs 11. The range test has to come before this cast. A
        // maximum of -1 would turn into the largest std::size_t, and adding 1 would wrap it round
        // to 0.
        if (!entry.valueLabels.empty() && entry.valueLabels.size() != std::size_t(entry.boundedMaximum) + 1)
            return false;
        // Only rows that passed both tests above get here, so each counted row has a usable range.
        // ChordBankPad, row 13, is the first and raises the count to 1, and
        // ModMatrixCellAmountReset at the end of the table raises it to 41.
        ++slots;
    }
    // Because the exact number is compared and not just the capacity, adding or removing a bounded
    // row stops the build until the 41 is changed by hand. That is the moment to think about the
    // slots, since such a change moves those of the bounded rows after it. With 41 of 48 slots
    // taken, seven more bounded controls fit. The second comparison comes into play only when the
    // expected number itself is raised above 48.
    return slots == 41 && slots <= kBoundedSlotCapacity;
}

// boundedControlSlot() uses an id directly as an index into kControls, so a row in the wrong place
// would answer for another control. A new control therefore needs its enumerator and its row at
// the same position, and rows cannot be sorted or regrouped for looks. This is why later additions
// stand at the end of the table and not beside the other rows of their group.
static_assert(registry::idsEqualRows(kControls), "every control id must equal its row");
static_assert(registry::tokensUnique(kControls), "control tokens must be unique");
// The compiler evaluates the function here, so the check costs nothing at run time. One message
// stands for all of its rules. After an edit a failure can mean a maximum out of range, a label
// array of the wrong length, a plain row with bounded fields, or just that the number of bounded
// rows is no longer 41.
static_assert(boundedRowsFitTheCounters(), "bounded controls must fit the analytics counter store");

} // namespace

// Gives access to the row of an id without copying it. The result is a pointer so that a missing
// row can be told apart: record() casts whatever number it was given to ControlId and tests for
// null before it reads a field, and other callers with unchecked numbers have to do the same. The
// table is constant and has static storage, so a pointer to one of its rows stays valid for the
// whole run and is never deleted.
const ControlEntry* controlEntryFor(ControlId id) noexcept
{
    // The array handed over is the one covered by the static_assert on ids, so for it an id and a
    // row number are interchangeable: id 31 is PhraseBankPad, which stands at index 31 counted
    // from 0.
    return registry::rowFor(kControls, id);
}

// Goes from the text of a control back to its number. Id 0 is a real control,
// HeaderPerformanceSelector, so 0 is not free to mean "not found", and the optional carries that
// case instead. A caller has to test the result and must not fall back on 0, which would credit
// the performance selector. The result is a number and not a view, so the caller's text does not
// have to outlive the call.
std::optional<ControlId> controlIdForToken(std::string_view token) noexcept
{
    // The uniqueness check is made on this same array, so a token can belong to one row at most,
    // and the direction of the search has no influence on the answer.
    return registry::idForToken(kControls, token);
}

// Packs the bounded controls into consecutive slots, so the per-value counters need room for those
// controls alone and not for the whole table. The slot is the number of bounded rows that stand
// before the control. PhraseBankPad is row 31 and has three of them before it, the rows 13, 14 and
// 15, so its slot is 3. Nothing is cached: each call works the number out from the table, which
// takes time in proportion to the row number.
std::optional<std::size_t> boundedControlSlot(ControlId id) noexcept
{
    // As an unsigned number an id of -1 becomes 4294967295, so the one comparison with the table
    // size catches negative ids as well as those past the end. An enumeration variable can hold
    // such numbers, because a cast from an integer, as in record(), does not check them.
    const auto row = static_cast<std::uint32_t>(id);
    // The order of the two tests matters: || stops at the first one that is true, so
    // kControls[row] is read only when that row exists. A plain control gets the same answer as an
    // unknown id. Returning 0 for either would be taken for the slot of ChordBankPad, and foreign
    // counts would end up among those of the chord pads.
    if (row >= kControls.size() || !kControls[row].boundedPropertyName)
        return std::nullopt;
    // Slots are counted from 0. ChordBankPad is row 13 and has only plain rows before it, so the
    // count is still 0 when the loop ends, and that is its slot.
    std::size_t slot = 0;
    // The comparison leaves out the control's own row; with it the numbering would start at 1. A
    // slot depends on the rows above it: giving ChordBankMarquee, row 16, a bounded value would
    // move PhraseBankPad from slot 3 to slot 4, and counts kept under the old numbers would then
    // be read as those of another control. A bounded row added at the end moves no other slot and
    // gets 41 itself.
    for (std::uint32_t earlier = 0; earlier < row; ++earlier)
        slot += kControls[earlier].boundedPropertyName ? 1 : 0;
    // With the 41 bounded rows enforced at compile time, the result lies between 0 and 40 and so
    // below the capacity of 48. record() still compares it with kBoundedSlots, the constant of the
    // counter store, before it uses the slot as an index.
    return slot;
}

} // namespace zavrin
