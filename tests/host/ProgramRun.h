#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace zu::host
{

/*  One run of a GUI program in a process group of its own (the program and whatever it starts,
    such as web view processes). The whole group is killed when the run ends, however it ends.
*/
class ProgramRun
{
public:
    /** Starts program with these arguments, in the caller's environment plus these variables. */
    ProgramRun (const std::string& program, const std::vector<std::pair<std::string, std::string>>& env,
                const std::vector<std::string>& args = {});
    ~ProgramRun();

    bool started() const { return pid > 0; }
    /** Waits up to timeoutMs for the program to exit by itself: its exit code, 128 + the signal
        that ended it, or -1 while it still runs. */
    int waitForExit (int timeoutMs);

    /** Sends a signal to the program itself (not to its group). */
    void signal (int sig) const;
    /** The program's process group: the program and what it started, unless they left it. */
    pid_t group() const { return pid; }

private:
    void killGroup();

    pid_t pid = -1;
    bool reaped = false;
};

/** The processes of a group that still run (zombies left out), each as "pid command line". */
std::vector<std::string> liveProcessesInGroup (pid_t group);

} // namespace zu::host
