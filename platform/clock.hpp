#pragma once

#include <chrono>
#include <cstdint>

namespace tessarin::platform {

/// The monotonic clock and the sleeper behind one small interface, so that
/// waits (lock retries, the grace period of the background update check) can
/// be tested without sleeping.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleep_for(Duration duration) = 0;
};

class RealClock final : public Clock {
public:
    TimePoint now() const override;
    void sleep_for(Duration duration) override;
};

/// A clock that only moves when told to; `sleep_for` moves it at once.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void sleep_for(Duration duration) override { now_ += duration; }
    void advance(Duration duration) { now_ += duration; }

private:
    TimePoint now_{};
};

/// The process's real clock.
Clock& real_clock();

/// Whole seconds since 1970-01-01 00:00 UTC by the system clock (the fraction
/// dropped; 0 before 1970): the times that files keep across runs.
std::uint64_t unix_seconds();

}  // namespace tessarin::platform
