#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tape
{

namespace
{
    constexpr int maxLinkHops = 40; // as the kernel's own limit on nested links

    // The temporary file a signal handler must remove: its folder and its name.
    volatile std::sig_atomic_t pendingActive = 0;
    int pendingFolderFd = -1;
    // A fixed array, so that the handler can use the name without allocating.
    char pendingName[64] = {};

    struct sigaction previous[NSIG];
    bool watched[NSIG] = {};
    std::atomic<bool> signalsLeftAlone{ false };

    // Makes only calls that POSIX permits inside a signal handler; keep it so.
    extern "C" void removePendingAndDie (int sig)
    {
        if (pendingActive != 0)
            ::unlinkat (pendingFolderFd, pendingName, 0);
        // Dying by the same signal, rather than exiting, lets the parent process see the true
        // cause.
        std::signal (sig, SIG_DFL);
        ::raise (sig); // delivered with the default action once the handler returns
    }

    bool endsTheProgram (int sig)
    {
        // SIGKILL and SIGSTOP cannot be caught; the others stop, continue or do nothing by
        // default, so the temporary file is still wanted.
        for (int kept : { SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH })
            if (sig == kept)
                return false;
        return true;
    }

    // Every signal whose default action ends the program, unless it is ignored (nohup).
    void watchSignals()
    {
        if (signalsLeftAlone.load())
            return;
        struct sigaction handler
        {
        };
        handler.sa_handler = removePendingAndDie;
        sigfillset (&handler.sa_mask);
        for (int sig = 1; sig < NSIG; ++sig)
        {
            if (! endsTheProgram (sig) || ::sigaction (sig, nullptr, &previous[sig]) != 0)
                continue;
            if (previous[sig].sa_handler == SIG_IGN)
                continue;
            watched[sig] = ::sigaction (sig, &handler, nullptr) == 0;
        }
    }

    void forgetSignals()
    {
        for (int sig = 1; sig < NSIG; ++sig)
            if (watched[sig])
            {
                ::sigaction (sig, &previous[sig], nullptr);
                watched[sig] = false;
            }
    }

    // Runs `step` with every signal held back, so that the pending record and the file system
    // never disagree when a handler runs.
    template <typename Step> auto withSignalsHeld (Step step)
    {
        sigset_t all, old;
        sigfillset (&all);
        ::sigprocmask (SIG_BLOCK, &all, &old);
        // The step must return a value, as it is stored here. Callers read errno from a failed
        // step afterwards, so anything added below must leave errno alone.
        auto result = step();
        ::sigprocmask (SIG_SETMASK, &old, nullptr);
        return result;
    }

    juce::String describe (int error)
    {
        switch (error)
        {
            case ENOSPC: return "the disk is full";
            case EDQUOT: return "the disk quota is used up";
            case EFBIG: return "the file is larger than this file system (or the file size limit) takes";
            case EPIPE: return "the reading end of the pipe was closed";
            case EACCES:
            case EPERM: return "permission denied";
            default: return juce::String (std::strerror (error)).toLowerCase();
        }
    }

    std::string folderOf (const std::string& p)
    {
        // "out.wav" gives ".", "/out.wav" gives "/" and "a/out.wav" gives "a".
        const auto slash = p.find_last_of ('/');
        if (slash == std::string::npos)
            return ".";
        return slash == 0 ? "/" : p.substr (0, slash);
    }

    std::string nameOf (const std::string& p)
    {
        const auto slash = p.find_last_of ('/');
        return slash == std::string::npos ? p : p.substr (slash + 1);
    }

    // The path a name finally stands for, links followed (a missing target is a new file there).
    bool followLinks (std::string& p, juce::String& error)
    {
        for (int hop = 0;; ++hop)
        {
            struct stat s
            {
            };
            if (::lstat (p.c_str(), &s) != 0 || ! S_ISLNK (s.st_mode))
                return true;
            // Ends a circle of links: 40 are followed and the next one is an error.
            if (hop == maxLinkHops)
            {
                error = "too many levels of symbolic links";
                return false;
            }
            // Links under /proc can report size 0, hence the extra room.
            std::vector<char> link ((size_t) s.st_size + PATH_MAX + 1);
            const auto n = ::readlink (p.c_str(), link.data(), link.size() - 1);
            if (n < 0)
            {
                error = describe (errno);
                return false;
            }
            // readlink adds no terminating zero, so the length comes from n.
            const std::string to (link.data(), (size_t) n);
            // A relative target counts from the link's own folder: "/a/link" to "b.wav" becomes
            // "/a/b.wav".
            p = to.front() == '/' ? to : folderOf (p) + "/" + to;
        }
    }

    // Device and inode together identify a file, whatever name or hard link led to it.
    bool sameFile (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

    constexpr const char* partPrefix = ".dozu-render-";
    constexpr const char* partSuffix = ".part";

    // The process id in a name of exactly our temporary files' pattern, ".dozu-render-PID-N.part"
    // (decimal numbers without leading zeros), or 0.
    pid_t partOwner (const char* name)
    {
        const auto prefix = std::strlen (partPrefix);
        if (std::strncmp (name, partPrefix, prefix) != 0)
            return 0;
        const char* p = name + prefix;
        auto number = [&p] (long long& v)
        {
            const char* start = p;
            for (v = 0; *p >= '0' && *p <= '9' && p - start < 10; ++p)
                v = v * 10 + (*p - '0');
            return p > start && (*start != '0' || p - start == 1);
        };
        long long pid = 0, attempt = 0;
        if (! number (pid) || *p++ != '-' || ! number (attempt) || std::strcmp (p, partSuffix) != 0)
            return 0;
        return pid > 0 && pid <= INT_MAX ? (pid_t) pid : 0;
    }

    // Removes the temporary file `name` in the folder if a render that is gone left it: our
    // user's regular file, its process no longer running, and no lock on it (a live render holds
    // one on its own, so a process id reused by another render is never mistaken for a dead one).
    void removeIfStale (int folderFd, const char* name)
    {
        const pid_t owner = partOwner (name);
        if (owner == 0 || owner == ::getpid() || ::kill (owner, 0) == 0 || errno != ESRCH)
            return;
        struct stat named
        {
        }, opened{};
        if (::fstatat (folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode) ||
            named.st_uid != ::geteuid())
            return;
        const int fd = ::openat (folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &opened) == 0 && sameFile (opened, named))
            ::unlinkat (folderFd, name, 0);
        ::close (fd);
    }

    // Temporary files that renders killed beyond any handler (SIGKILL, a crash) left in the folder.
    void removeStaleParts (int folderFd)
    {
        const int fd = ::dup (folderFd);
        DIR* dir = fd >= 0 ? ::fdopendir (fd) : nullptr;
        if (dir == nullptr)
        {
            if (fd >= 0)
                ::close (fd);
            return;
        }
        std::vector<std::string> names;
        while (const auto* e = ::readdir (dir))
            if (partOwner (e->d_name) != 0)
                names.emplace_back (e->d_name);
        ::closedir (dir);
        for (const auto& n : names)
            removeIfStale (folderFd, n.c_str());
    }
} // namespace

namespace
{
    // The path a name finally stands for (links followed) and its status; false with the reason.
    bool resolveTarget (std::string& p, struct stat& s, bool& exists, juce::String& error)
    {
        exists = ::stat (p.c_str(), &s) == 0;
        if (exists && S_ISREG (s.st_mode))
        {
            // the file a link (even /proc's kind) stands for, so that its folder gets the temporary file
            std::vector<char> real (PATH_MAX + 1);
            if (::realpath (p.c_str(), real.data()) == nullptr)
            {
                error = describe (errno);
                return false;
            }
            p = real.data();
        }
        else if (! exists && errno == ENOENT)
        {
            // a dangling link: a new file where it points
            if (! followLinks (p, error))
                return false;
            exists = ::stat (p.c_str(), &s) == 0;
        }
        return true;
    }

    // Why the target may not be written, or nothing.
    juce::String refusal (const std::string& p, const struct stat& s, bool exists, const struct stat* input)
    {
        if (exists && input != nullptr && sameFile (s, *input))
            return "it is the input file";
        if (exists && S_ISDIR (s.st_mode))
            return "it is a folder";
        if (exists && S_ISBLK (s.st_mode))
            return "it is a block device (a disk), which is never written to";
        if (exists && S_ISSOCK (s.st_mode))
            return "it is a socket";
        if (! exists && errno != ENOENT)
            return describe (errno);
        if (! exists && p.back() == '/')
            return "no folder " + juce::String (p);
        if (exists && S_ISREG (s.st_mode) && ::access (p.c_str(), W_OK) != 0)
            return "permission denied (the file is read-only)";
        return {};
    }

    // A short fixed-length name in the folder, so that it fits wherever the final name does;
    // recorded for the signal handlers and locked while this process lives. -1 on failure.
    int createTemporary (int folderFd)
    {
        return withSignalsHeld (
            [&]
            {
                int fd = -1;
                for (int attempt = 0; attempt < 100; ++attempt)
                {
                    std::snprintf (pendingName, sizeof (pendingName), "%s%d-%d%s", partPrefix, (int) ::getpid(),
                                   attempt, partSuffix);
                    fd = ::openat (folderFd, pendingName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                    if (fd >= 0 || errno != EEXIST)
                        break;
                }
                if (fd < 0)
                    return fd;
                ::flock (fd, LOCK_EX | LOCK_NB); // tells other renders this part is alive
                pendingFolderFd = folderFd;
                pendingActive = 1;
                watchSignals();
                return fd;
            });
    }
} // namespace

void OutputFile::leaveSignalsAlone() { signalsLeftAlone.store (true); }

std::unique_ptr<OutputFile> OutputFile::open (const juce::String& path, const struct stat* input, juce::String& error)
{
    std::string p = path.toStdString();
    if (p.empty())
    {
        error = "no output name";
        return nullptr;
    }

    std::unique_ptr<OutputFile> out (new OutputFile());
    struct stat& s = out->status;
    if (p == "-")
    {
        out->fd = ::fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        out->toStandardOutput = true;
        out->target = "standard output";
        if (out->fd < 0 || ::fstat (out->fd, &s) != 0)
            error = describe (errno);
        else if (input != nullptr && S_ISREG (s.st_mode) && sameFile (s, *input))
            error = "it is the input file";
        return error.isEmpty() ? std::move (out) : nullptr;
    }
    bool exists = false;
    if (! resolveTarget (p, s, exists, error))
        return nullptr;
    out->target = juce::String::fromUTF8 (p.c_str());
    error = refusal (p, s, exists, input);
    if (error.isNotEmpty())
        return nullptr;

    if (exists && ! S_ISREG (s.st_mode))
    {
        // a character device or a FIFO: written as it is
        out->fd = ::open (p.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (out->fd < 0)
        {
            error = describe (errno);
            return nullptr;
        }
        return out;
    }

    const auto folder = folderOf (p), name = nameOf (p);
    out->folder = juce::String::fromUTF8 (folder.c_str());
    out->name = juce::String::fromUTF8 (name.c_str());
    out->folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out->folderFd < 0)
    {
        error = errno == ENOENT || errno == ENOTDIR ? "no folder " + out->folder : describe (errno);
        return nullptr;
    }
    if (name.size() > NAME_MAX)
    {
        error = describe (ENAMETOOLONG);
        return nullptr;
    }

    removeStaleParts (out->folderFd);
    out->fd = createTemporary (out->folderFd);
    if (out->fd < 0)
    {
        error = describe (errno);
        return nullptr;
    }
    out->viaTemp = true;
    if (exists)
        ::fchmod (out->fd, s.st_mode & 07777); // the replacement keeps the old file's permissions
    return out;
}

OutputFile::~OutputFile()
{
    if (fd >= 0)
        ::close (fd);
    // Covers an abandoned render as well as a failed commit. The folder descriptor is needed for
    // the removal and is closed last.
    if (viaTemp && ! committed)
        withSignalsHeld (
            [&]
            {
                ::unlinkat (folderFd, pendingName, 0);
                pendingActive = 0;
                forgetSignals();
                return 0;
            });
    if (folderFd >= 0)
        ::close (folderFd);
}

bool OutputFile::write (const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0)
        {
            // Interrupted before a byte was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            failure = describe (errno);
            return false;
        }
        // A write may take only part: if 65536 of 262144 bytes went out, the loop goes on with the
        // other 196608.
        data += n;
        size -= (size_t) n;
    }
    return true;
}

bool OutputFile::rewrite (std::int64_t offset, const char* data, size_t size)
{
    for (size_t done = 0; viaTemp && done < size;)
    {
        const auto n = ::pwrite (fd, data + done, size - done, (off_t) (offset + (std::int64_t) done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            failure = describe (errno);
            return false;
        }
        done += (size_t) n;
    }
    return viaTemp;
}

bool OutputFile::seek (std::int64_t offset) { return viaTemp && ::lseek (fd, (off_t) offset, SEEK_SET) == offset; }

bool OutputFile::commit()
{
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. Pipes and many devices do not support fsync, so they skip it.
    if (viaTemp && ::fsync (fd) != 0)
    {
        failure = describe (errno);
        return false;
    }
    const int closed = ::close (fd);
    // Cleared even when close failed, so that the destructor does not close a number that may by
    // then belong to another file.
    fd = -1;
    if (closed != 0)
    {
        failure = describe (errno);
        return false;
    }
    if (! viaTemp)
        return committed = true;

    // The rename swaps the file in one step: other programs see either the old one or the finished
    // new one. If it fails, the record stays active and the destructor cleans up.
    const bool placed = withSignalsHeld (
        [&]
        {
            if (::renameat (folderFd, pendingName, folderFd, name.toRawUTF8()) != 0)
                return false;
            pendingActive = 0;
            forgetSignals();
            return true;
        });
    if (! placed)
    {
        failure = describe (errno);
        return false;
    }
    return committed = true;
}

bool OutputFile::isStandardOutput() const
{
    struct stat out
    {
    };
    return toStandardOutput || (! viaTemp && ::fstat (STDOUT_FILENO, &out) == 0 && sameFile (out, status));
}

} // namespace tape
