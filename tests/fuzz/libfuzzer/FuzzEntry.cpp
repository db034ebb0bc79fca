// libFuzzer's entry point for one target, chosen when compiling (ZU_FUZZ_TARGET).
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return fuzz::ZU_FUZZ_TARGET (data, size);
}
