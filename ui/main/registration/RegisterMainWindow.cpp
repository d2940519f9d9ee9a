// Linked as an object file (never from an archive, where an unreferenced member would be dropped)
// into every program that shows the instrument's window: while the program or plug-in is loaded,
// before any processor exists, createEditor is told to build the main window.
#include "ui/main/MainWindowEditorFactory.h"

namespace
{

[[maybe_unused]] const bool mainWindowRegistered = [] {
    zavrin::ui::useMainWindowAsEditor();
    return true;
}();

} // namespace
