/*
 * Starts a program by fork and exec, polls for its exit and ends its process group. The child's
 * pid doubles as the group's ID. Once reaped is set, waitForExit and signal leave that pid alone,
 * but the destructor still kills the group. liveProcessesInGroup needs no run object: it finds a
 * group's members through /proc.
 */
#include "ProgramRun.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/prctl.h>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zu::host
{

ProgramRun::ProgramRun (const std::string& program, const std::vector<std::pair<std::string, std::string>>& env,
                        const std::vector<std::string>& args)
{
    // The pointers borrow from program and args, so neither may change before the exec.
    std::vector<char*> argv{ const_cast<char*> (program.c_str()) };
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0)
    {
        // Ends with the test, even when the test crashes (a server left running would hold the
        // test's output open, and CTest would wait for it).
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        // The death signal comes only if the parent dies after prctl; a changed parent pid means
        // it had already gone.
        if (getppid() != parent)
            _exit (127);
        // A clean start: own group, default signal handling, no inherited output.
        setpgid (0, 0);
        // Blocked and ignored signals would otherwise stay so across the exec.
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal (sig, SIG_DFL);
        if (const int devNull = open ("/dev/null", O_RDWR); devNull >= 0)
        {
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
        }
        for (const auto& [name, value] : env)
            setenv (name.c_str(), value.c_str(), 1);
        // Searches the PATH set just above when program has no slash. It returns only on failure,
        // which waitForExit then reports as 127.
        execvp (program.c_str(), argv.data());
        _exit (127);
    }
    if (pid > 0)
        setpgid (pid, pid); // also from here, so the group exists whichever side runs first
}

ProgramRun::~ProgramRun() { killGroup(); }

int ProgramRun::waitForExit (int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (pid > 0 && ! reaped && std::chrono::steady_clock::now() < until)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            reaped = true;
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return -1;
}

void ProgramRun::signal (int sig) const
{
    // Once reaped, the pid may belong to another process.
    if (pid > 0 && ! reaped)
        kill (pid, sig);
}

std::vector<std::string> liveProcessesInGroup (pid_t group)
{
    std::vector<std::string> found;
    DIR* proc = group > 0 ? opendir ("/proc") : nullptr;
    if (proc == nullptr)
        return found;
    while (const dirent* entry = readdir (proc))
    {
        const std::string id = entry->d_name;
        if (id.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        // /proc/PID/stat: "pid (comm) state ppid pgrp ..."; comm may hold spaces and brackets.
        std::ifstream statFile ("/proc/" + id + "/stat");
        std::string stat;
        std::getline (statFile, stat);
        // The last bracket ends the name: in "12 (a) b) S 1 12" the fields start at S. A process
        // that has just vanished leaves stat empty and is skipped.
        const auto close = stat.rfind (')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields (stat.substr (close + 1));
        char state = 0;
        long parent = 0, processGroup = 0;
        if (! (fields >> state >> parent >> processGroup) || processGroup != group || state == 'Z')
            continue;
        std::ifstream commandFile ("/proc/" + id + "/cmdline");
        std::string command ((std::istreambuf_iterator<char> (commandFile)), std::istreambuf_iterator<char>());
        for (auto& c : command)
            c = c == '\0' ? ' ' : c;
        found.push_back (id + " " + command);
    }
    closedir (proc);
    return found;
}

void ProgramRun::killGroup()
{
    if (pid <= 0)
        return;

    // Sent even when the program itself has exited, as its helpers can outlive it. A negative pid
    // addresses the whole group.
    kill (-pid, SIGTERM);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    kill (-pid, SIGKILL);

    // Collects the killed program, which would otherwise stay a zombie.
    if (! reaped)
        waitpid (pid, nullptr, 0);
    reaped = true;
    pid = -1;
}

} // namespace zu::host
