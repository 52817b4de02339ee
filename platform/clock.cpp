/*
 * Waits run on the steady clock, stored times on the system clock.
 */
#include "platform/clock.hpp"

#include <thread>

namespace tessarin::platform {

Clock::TimePoint RealClock::now() const { return std::chrono::steady_clock::now(); }

void RealClock::sleep_for(Duration duration) { std::this_thread::sleep_for(duration); }

Clock& real_clock() {
    // Built on first use, so static initialisers elsewhere can call this.
    static RealClock clock;
    return clock;
}

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // Unclamped, -1 would wrap to 2^64 - 1.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace tessarin::platform
