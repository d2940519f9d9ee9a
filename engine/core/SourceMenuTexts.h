#pragma once

// The menu texts of the three source choices, one name per parameter value, in value order: the
// voice 1 and voice 2 shapes and the percussion sound. They name the entries of the voices' source
// libraries, which sit in a layer above the parameter registry; the registry takes the texts from
// here so that it needs nothing from that layer, and the libraries' tests check that both agree.

namespace zavrin
{

inline constexpr const char* kVoice1SourceChoices =
    "Saw,Square,Triangle,Sine,WmBell,FmtAhh,TriPlus,Pulse,Ohhh,Feedback,EPiano,WmReed,Tine1,"
    "AhhFem,AhhhHom,Oboe,Pinch,BelHrm,BellVox,HiReed,BelReed,MedPure,VoxPunch,Sine 2 Oct,"
    "Saw 2 Oct,Square 2 Oct,Pulse 2 Oct,Triangle 2 Oct";
inline constexpr const char* kVoice2SourceChoices =
    "Saw,Square,Triangle,Sine,Electric Celeste,Picked Upright,Spoon Guitar,Taped Piano,"
    "Roland EP-09,Bells,Cembalo,Chimes,Choir,Dulcitone,Flute,Guitar Harmonics,Harpsichord,"
    "Kalimba,Marimba,Mark II Rhodes,Muted Grand,Pianet,Upright Piano,Vibraphone,Violin,"
    "Wurlitzer 200A";
inline constexpr const char* kPercussionSoundChoices =
    "None,White Noise,Pink Noise,Brown Noise,Click,Guitar 1,Guitar 2,Bass 1,Bass 2,"
    "Cutting Board,EP Attack,PVC Pipe,Prepared Piano,Soda Bottle,Stone,Wood Click";

} // namespace zavrin
