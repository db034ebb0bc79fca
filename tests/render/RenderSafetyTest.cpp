// What dozu-render may write: never the input, never a device or a FIFO replaced by a file,
// a link's target rather than the link, names of any valid length, and no temporary file left by
// a signal (while signals ignored under nohup stay ignored). Each case in its own folder.

#include "RenderRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>

namespace
{
using renderrun::bytesOf;
using renderrun::Folder;

struct stat statOf (const std::string& p, bool follow = true)
{
    struct stat s
    {
    };
    (follow ? ::stat : ::lstat) (p.c_str(), &s);
    return s;
}

// The drum loop rendered to `name`, as an input for the cases.
std::string makeInput (const Folder& f, const char* name = "in.wav")
{
    EXPECT_EQ (renderrun::run ({ "-o", f.path (name) }).exitCode, 0);
    return f.path (name);
}
} // namespace

TEST (RenderSafety, TheInputIsNeverTheOutput)
{
    Folder f;
    const auto in = makeInput (f);
    const auto before = bytesOf (in);
    ASSERT_EQ (::symlink (in.c_str(), f.path ("link.wav").c_str()), 0);
    ASSERT_EQ (::link (in.c_str(), f.path ("hard.wav").c_str()), 0);
    for (const auto& out : { in, f.path ("link.wav"), f.path ("hard.wav"), f.path ("./in.wav") })
    {
        const auto r = renderrun::run ({ in, "-o", out });
        EXPECT_EQ (r.exitCode, 1) << out;
        EXPECT_TRUE (r.errors.contains ("it is the input file")) << r.errors;
    }
    EXPECT_EQ (bytesOf (in), before);
    EXPECT_EQ (f.entries(), 3);
}

TEST (RenderSafety, DevicesAndFifosAreWrittenNotReplaced)
{
    Folder f;
    const auto in = makeInput (f);

    struct statvfs fs
    {
    };
    const bool devicesWork =
        ::geteuid() == 0 && ::statvfs (f.dir.getFullPathName().toRawUTF8(), &fs) == 0 && (fs.f_flag & ST_NODEV) == 0;
    if (devicesWork)
    {
        // a copy of /dev/null
        const auto dev = f.path ("null");
        ASSERT_EQ (::mknod (dev.c_str(), S_IFCHR | 0666, makedev (1, 3)), 0);
        EXPECT_EQ (renderrun::run ({ in, "-o", dev }).exitCode, 0);
        EXPECT_TRUE (S_ISCHR (statOf (dev).st_mode));
    }

    const auto ref = f.path ("ref.wav");
    ASSERT_EQ (renderrun::run ({ in, "-o", ref }).exitCode, 0);
    const auto fifo = f.path ("fifo");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    juce::MemoryBlock received;
    std::thread reader (
        [&]
        {
            juce::FileInputStream in{ juce::File (fifo) };
            in.readIntoMemoryBlock (received);
        });
    EXPECT_EQ (renderrun::run ({ in, "-o", fifo }).exitCode, 0);
    reader.join();
    EXPECT_TRUE (S_ISFIFO (statOf (fifo).st_mode));
    EXPECT_EQ (received, bytesOf (ref));

    // a write that fails (here with "no space left") is reported, not taken as done
    if (juce::File ("/dev/full").exists())
    {
        const auto full = renderrun::run ({ in, "-o", "/dev/full" });
        EXPECT_EQ (full.exitCode, 1);
        EXPECT_TRUE (full.errors.contains ("the disk is full")) << full.errors;
    }

    // a folder, and (as root) a block device, are refused before any work
    const auto r = renderrun::run ({ in, "-o", f.dir.getFullPathName().toStdString() });
    EXPECT_TRUE (r.errors.contains ("it is a folder")) << r.errors;
    if (devicesWork)
    {
        const auto disk = f.path ("disk");
        ASSERT_EQ (::mknod (disk.c_str(), S_IFBLK | 0600, makedev (7, 200)), 0);
        const auto b = renderrun::run ({ in, "-o", disk });
        EXPECT_EQ (b.exitCode, 1);
        EXPECT_TRUE (b.errors.contains ("block device")) << b.errors;
    }
}

TEST (RenderSafety, LinksKeepTheirPlaceAndFilesTheirPermissions)
{
    Folder f;
    const auto in = makeInput (f);
    const auto target = f.path ("target.wav"), link = f.path ("link.wav"), ref = f.path ("ref.wav");
    ASSERT_EQ (renderrun::run ({ in, "-o", ref }).exitCode, 0);
    juce::File (target).replaceWithText ("old");
    ::chmod (target.c_str(), 0640);
    ASSERT_EQ (::symlink ("target.wav", link.c_str()), 0);
    ASSERT_EQ (renderrun::run ({ in, "-o", link }).exitCode, 0);
    EXPECT_TRUE (S_ISLNK (statOf (link, false).st_mode));
    EXPECT_EQ (bytesOf (target), bytesOf (ref));
    EXPECT_EQ (statOf (target).st_mode & 0777, 0640u);

    // a link to a file not yet there makes that file
    ASSERT_EQ (::symlink ("new.wav", f.path ("dangling.wav").c_str()), 0);
    ASSERT_EQ (renderrun::run ({ in, "-o", f.path ("dangling.wav") }).exitCode, 0);
    EXPECT_TRUE (S_ISREG (statOf (f.path ("new.wav"), false).st_mode));
}

TEST (RenderSafety, AnyValidNameWorks)
{
    Folder f;
    const auto in = makeInput (f);
    const auto longest = std::string (255, 'x'); // NAME_MAX
    EXPECT_EQ (renderrun::run ({ in, "-o", f.path (longest) }).exitCode, 0);
    EXPECT_TRUE (juce::File (f.path (longest)).existsAsFile());
    const auto tooLong = renderrun::run ({ in, "-o", f.path (std::string (256, 'y')) });
    EXPECT_EQ (tooLong.exitCode, 1);
    EXPECT_EQ (f.entries(), 2);
}

// Each signal that ends the program, sent while a long render is writing: no output and no
// temporary file remain, and the program dies of that signal.
TEST (RenderSafety, SignalsLeaveNoTemporaryFile)
{
    Folder f;
    const auto in = f.dir.getChildFile ("long.wav");
    renderrun::writeSparseWav (in, 120.0);
    for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ })
    {
        const auto r = renderrun::run ({ in.getFullPathName().toStdString(), "-o", f.path ("out.wav") },
                                       { false, [&] (pid_t child)
                                         {
                                             ASSERT_TRUE (renderrun::waitForFile (f.dir, ".dozu-render-", child));
                                             ::kill (child, sig);
                                         } });
        EXPECT_EQ (r.signal, sig) << strsignal (sig);
        EXPECT_EQ (f.entries(), 1) << strsignal (sig); // only the input
    }
}

TEST (RenderSafety, AnIgnoredHangupStaysIgnored)
{
    Folder f;
    const auto in = f.dir.getChildFile ("long.wav");
    renderrun::writeSparseWav (in, 20.0);
    const auto r = renderrun::run ({ in.getFullPathName().toStdString(), "-o", f.path ("out.wav") },
                                   { true, [&] (pid_t child)
                                     {
                                         ASSERT_TRUE (renderrun::waitForFile (f.dir, ".dozu-render-", child));
                                         ::kill (child, SIGHUP);
                                     } });
    EXPECT_EQ (r.exitCode, 0) << r.errors;
    EXPECT_TRUE (juce::File (f.path ("out.wav")).existsAsFile());
    EXPECT_EQ (f.entries(), 2);
}
