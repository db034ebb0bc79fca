/*
 * Checks whether a text is one well-formed element tree in a narrow subset of XML, without
 * building anything from it. isPlainXml skips an optional declaration, then lets Scanner::element
 * descend recursively through the tags. All scanning methods share the position at, which moves
 * only forward; after a failure it may rest mid-token, so the whole check ends there.
 */
#include "PlainXml.h"

namespace zu
{

namespace
{
    constexpr int maxDepth = 16; // a saved state is two levels deep

    struct Scanner
    {
        std::string_view s;
        size_t at = 0;

        bool done() const { return at >= s.size(); }
        // Past the end this gives NUL, which is no name character, quote or digit, so the scanning
        // loops stop without a bounds test of their own.
        char peek (size_t ahead = 0) const { return at + ahead < s.size() ? s[at + ahead] : '\0'; }
        bool take (std::string_view t)
        {
            // A mismatch leaves the position untouched, so callers can try alternatives in turn.
            // The position never passes the end, which substr requires.
            if (s.substr (at, t.size()) != t)
                return false;
            at += t.size();
            return true;
        }
        void skipSpace()
        {
            while (! done() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n'))
                ++at;
        }

        static bool isNameStart (char c)
        {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        }
        static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

        std::string_view name()
        {
            const auto start = at;
            if (! isNameStart (peek()))
                return {};
            while (isNameChar (peek()))
                ++at;
            return s.substr (start, at - start);
        }

        // After '&': amp; lt; gt; quot; apos; &#N; or &#xH; naming a character other than NUL.
        bool entity()
        {
            for (const auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                if (take (named))
                    return true;
            if (! take ("#"))
                return false;
            const bool hex = take ("x");
            long code = 0;
            int digits = 0;
            // Up to seven digits are accepted, leading zeros included: "&#0000065;" passes and one
            // more zero fails. For "&#x41;" the code becomes 4 * 16 + 1 = 65.
            for (;; ++digits, ++at)
            {
                const char c = peek();
                const int d = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
                if (d < 0 || digits > 7)
                    break;
                code = code * (hex ? 16 : 10) + d;
            }
            // Surrogate halves are refused because they are not characters by themselves.
            return digits > 0 && digits <= 7 && take (";") && code > 0 && code <= 0x10ffff &&
                   ! (code >= 0xd800 && code <= 0xdfff);
        }

        bool attributeValue()
        {
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            ++at;
            while (! done() && s[at] != quote)
            {
                const char c = s[at++];
                if (c == '<' || (c == '&' && ! entity()))
                    return false;
            }
            // The loop also stops at the end of the text; only a real closing quote, of the same
            // kind as the opening one, succeeds here.
            return take (std::string_view (&quote, 1));
        }

        bool element (int depth)
        {
            // The root has depth 0. The limit bounds the recursion, so deeply nested input cannot
            // exhaust the stack.
            if (depth > maxDepth || ! take ("<"))
                return false;
            const auto tag = name();
            if (tag.empty())
                return false;
            for (;;)
            {
                skipSpace();
                if (take ("/>"))
                    return true;
                if (take (">"))
                    break;
                if (name().empty())
                    return false;
                skipSpace();
                if (! take ("="))
                    return false;
                skipSpace();
                if (! attributeValue())
                    return false;
            }
            for (;;)
            {
                skipSpace();
                if (take ("</"))
                {
                    // The tag is a view into the scanned text, so it survives the nested calls and
                    // must match the closing name exactly, case included.
                    if (name() != tag)
                        return false;
                    skipSpace();
                    return take (">");
                }
                // Only child elements may stand between tags. Character data fails the first test;
                // comments, CDATA and processing instructions fail the second, as "!" and "?"
                // start no name.
                if (peek() != '<' || ! isNameStart (peek (1)) || ! element (depth + 1))
                    return false;
            }
        }
    };
} // namespace

bool isPlainXml (std::string_view text)
{
    Scanner x{ text };
    x.skipSpace();
    if (x.take ("<?xml"))
    {
        // The declaration's content is not parsed, but a "<" or "&" before its "?>" is refused,
        // which also catches a missing end that would otherwise run into later markup.
        const auto end = text.find ("?>", x.at);
        if (end == std::string_view::npos ||
            text.substr (x.at, end - x.at).find_first_of ("<&") != std::string_view::npos)
            return false;
        x.at = end + 2;
        x.skipSpace();
    }
    if (! x.element (0))
        return false;
    // Only white space may follow the root, so a second root element or trailing text fails.
    x.skipSpace();
    return x.done();
}

} // namespace zu
