// The X headers come with JUCE's window system only when asked for, and only in this file: their
// macros (None, Bool, Status, ...) would clash with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/main/KeyAutoRepeat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace zavrin::ui
{

#if JUCE_LINUX || JUCE_BSD

namespace
{

bool askServer(::Display* display)
{
    // JUCE loads libX11 at run time rather than linking it; the library is already in the process
    // once a display is open, so it is only looked up here, never loaded.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    using SetDetectableAutoRepeat = Bool (*)(::Display*, Bool, Bool*);
    const auto setDetectable = reinterpret_cast<SetDetectableAutoRepeat>(dlsym(library, "XkbSetDetectableAutoRepeat"));
    Bool supported = False;
    if (setDetectable != nullptr)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        setDetectable(display, True, &supported);
    }
    dlclose(library);
    return supported == True;
}

} // namespace

bool reportKeyRepeatsAsPressesOnly()
{
    // The setting belongs to one connection to the server: JUCE opens a new one when its window
    // system is built again (a host that unloaded every window), and that one is asked afresh. Only
    // the message thread calls this, so plain statics are enough; a connection that refused is not
    // asked again.
    static ::Display* askedDisplay = nullptr;
    static bool agreed = false;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    if (display != askedDisplay)
    {
        askedDisplay = display;
        agreed = askServer(display);
    }
    return agreed;
}

#else

bool reportKeyRepeatsAsPressesOnly()
{
    return true;
}

#endif

} // namespace zavrin::ui
