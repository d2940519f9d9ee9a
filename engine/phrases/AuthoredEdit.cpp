/*
 * Carries a user's edit over into a copy of the phrase that has changed in the meantime, by
 * comparing two snapshots cell by cell. Single cells and velocities move first, then long notes
 * overwrite their span, and the settings are copied last without comparison.
 */
#include "engine/phrases/AuthoredEdit.h"

#include <algorithm>

namespace zavrin
{

void applyAuthoredEdit(Phrase& live, const Phrase& before, const Phrase& after) noexcept
{
    for (std::size_t r = 0; r < after.rows.size(); ++r)
    {
        for (std::size_t s = 0; s < after.rows[r].size(); ++s)
        {
            const PhraseCell& was = before.rows[r][s];
            const PhraseCell& now = after.rows[r][s];
            if (was.on != now.on || was.dur != now.dur)
                live.rows[r][s] = now;
        }
    }

    for (std::size_t s = 0; s < after.velocities.size(); ++s)
        if (before.velocities[s] != after.velocities[s])
            live.velocities[s] = after.velocities[s];

    // A long note of the edit owns the steps it covers, so live notes there must not sound over it.
    for (std::size_t r = 0; r < after.rows.size(); ++r)
    {
        // This covers each long note of `after`, even one the edit left alone. A note at step 14
        // with length 4 ends at min(18, 16), so steps 14 and 15 are copied.
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            const PhraseCell& cell = after.rows[r][static_cast<std::size_t>(s)];
            if (!cell.on || cell.dur < 2)
                continue;
            const int end = std::min(s + cell.dur, kPhraseSteps);
            for (int k = s; k < end; ++k)
                live.rows[r][static_cast<std::size_t>(k)] = after.rows[r][static_cast<std::size_t>(k)];
        }
    }

    live.strumDirections = after.strumDirections;
    live.loopStart = after.loopStart;
    live.loopEnd = after.loopEnd;
    live.subdivision = after.subdivision;
    live.name = after.name;
    live.loop = after.loop;
}

} // namespace zavrin
