#include "InnerWindows.h"

#if JUCE_WINDOWS
#include <cstring>
#include <windows.h>
#endif

namespace zu
{

#if JUCE_WINDOWS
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

        if (s.first == nullptr && std::strcmp (name, "Chrome_WidgetWin_0") == 0)
            s.first = window;
        else if (s.second == nullptr && std::strcmp (name, "Chrome_WidgetWin_1") == 0)
            s.second = window;

        return TRUE;
    }

    int widthOf (HWND window)
    {
        RECT r{};
        return GetWindowRect (window, &r) ? (int) (r.right - r.left) : 0;
    }
} // namespace

std::optional<InnerWindowWidths> findInnerWindows (juce::ComponentPeer& peer)
{
    auto* editor = static_cast<HWND> (peer.getNativeHandle());

    if (editor == nullptr)
        return std::nullopt;

    Search s;
    EnumChildWindows (editor, visit, reinterpret_cast<LPARAM> (&s));

    if (s.first == nullptr || s.second == nullptr)
        return std::nullopt;

    return InnerWindowWidths{ widthOf (editor), widthOf (s.first), widthOf (s.second) };
}
#else
std::optional<InnerWindowWidths> findInnerWindows (juce::ComponentPeer&)
{
    return std::nullopt;
}
#endif

} // namespace zu
