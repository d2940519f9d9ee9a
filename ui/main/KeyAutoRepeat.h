#pragma once

// Holding a key on X11 with the desktop's key repeat on normally sends, after the repeat delay, a
// release and a press for every repeat. The window plays pads by key state, so each false release
// would let go of a pad and the press after it would strike it again. The X server can be asked to
// send only the repeated presses instead, with one real release when the key is let go.

namespace zavrin::ui
{

// Asks the X server, once for each connection JUCE opens, to report a held key's repeats as presses
// only. Call on the message thread. True when the server agreed (this time or before); false without
// an X connection or when the server cannot do it. Elsewhere than X11 there is nothing to do.
bool reportKeyRepeatsAsPressesOnly();

} // namespace zavrin::ui
