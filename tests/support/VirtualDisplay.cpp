#include "support/VirtualDisplay.h"

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace zavrin::test
{
namespace
{

// libX11 is loaded at run time, as JUCE loads it, so the tests need no link to it.
struct Xlib
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using DefaultRootWindow = unsigned long (*)(void*);
    using WarpPointer = int (*)(void*, unsigned long, unsigned long, int, int, unsigned int, unsigned int, int, int);
    using Flush = int (*)(void*);

    Xlib()
    {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0')
            return;
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return;
        auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
        internAtom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
        defaultRootWindow = reinterpret_cast<DefaultRootWindow>(dlsym(lib, "XDefaultRootWindow"));
        warpPointer = reinterpret_cast<WarpPointer>(dlsym(lib, "XWarpPointer"));
        flush = reinterpret_cast<Flush>(dlsym(lib, "XFlush"));
        if (openDisplay != nullptr && internAtom != nullptr && defaultRootWindow != nullptr && warpPointer != nullptr
            && flush != nullptr)
            display = openDisplay(nullptr);
        // The library and the connection stay open until the process ends: a bare server forgets
        // its atoms when its last client leaves, and JUCE may connect and disconnect more than once.
    }

    void* display = nullptr;
    InternAtom internAtom = nullptr;
    DefaultRootWindow defaultRootWindow = nullptr;
    WarpPointer warpPointer = nullptr;
    Flush flush = nullptr;
};

Xlib& xlib()
{
    static Xlib instance;
    return instance;
}

} // namespace

void prepareVirtualDisplay()
{
    Xlib& x = xlib();
    if (x.display == nullptr)
        return;
    for (const char* atom : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        x.internAtom(x.display, atom, 0);
    x.flush(x.display);
}

bool movePointerOnDisplay(int x, int y)
{
    Xlib& lib = xlib();
    if (lib.display == nullptr)
        return false;
    lib.warpPointer(lib.display, 0, lib.defaultRootWindow(lib.display), 0, 0, 0, 0, x, y);
    lib.flush(lib.display);
    return true;
}

} // namespace zavrin::test
