#pragma once

namespace zu::native
{

/*  The Windows-only calls of the shell, kept free of JUCE types so that they compile on their own:
    the test command builds NativeWindows.cpp with Debian's mingw-w64 cross compiler, so a fault in
    the Win32 code shows without a Windows build. Off Windows each call has its plain answer.
    Message thread.
*/

/** The DPI awareness of the calling thread (-1 invalid, 0 unaware, 1 system, 2 per monitor); 0 off Windows. */
int threadDpiAwareness();

/** Widths of a native window and of its first descendants of the web view's window classes. */
struct InnerWidths
{
    int editor = 0; // the window itself
    int first = 0;  // "Chrome_WidgetWin_0"
    int second = 0; // "Chrome_WidgetWin_1"
};

/** Fills widths for the native window handle (an HWND on Windows); false when the handle is null,
    either inner window is missing, or off Windows. */
bool findInnerWidths (void* window, InnerWidths& widths);

} // namespace zu::native
