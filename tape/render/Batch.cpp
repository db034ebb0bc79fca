#include "Render.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tape
{

namespace
{
    // The output for `input` in `folder`: its name with ".flac" kept for a FLAC, ".wav" otherwise.
    juce::String outputFor (const juce::String& folder, const juce::String& input)
    {
        const juce::File in (juce::File::getCurrentWorkingDirectory().getChildFile (input));
        const auto extension = in.getFileExtension().equalsIgnoreCase (".flac") ? ".flac" : ".wav";
        return folder + in.getFileNameWithoutExtension() + extension;
    }

    // The output names, or the reason they cannot be used (no folder; two inputs to one name).
    juce::String planOutputs (const RenderOptions& o, juce::StringArray& outputs)
    {
        struct stat s
        {
        };
        if (::stat (o.output.toRawUTF8(), &s) != 0 || ! S_ISDIR (s.st_mode))
            return "no folder " + o.output;
        std::map<juce::String, juce::String> taken;
        for (const auto& input : o.inputs)
        {
            const auto out = outputFor (o.output, input);
            if (taken.count (out) > 0)
                return input + " and " + taken[out] + " would both be written to " + out;
            taken[out] = input;
            outputs.add (out);
        }
        return {};
    }

    // One render in a process of its own: a crash or a failure stays with its file, and its
    // temporary file is cleaned as any render's. It ends when the batch does.
    pid_t start (const RenderOptions& o, const juce::String& input, const juce::String& output)
    {
        std::fflush (nullptr);
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        auto one = o;
        one.inputs = { input };
        one.input = input;
        one.output = output;
        one.quiet = true; // the batch shows its own progress
        const int status = runRender (one);
        std::fflush (nullptr);
        ::_exit (status);
    }
} // namespace

int runBatch (const RenderOptions& o)
{
    juce::StringArray outputs;
    if (const auto error = planOutputs (o, outputs); error.isNotEmpty())
    {
        std::fprintf (stderr, "dozu-render: %s\n", error.toRawUTF8());
        return 1;
    }
    const int jobs = o.jobs > 0 ? o.jobs : (int) std::max (1u, std::thread::hardware_concurrency());
    const bool showProgress = ! o.quiet && isatty (fileno (stderr));
    std::map<pid_t, int> running; // process -> index of its input
    juce::StringArray failed;
    int next = 0, finished = 0;
    while (finished < o.inputs.size())
    {
        while (next < o.inputs.size() && (int) running.size() < jobs)
        {
            const auto pid = start (o, o.inputs[next], outputs[next]);
            if (pid < 0)
                failed.add (o.inputs[next] + " (no process to render it)"), ++finished;
            else
                running[pid] = next;
            ++next;
        }
        int status = 0;
        const pid_t pid = ::wait (&status);
        if (pid < 0)
            break;
        if (running.count (pid) == 0)
            continue;
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            failed.add (o.inputs[running[pid]]);
        running.erase (pid);
        ++finished;
        if (showProgress)
            std::fprintf (stderr, "%d of %d files done%s\n", finished, o.inputs.size(),
                          failed.isEmpty() ? "" : (", " + juce::String (failed.size()) + " failed").toRawUTF8());
    }
    if (failed.isEmpty())
        return 0;
    std::fprintf (stderr, "dozu-render: %d of %d files failed: %s\n", failed.size(), o.inputs.size(),
                  failed.joinIntoString (", ").toRawUTF8());
    return 1;
}

} // namespace tape
