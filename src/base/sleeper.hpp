#pragma once
// The pauses of tasks, apart from the runtime, so that what only holds a sleeper needs none
// of asio's headers.

#include <chrono>

#include "src/base/awaitable_fwd.hpp"

namespace tessarin {

/// The pauses of a task (retry back-off, rate-limit waits) behind a seam, so
/// that tests run them without waiting.
class Sleeper {
public:
    using Duration = std::chrono::steady_clock::duration;
    virtual ~Sleeper() = default;
    virtual Awaitable<void> sleep(Duration duration) = 0;
};

/// Real pauses: a timer of the runtime, which never blocks a thread.
class TimerSleeper final : public Sleeper {
public:
    Awaitable<void> sleep(Duration duration) override;
};

/// The process's timer sleeper.
Sleeper& timer_sleeper();

}  // namespace tessarin
