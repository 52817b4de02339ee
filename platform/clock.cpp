#include "platform/clock.hpp"

#include <thread>

namespace tessarin::platform {

Clock::TimePoint RealClock::now() const { return std::chrono::steady_clock::now(); }

void RealClock::sleep_for(Duration duration) { std::this_thread::sleep_for(duration); }

Clock& real_clock() {
    static RealClock clock;
    return clock;
}

}  // namespace tessarin::platform
