#pragma once

#include "ZuShell/ShellProcessor.h"

#include <gtest/gtest.h>

// A processor's host parameter by id, set and read in its own unit, as the tests of a product do.
inline void setParam (zu::ShellProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float valueOf (zu::ShellProcessor& p, const juce::String& id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}
