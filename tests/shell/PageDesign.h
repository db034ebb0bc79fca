#pragma once

#include "ZuShell/PluginDefinition.h"

#include <cstdlib>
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
        // A plain search: std::regex draws false uninitialised-use warnings from GCC 12 under the
        // sanitizers.
        const std::string text (bytes, (size_t) size), w = "var W = ", h = ", H = ";
        const auto at = text.find (w);
        if (at == std::string::npos)
            continue;
        char* end = nullptr;
        const long width = std::strtol (text.c_str() + at + w.size(), &end, 10);
        if (end == text.c_str() + at + w.size() || text.compare ((size_t) (end - text.c_str()), h.size(), h) != 0)
            continue;
        const char* heightAt = end + h.size();
        const long height = std::strtol (heightAt, &end, 10);
        if (end != heightAt)
            return { (int) width, (int) height };
    }
    return { 0, 0 };
}

} // namespace zu::test
