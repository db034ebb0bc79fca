/*
 * Answers the shell's window questions through Win32 on Windows and with fixed values elsewhere.
 * findInnerWidths has visit walk a window's descendants, collects two handles in a Search, and
 * measures widths only once both are found.
 */
#include "NativeWindows.h"

#ifdef _WIN32
// GetThreadDpiAwarenessContext and GetAwarenessFromDpiAwarenessContext: Windows 10, 1607.
#ifndef WINVER
#define WINVER 0x0A00
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#endif

namespace zu::native
{

#ifdef _WIN32
namespace
{
    struct Search
    {
        HWND first = nullptr;
        HWND second = nullptr;
    };

    BOOL CALLBACK visit (HWND window, LPARAM context)
    {
        auto& s = *reinterpret_cast<Search*> (context);
        char name[64] = {};
        GetClassNameA (window, name, (int) sizeof (name));

        // The null tests keep the first match of each class in enumeration order; later windows of
        // the same class change nothing.
        if (s.first == nullptr && std::strcmp (name, "Chrome_WidgetWin_0") == 0)
            s.first = window;
        else if (s.second == nullptr && std::strcmp (name, "Chrome_WidgetWin_1") == 0)
            s.second = window;

        return TRUE;
    }

    int widthOf (HWND window)
    {
        RECT r{};
        // A failed call counts as width 0, and findInnerWidths still returns true then.
        return GetWindowRect (window, &r) ? (int) (r.right - r.left) : 0;
    }
} // namespace

int threadDpiAwareness() { return (int) GetAwarenessFromDpiAwarenessContext (GetThreadDpiAwarenessContext()); }

bool findInnerWidths (void* window, InnerWidths& widths)
{
    auto* editor = static_cast<HWND> (window);

    if (editor == nullptr)
        return false;

    Search s;
    // The enumeration finishes before this call returns, so passing the address of a local is
    // sound.
    EnumChildWindows (editor, visit, reinterpret_cast<LPARAM> (&s));

    if (s.first == nullptr || s.second == nullptr)
        return false;

    widths = { widthOf (editor), widthOf (s.first), widthOf (s.second) };
    return true;
}
#else
int threadDpiAwareness() { return 0; }

bool findInnerWidths (void*, InnerWidths&) { return false; }
#endif

} // namespace zu::native
