#pragma once
// Watching the processes that a program under test starts: a clock that
// stands still until the program has started its child, and whether a
// process is gone.

#include <filesystem>
#include <string>

#include <sys/types.h>
#include <unistd.h>

#include "platform/clock.hpp"
#include "platform/read_file.hpp"

namespace tessarin::testing_support {

/// Stands still, really waiting, until `marker` exists (the program has
/// started what it starts), then moves only when slept on, at once.
class ClockAfterStart final : public platform::Clock {
public:
    explicit ClockAfterStart(std::filesystem::path marker) : marker_(std::move(marker)) {}
    TimePoint now() const override { return now_; }
    void sleep_for(Duration duration) override {
        if (!std::filesystem::exists(marker_) && ++waits_ < 5000) {
            ::usleep(1000);
            return;
        }
        now_ += duration;
    }

private:
    std::filesystem::path marker_;
    int waits_ = 0;
    TimePoint now_{};
};

/// Whether `pid` is gone (or a zombie that nobody reaps), giving the system
/// a moment to finish it off.
inline bool process_gone(pid_t pid) {
    for (int i = 0; i < 2000; ++i) {
        const auto stat = platform::read_file("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        const auto state = stat->rfind(") ");
        if (state != std::string::npos && stat->compare(state + 2, 1, "Z") == 0) return true;
        ::usleep(1000);
    }
    return false;
}

/// The process id that a program wrote into `file` (`echo $! > file`), or 0.
inline pid_t pid_in(const std::filesystem::path& file) {
    const auto text = platform::read_file(file);
    if (!text || text->empty()) return 0;
    try {
        return static_cast<pid_t>(std::stol(*text));
    } catch (...) {
        return 0;
    }
}

}  // namespace tessarin::testing_support
