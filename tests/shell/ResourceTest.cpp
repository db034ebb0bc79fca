// The page files served from memory: the path rules, the content types, and the 17 files the
// product compiles in under the names its build derives from the file names.
#include "plugin/DefinePlugin.h"
#include "ZuShell/ResourceProvider.h"

#include <gtest/gtest.h>

namespace
{
// A small set of our own, for endings the product's files do not have.
const char* const fakeNames[] = { "DATA_JSON", "first_js", "second_js" };

// Pointers to static arrays stay good after the call. The size leaves out the closing zero, and an
// unknown name gives null with size 0.
const char* fakeBytes (const char* name, int& size)
{
    static const char json[] = "{}";
    static const char one[] = "1";
    static const char two[] = "2";
    const juce::String n (name);
    const char* data = n == "DATA_JSON" ? json : n == "first_js" ? one : n == "second_js" ? two : nullptr;
    size = data != nullptr ? (int) std::strlen (data) : 0;
    return data;
}

// Two entries share one file name on purpose, to show which one a lookup takes. The capital ending
// of the first tests the content type through a lookup.
const char* fakeFileName (const char* name)
{
    const juce::String n (name);
    return n == "DATA_JSON" ? "DATA.JSON" : (n == "first_js" || n == "second_js") ? "same.js" : nullptr;
}

// The count must match fakeNames, because a walk over the set runs up to it.
const zu::PageResources fakeSet{ fakeNames, 3, fakeBytes, fakeFileName };

// The bytes carry no closing zero, so the length is passed along.
juce::String text (const juce::WebBrowserComponent::Resource& r)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}
} // namespace

TEST (Resource, PathRules)
{
    const auto set = zu::definePlugin().resources;

    // A null file means that the path must find nothing. An empty path and "/" both give the index
    // page, and everything from the question mark on is dropped before the name is compared. The
    // comparison is exact, so "/Index.html" fails on its capital, and a path with a folder matches
    // no stored name.
    const struct
    {
        const char* path;
        const char* file;
        const char* type;
    } cases[] = {
        { "/", "index.html", "text/html" },
        { "", "index.html", "text/html" },
        { "/?v=3", "index.html", "text/html" },
        { "/zu-host.js?v=3", "zu-host.js", "text/javascript" },
        { "/zu-lite.css", "zu-lite.css", "text/css" },
        { "/Montserrat-n500.woff2", "Montserrat-n500.woff2", "font/woff2" },
        { "tape-lite.js", "tape-lite.js", "text/javascript" }, // no slash: kept whole
        { "/Index.html", nullptr, nullptr },                   // names keep their case
        { "/fonts/Montserrat-n400.woff2", nullptr, nullptr },  // no folders
        { "/missing.js", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto r = zu::findPageResource (set, c.path);

        if (c.file == nullptr)
        {
            EXPECT_FALSE (r.has_value()) << c.path;
            continue;
        }

        ASSERT_TRUE (r.has_value()) << c.path;
        EXPECT_EQ (r->mimeType, juce::String (c.type)) << c.path;

        // Byte for byte the file the build compiled in.
        juce::MemoryBlock expected;
        // Finds the expected bytes by going through the set directly, independent of the lookup
        // under test. If nothing matched, the block would stay empty and the size check would
        // fail.
        for (int i = 0; i < set.count; ++i)
            if (juce::String (set.fileName (set.names[i])) == c.file)
            {
                int size = 0;
                const auto* data = set.bytes (set.names[i], size);
                expected.append (data, (size_t) size);
            }
        // Must stop the test on a mismatch, because memcmp below reads the expected length from
        // both sides.
        ASSERT_EQ (r->data.size(), expected.getSize()) << c.path;
        EXPECT_EQ (std::memcmp (r->data.data(), expected.getData(), expected.getSize()), 0) << c.path;
    }
}

TEST (Resource, ContentTypesByEndingWithoutCase)
{
    // Only the ending counts, in either case. A woff file has no type of its own here, unlike
    // woff2, and "html" without a dot has no ending, so both get the general binary type.
    const struct
    {
        const char* path;
        const char* type;
    } cases[] = {
        { "a.html", "text/html" },
        { "a.CSS", "text/css" },
        { "a.js", "text/javascript" },
        { "a.woff2", "font/woff2" },
        { "a.png", "image/png" },
        { "a.svg", "image/svg+xml" },
        { "a.jpg", "image/jpeg" },
        { "a.JSON", "application/json" },
        { "a.woff", "application/octet-stream" },
        { "html", "application/octet-stream" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zu::contentTypeFor (c.path), juce::String (c.type)) << c.path;

    // The name still has to match in case; it is the ending that is compared without it.
    const auto r = zu::findPageResource (fakeSet, "/DATA.JSON");
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (r->mimeType, "application/json");
    EXPECT_EQ (text (*r), "{}");
}

TEST (Resource, FirstMatchInStoredOrderWins)
{
    // Both scripts answer to same.js. "1" is the content of first_js, which stands earlier in
    // fakeNames; "2" would mean that a later entry had replaced it.
    const auto r = zu::findPageResource (fakeSet, "/same.js");
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (text (*r), "1");
}

TEST (Resource, TheProductCompilesInItsPageFiles)
{
    // The build's names drop the hyphens and turn the dot into an underscore: "zu-host.js" becomes
    // zuhost_js. The original name cannot be worked out from that, so the set keeps it beside the
    // bytes.
    const struct
    {
        const char* name;
        const char* file;
    } table[] = {
        { "Italianan400_woff2", "Italiana-n400.woff2" },
        { "Montserratn400_woff2", "Montserrat-n400.woff2" },
        { "Montserratn500_woff2", "Montserrat-n500.woff2" },
        { "Montserratn600_woff2", "Montserrat-n600.woff2" },
        { "index_html", "index.html" },
        { "tessival_js", "tessival.js" },
        { "verdelaudio_js", "verdel-audio.js" },
        { "verdelworklet_js", "verdel-worklet.js" },
        { "verdel_js", "verdel.js" },
        { "zuhost_js", "zu-host.js" },
        { "zulite_css", "zu-lite.css" },
        { "zulite_js", "zu-lite.js" },
        { "zupreview_js", "zu-preview.js" },
        { "zuwindow_js", "zu-window.js" },
        { "tapedsp_js", "tape-dsp.js" },
        { "tapelite_css", "tape-lite.css" },
        { "tapelite_js", "tape-lite.js" },
    };

    const auto set = zu::definePlugin().resources;
    // Equal counts, together with each row being found below, rule out extra files. A page file
    // added to the product needs a row here.
    ASSERT_EQ (set.count, (int) std::size (table)); // these and no others

    juce::StringArray names;
    for (int i = 0; i < set.count; ++i)
        names.add (set.names[i]);

    for (const auto& row : table)
    {
        EXPECT_TRUE (names.contains (row.name)) << row.name;
        // Null for a name the set does not know; "(none)" then gives a readable failure.
        const auto* file = set.fileName (row.name);
        EXPECT_STREQ (file != nullptr ? file : "(none)", row.file);
        // Goes through the lookup as well, so a file must be reachable by its path and not merely
        // compiled in.
        EXPECT_TRUE (zu::findPageResource (set, juce::String ("/") + row.file).has_value()) << row.file;
    }
}
