#include "WebKitPin.h"

#include <initializer_list>

#if defined(__linux__) || defined(__FreeBSD__)
#include <dlfcn.h>
#endif

namespace zu
{

void keepWebKitLoaded()
{
#if defined(__linux__) || defined(__FreeBSD__)
    // The names JUCE's web view opens, versioned first (a machine without the development
    // packages has only those). RTLD_NOLOAD loads nothing new, it only marks a library that is
    // already there; its dependencies (JavaScriptCore among them) stay with it.
    for (const auto* name :
         { "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.1.so", "libwebkit2gtk-4.0.so.37", "libwebkit2gtk-4.0.so" })
    {
        if (auto* handle = dlopen (name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        {
            dlclose (handle); // balances this call's reference; RTLD_NODELETE outlives it
            return;
        }
    }
#endif
}

} // namespace zu
