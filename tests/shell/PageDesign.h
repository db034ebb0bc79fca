#pragma once

#include "ZuShell/PluginDefinition.h"

#include <regex>
#include <string>
#include <utility>

namespace zu::test
{

/** The design size a face's script declares ("var W = 1180, H = 720"), read from the page files
    an editor serves; {0, 0} when the file or the declaration is missing. */
inline std::pair<int, int> declaredDesignSize (const PageResources& set, const char* file)
{
    for (int i = 0; i < set.count; ++i)
    {
        const char* name = set.fileName (set.names[i]);
        if (name == nullptr || std::string (name) != file)
            continue;
        int size = 0;
        const char* bytes = set.bytes (set.names[i], size);
        std::smatch m;
        const std::string text (bytes, (size_t) size);
        if (std::regex_search (text, m, std::regex (R"(var W = (\d+), H = (\d+))")))
            return { std::stoi (m[1]), std::stoi (m[2]) };
    }
    return { 0, 0 };
}

} // namespace zu::test
