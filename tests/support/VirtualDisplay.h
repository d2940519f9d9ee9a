#pragma once

// Help for tests that open real windows on an X display (Xvfb under scripts/test).

namespace zavrin::test
{

// A bare X server (Xvfb, with no window manager) lacks the atoms a window manager would have made,
// and JUCE only looks those up: a window opened there names an atom that does not exist and the X
// connection dies. This makes the few atoms JUCE uses without checking. Call before JUCE first talks
// to the display; does nothing without $DISPLAY or libX11. Keeps its own connection to the display
// open for the rest of the process.
void prepareVirtualDisplay();

// Moves the pointer to a position on the screen through that connection, as a person moving the
// mouse would: JUCE's own warp can wait in its unsent requests, and the motion events it causes in
// Xlib's queue, for seconds. False without a display.
bool movePointerOnDisplay(int x, int y);

} // namespace zavrin::test
