#pragma once

#include "RenderOptions.h"

#include <atomic>
#include <functional>

namespace tape
{

/** Called before each engine call with the position of the block's first frame and its length;
    it may change the settings that block runs with, and returns how many of those frames to run
    now (1..frames), so that a change can land on its own frame. */
using BeforeBlock = std::function<int (juce::int64 frame, int frames, std::vector<float>& settings)>;

/** A render as the command line asks, in steps: open the source, open the output, run the
    blocks (read, hook, engine, write: memory stays at one block whatever the length), put the
    output in place, report. Messages go to stderr, the report to stdout (stderr when the output
    is standard output). Returns the program's exit status. */
int runRender (const RenderOptions& options, const BeforeBlock& beforeBlock = {});

/** What a program that renders inside itself follows: how far a render is (0..1, from the
    rendering thread), and a flag that stops it. */
struct RenderWatch
{
    std::function<void (double)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

/** One render of options.input into options.output as runRender does it, without a message or a
    report: empty when it was written, else why not (nothing is then left of the output). */
juce::String renderInside (const RenderOptions& options, const RenderWatch& watch);

/** Several inputs into the folder options.output (ending in "/"): each output named after its
    input (".flac" for a FLAC, ".wav" otherwise), options.jobs renders at once (default: one per
    core), each in a process of its own. A file that fails is reported and the others are
    rendered; returns 1 if any failed. */
int runBatch (const RenderOptions& options);

} // namespace tape
