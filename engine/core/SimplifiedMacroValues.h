#pragma once

namespace zavrin
{

// The simplified mode's macro inputs for one control tick: each float is the raw 0..1 value of the
// macro parameter of that name, each enable its pill (on at 0.5 or more).
struct SimplifiedMacroValues
{
    float voice = 0.0f;
    float percussion = 0.0f;
    float filter = 0.5f;
    bool filterEnable = true;
    float filterShape = 0.0f;
    float ampShape = 0.5f;
    float grit = 0.0f;
    bool gritEnable = true;
    float crush = 0.0f;
    bool crushEnable = true;
    float space = 0.0f;
    bool spaceEnable = true;
};

} // namespace zavrin
