#pragma once

#include <string_view>

namespace zu
{

/*  A strict check of the XML a saved state is written in, made before JUCE's parser sees the
    text: an optional declaration, then one element tree of start, end and empty tags whose
    attributes are quoted and whose entities are the five named ones or character references,
    with only whitespace between tags (no text, comments, CDATA, processing instructions or
    doctype) and at most a few levels deep. JUCE's own writer never writes anything else, while
    its parser reads past the end of the text or loops for ever on some of what this refuses
    (an unterminated "&#x" at the end, a processing instruction followed by text, deep nesting
    that exhausts the stack). The text must already be valid UTF-8.
*/
bool isPlainXml (std::string_view text);

} // namespace zu
