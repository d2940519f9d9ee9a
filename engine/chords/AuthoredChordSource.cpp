#include "engine/chords/AuthoredChordSource.h"

#include <algorithm>
#include <cstddef>

namespace zavrin
{

bool sameAuthoredVoicingSource(const AuthoredChordSource& a, const AuthoredChordSource& b) noexcept
{
    if (!a.valid || !b.valid)
        return false;
    const Chord& x = a.chord;
    const Chord& y = b.chord;
    if (!fixedNameEquals(x.name, y.name) || x.shape != y.shape || x.noRoot != y.noRoot ||
        x.inversion != y.inversion || x.captured != y.captured || x.inversionBasis != y.inversionBasis ||
        x.rootPc != y.rootPc || x.formId != y.formId || x.count != y.count)
        return false;
    // A captured chord plays its stored notes, so every entry counts; a library chord's sounding
    // notes come from its root and form, and only the notes in use are compared.
    const int compared = x.captured ? 6 : std::clamp(static_cast<int>(x.count), 0, 6);
    for (int i = 0; i < compared; ++i)
        if (x.notes[static_cast<std::size_t>(i)] != y.notes[static_cast<std::size_t>(i)])
            return false;
    return true;
}

} // namespace zavrin
