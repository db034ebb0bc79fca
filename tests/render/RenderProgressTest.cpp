// Progress on a terminal: a long render shows how far it is, its speed and the time left on
// standard error when that is a terminal (a pseudo-terminal here), and nothing with -q or when
// standard error is a file.

#include "RenderRun.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>

namespace
{
// dozu-render with standard error on a new pseudo-terminal; what the terminal received.
juce::String onTerminal (const std::vector<std::string>& args, int& exitCode)
{
    int master = -1;
    const pid_t pid = ::forkpty (&master, nullptr, nullptr, nullptr);
    if (pid == 0)
    {
        std::freopen ("/dev/null", "w", stdout);
        renderrun::execRender (args);
    }
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = ::read (master, buffer, sizeof (buffer))) > 0;) // ends with EIO once the child is gone
        seen.append (buffer, (size_t) n);
    int status = 0;
    ::waitpid (pid, &status, 0);
    ::close (master);
    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return juce::String (seen);
}
} // namespace

TEST (RenderProgress, OnATerminalUnlessQuiet)
{
    renderrun::Folder f;
    const auto in = f.dir.getChildFile ("long.wav");
    renderrun::writeSparseWav (in, 12.0); // past the ten seconds from which progress shows
    const auto input = in.getFullPathName().toStdString();
    int code = -1;
    const auto shown = onTerminal ({ input, "-o", f.path ("a.wav") }, code);
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (shown.contains ("100%  12.0 of 12.0 s")) << shown;
    EXPECT_TRUE (shown.contains ("x real time") && shown.contains ("s left")) << shown;

    EXPECT_FALSE (onTerminal ({ input, "-q", "-o", f.path ("b.wav") }, code).contains ("real time"));
    EXPECT_EQ (code, 0);
    const auto toFile = renderrun::run ({ input, "-o", f.path ("c.wav") });
    EXPECT_EQ (toFile.exitCode, 0);
    EXPECT_FALSE (toFile.errors.contains ("real time")) << toFile.errors;
}
