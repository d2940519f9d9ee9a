#pragma once

// Makes the processor's createEditor build the main window instead of the generic parameter editor.
// The programs that show the window call it (through the registration object that the plug-in
// formats, the standalone app and the screenshot tool link); tests call it directly.

namespace zavrin::ui
{

void useMainWindowAsEditor();

} // namespace zavrin::ui
