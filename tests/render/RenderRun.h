#pragma once

// dozu-render started as a child process: its exit, its standard error and its peak memory, with
// the means to signal it once its temporary output exists.

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace renderrun
{
struct Result
{
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;
    juce::String errors;
    juce::String output; // standard output: the report
    long peakKiB = 0;
};

struct Options
{
    Options (bool hangupIgnored = false, std::function<void (pid_t)> whenRunning = {})
        : ignoreHangup (hangupIgnored), whileRunning (std::move (whenRunning))
    {
    }

    bool ignoreHangup = false;                // as under nohup
    std::function<void (pid_t)> whileRunning; // called once the child has started
    std::string input;                        // standard input from this file (default: none)
    std::string output;                       // standard output to this file (default: Result::output)
};

/** In a child process: becomes dozu-render with these arguments (or ends with 127). */
[[noreturn]] inline void execRender (const std::vector<std::string>& args)
{
    std::vector<char*> argv{ const_cast<char*> (DOZU_RENDER) };
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    ::execv (DOZU_RENDER, argv.data());
    ::_exit (127);
}

inline Result run (const std::vector<std::string>& args, const Options& options = {})
{
    const auto errFile = juce::File::createTempFile ("render-stderr");
    const auto outFile = juce::File::createTempFile ("render-stdout");
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (options.ignoreHangup)
            std::signal (SIGHUP, SIG_IGN);
        const rlimit noCore{ 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        std::freopen (errFile.getFullPathName().toRawUTF8(), "w", stderr);
        std::freopen (options.output.empty() ? outFile.getFullPathName().toRawUTF8() : options.output.c_str(), "w",
                      stdout);
        std::freopen (options.input.empty() ? "/dev/null" : options.input.c_str(), "r", stdin);
        execRender (args);
    }
    if (options.whileRunning)
        options.whileRunning (pid);
    int status = 0;
    rusage usage{};
    ::wait4 (pid, &status, 0, &usage);
    Result r;
    if (WIFEXITED (status))
        r.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        r.signal = WTERMSIG (status);
    r.errors = errFile.loadFileAsString();
    r.output = outFile.loadFileAsString();
    r.peakKiB = usage.ru_maxrss;
    errFile.deleteFile();
    outFile.deleteFile();
    return r;
}

/** A file's bytes. */
inline juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

inline juce::MemoryBlock bytesOf (const std::string& path) { return bytesOf (juce::File (path)); }

/** A folder of its own for one test case, removed afterwards. */
struct Folder
{
    juce::File dir = juce::File::createTempFile ("dozu-render-case");
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    std::string path (const juce::String& name) const
    {
        return dir.getChildFile (name).getFullPathName().toStdString();
    }
    int entries() const { return dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }
};

/** Waits (without a deadline that could fail a test on a slow machine, but bounded) until a file
    starting with `prefix` appears in `dir`; false if the child ended first. */
inline bool waitForFile (const juce::File& dir, const juce::String& prefix, pid_t child)
{
    for (int i = 0; i < 600000; ++i)
    {
        for (const auto& f : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFiles))
            if (f.getFile().getFileName().startsWith (prefix))
                return true;
        int status = 0;
        if (::waitpid (child, &status, WNOHANG | WNOWAIT) == child)
            return false;
        ::usleep (500);
    }
    return false;
}

/** A 16-bit stereo WAV header for `frames` frames, followed by a hole: silence that takes no disk. */
inline void writeSparseWav (const juce::File& f, double seconds, int rate = 48000)
{
    const auto frames = (juce::uint32) (seconds * rate);
    juce::MemoryOutputStream h;
    h.write ("RIFF", 4);
    h.writeInt ((int) (36 + frames * 4));
    h.write ("WAVEfmt ", 8);
    h.writeInt (16);
    h.writeShort (1);
    h.writeShort (2);
    h.writeInt (rate);
    h.writeInt (rate * 4);
    h.writeShort (4);
    h.writeShort (16);
    h.write ("data", 4);
    h.writeInt ((int) (frames * 4));
    f.replaceWithData (h.getData(), h.getDataSize());
    if (::truncate (f.getFullPathName().toRawUTF8(), (off_t) h.getDataSize() + (off_t) frames * 4) != 0)
        f.deleteFile();
}
} // namespace renderrun
