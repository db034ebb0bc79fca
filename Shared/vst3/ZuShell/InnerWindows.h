#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zu
{

/*  The web view's own native windows, for the visible-area measurement: on Windows the first
    descendants of the editor's window of the classes "Chrome_WidgetWin_0" and "Chrome_WidgetWin_1".
    Other web view engines have no such windows, so elsewhere the search finds nothing and the
    editor keeps its view factor and clip at 1. Message thread.
*/
struct InnerWindowWidths
{
    int editor = 0; // the editor's native window
    int first = 0;  // "Chrome_WidgetWin_0"
    int second = 0; // "Chrome_WidgetWin_1"
};

/** The three widths under a peer, or nothing when either inner window is missing. */
std::optional<InnerWindowWidths> findInnerWindows (juce::ComponentPeer& peer);

} // namespace zu
