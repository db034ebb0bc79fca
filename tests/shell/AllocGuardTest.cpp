#include "AllocGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
// Tells the compiler the memory is used, so that it cannot drop an allocation and its release.
void use (const void* p) { asm volatile("" : : "g"(p) : "memory"); }
} // namespace

// GCC 12 takes JUCE's HeapBlock, inlined into the growing AudioBuffer below, for a use after free.
#pragma GCC diagnostic ignored "-Wuse-after-free"

// The guard must see every way to the heap, or a "no allocation" test would pass vacuously. Each
// case allocates and releases: at least two heap calls.
TEST (AllocGuard, SeesEveryWayToTheHeap)
{
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        { "operator new",
          []
          {
              auto p = std::make_unique<int> (7);
              use (p.get());
          } },
        { "malloc",
          []
          {
              void* p = std::malloc (16);
              use (p);
              std::free (p);
          } },
        { "calloc",
          []
          {
              void* p = std::calloc (4, 4);
              use (p);
              std::free (p);
          } },
        { "realloc",
          []
          {
              void* p = std::realloc (nullptr, 16);
              use (p);
              std::free (p);
          } },
        { "aligned_alloc",
          []
          {
              void* p = std::aligned_alloc (64, 64);
              use (p);
              std::free (p);
          } },
        { "HeapBlock",
          []
          {
              juce::HeapBlock<float> b ((size_t) 100);
              use (b.get());
          } },
        { "AudioBuffer growing",
          []
          {
              juce::AudioBuffer<float> b (2, 10);
              b.setSize (2, 1000, false, false, true);
              use (b.getReadPointer (0));
          } },
    };
    for (const auto& c : cases)
    {
        zu::test::AllocGuard guard;
        c.make();
        EXPECT_GE (guard.count(), 2u) << c.name;
    }
}

TEST (AllocGuard, FreeOfNothingAndCallsBeforeArmingAreNotCounted)
{
    void* p = std::malloc (8);
    use (p);
    zu::test::AllocGuard guard;
    std::free (nullptr);
    EXPECT_EQ (guard.count(), 0u);
    std::free (p);
    EXPECT_EQ (guard.count(), 1u);
}
