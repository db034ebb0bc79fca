/*
 * Answers the web view's page requests from the compiled-in files. findPageResource reduces the
 * path to a file name, walks the set in stored order for an exact match, and returns that file's
 * bytes with a content type taken from the same name.
 */
#include "ResourceProvider.h"

namespace zu
{

juce::String contentTypeFor (const juce::String& path)
{
    static const std::pair<const char*, const char*> types[] = {
        { ".html", "text/html" },   { ".css", "text/css" },          { ".js", "text/javascript" },
        { ".woff2", "font/woff2" }, { ".png", "image/png" },         { ".svg", "image/svg+xml" },
        { ".jpg", "image/jpeg" },   { ".json", "application/json" },
    };

    for (const auto& [ending, type] : types)
        if (path.endsWithIgnoreCase (ending))
            return type;

    return "application/octet-stream";
}

// Cuts at the first slash, then at the first question mark: "/zu-host.js?v=3" gives "zu-host.js",
// and "/?x=1" leaves nothing, so it gives "index.html".
juce::String requestedFileName (const juce::String& path)
{
    auto name = path.contains ("/") ? path.fromFirstOccurrenceOf ("/", false, false) : path;
    name = name.upToFirstOccurrenceOf ("?", false, false);
    return name.isEmpty() ? juce::String ("index.html") : name;
}

std::optional<juce::WebBrowserComponent::Resource> findPageResource (const PageResources& set, const juce::String& path)
{
    if (set.names == nullptr || set.bytes == nullptr || set.fileName == nullptr)
        return std::nullopt;

    const auto name = requestedFileName (path);

    for (int i = 0; i < set.count; ++i)
    {
        const auto* file = set.fileName (set.names[i]);

        if (file == nullptr || name != juce::String::fromUTF8 (file))
            continue;

        int size = 0;
        const auto* data = set.bytes (set.names[i], size);

        juce::WebBrowserComponent::Resource r;
        // A matched file without bytes is still answered, with an empty body.
        if (data != nullptr && size > 0)
            r.data.assign (reinterpret_cast<const std::byte*> (data), reinterpret_cast<const std::byte*> (data) + size);

        r.mimeType = contentTypeFor (name);
        return r;
    }

    return std::nullopt;
}

} // namespace zu
