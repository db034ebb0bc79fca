/*
 * Finds where the bypass parameter sits by scanning the list in order.
 */
#include "PluginDefinition.h"

namespace zu
{

int PluginDefinition::bypassIndex() const
{
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].id == bypassId)
            return (int) i;

    return -1;
}

} // namespace zu
