#pragma once

// The shell: the product definition, the processor and the editor.
#include "ZuShell/PluginDefinition.h"
#include "ZuShell/ParameterText.h"
#include "ZuShell/ShellProcessor.h"
#include "ZuShell/ShellEditor.h"
