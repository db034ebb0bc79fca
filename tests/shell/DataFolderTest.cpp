// The web view's per-host profile folder name, and where it is made.
#include "ZuShell/DataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The name is what follows the last slash or backslash, without its last extension, reduced to
// ASCII letters and digits, then "-dpi" and the awareness number. Just the last extension goes:
// "host.v2.exe" leaves "hostv2". An empty path still gives a usable suffix.
TEST (DataFolder, NamesFromExecutablePaths)
{
    const struct
    {
        const char* path;
        int awareness;
        const char* name;
    } cases[] = {
        { "My DAW 2.exe", 2, "MyDAW2-dpi2" },
        { "My DAW 2.exe", 0, "MyDAW2-dpi0" },
        { "C:\\Program Files\\My DAW 2\\My DAW 2.exe", 2, "MyDAW2-dpi2" },
        { "/opt/My DAW 2/My DAW 2", 0, "MyDAW2-dpi0" },
        { "/opt/app.d/bitwig-studio", 0, "bitwigstudio-dpi0" }, // a dot in a folder is no extension
        { "/home/u/.hidden", 0, "hidden-dpi0" },                // a leading dot is no extension
        { "/usr/bin/Verdel Dozu Rare", 0, "VerdelDozuRare-dpi0" },
        { "C:\\x\\caf\xc3\xa9-host.v2.exe", 1, "cafhostv2-dpi1" },
        { "", -1, "-dpi-1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zu::dataFolderName (juce::String::fromUTF8 (c.path), c.awareness), c.name) << c.path;
}

TEST (DataFolder, HostNameIsCutToForty)
{
    const auto longName = juce::String::repeatedString ("Ab3-", 20) + ".exe"; // 60 letters and digits
    // Dashes go before the cut. Cutting the raw name to 40 first would leave 30 letters and
    // digits.
    const auto name = zu::hostNameFromPath ("C:\\Hosts\\" + longName);
    EXPECT_EQ (name.length(), 40);
    // 14 repeats make 42 characters, cut to 40, so the name ends inside a repeat.
    EXPECT_EQ (name, juce::String::repeatedString ("Ab3", 14).substring (0, 40));
}

TEST (DataFolder, MadeUnderTheUserConfigurationFolder)
{
    const juce::TemporaryFile home;
    // Checked before HOME is changed, as a failure returns from the test at once.
    ASSERT_TRUE (home.getFile().createDirectory());

    const auto* oldHome = std::getenv ("HOME");
    // Copied, since setenv may invalidate the pointer getenv gave.
    const std::string saved = oldHome != nullptr ? oldHome : "";
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    const auto folder = zu::makeWebViewDataFolder();
    const auto executable = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), zu::dataFolderName (executable, 0));
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "WebView");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory(),
               home.getFile().getChildFile (".config").getChildFile ("Zu Sonvel"));

    // Later tests in the same process read HOME too.
    setenv ("HOME", saved.c_str(), 1);
    home.getFile().deleteRecursively();
}
