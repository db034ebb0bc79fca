#pragma once

#include "WavWriter.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/stat.h>

namespace tape
{

/*  Where a render is written, chosen so that no file is lost:
    - a regular file (or none yet) is written to a temporary file in the same folder and renamed
      over the name only once complete; the temporary name is short, so it fits beside any valid
      name, and it is removed on every error and on every signal that ends the program (signals
      that were ignored, as under nohup, stay ignored); the temporary files that renders killed
      beyond any handler (SIGKILL, a crash) left in that folder are removed first: only names of
      exactly that pattern, owned by this user, whose process is gone and that no render holds
      locked;
    - a symbolic link is followed: its target is replaced, the link stays;
    - a character device or a FIFO is written directly (nothing is unlinked or created), and so is
      standard output, named "-";
    - a folder, a block device, a socket and the input itself (same device and inode, also
      through a link) are refused before any work.
    Writes loop over short counts. One output at a time per process (the signal handlers share
    one record of the pending temporary file).
*/
class OutputFile : public ByteSink
{
public:
    /** Opens the output named `path`; `input` is the input file's status, or nullptr. On failure
        returns nullptr with the reason in `error`. */
    static std::unique_ptr<OutputFile> open (const juce::String& path, const struct stat* input, juce::String& error);

    /** For a program that ends on signals its own way (the standalone, which removes an unfinished
        render as it closes): no handler is installed, and the program's stay. */
    static void leaveSignalsAlone();

    /** Removes the temporary file unless commit() succeeded. */
    ~OutputFile() override;

    bool write (const char* data, size_t size) override;
    /** Writes over earlier bytes; only a file written through its temporary file can. */
    bool rewrite (std::int64_t offset, const char* data, size_t size) override;
    /** Whether rewrite() and seek() work (a file rather than a pipe or a device). */
    bool canGoBack() const { return viaTemp; }
    /** Moves where the next write goes (canGoBack() only). */
    bool seek (std::int64_t offset);

    /** Puts the finished output in place; on failure the reason is in error(). */
    bool commit();

    /** Why the last write or commit failed. */
    const juce::String& error() const { return failure; }

    /** Whether this output is the program's own standard output (its report then goes elsewhere). */
    bool isStandardOutput() const;

    /** The path written in the end (a link's target when the name was a link). */
    juce::String finalPath() const { return target; }

private:
    OutputFile() = default;

    juce::String target, folder, name; // the final path and its folder and name
    int fd = -1, folderFd = -1;
    bool viaTemp = false, committed = false, toStandardOutput = false;
    struct stat status
    {
    };
    juce::String failure;
};

} // namespace tape
