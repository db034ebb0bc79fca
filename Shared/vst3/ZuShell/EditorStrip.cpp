#include "EditorStrip.h"

namespace zu
{

EditorStripMaker& editorStripMaker()
{
    static EditorStripMaker maker = nullptr;
    return maker;
}

} // namespace zu
