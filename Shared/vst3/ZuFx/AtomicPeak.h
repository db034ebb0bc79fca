#pragma once

#include <atomic>

namespace zu
{

/** Raises peak to value when value is larger (an atomic maximum): the audio thread raises, the
    message thread takes and clears with exchange (0), and neither can lose the other's larger peak. */
inline void raisePeak (std::atomic<float>& peak, float value) noexcept
{
    float seen = peak.load (std::memory_order_relaxed);
    while (value > seen && ! peak.compare_exchange_weak (seen, value, std::memory_order_relaxed))
    {
    }
}

} // namespace zu
