#pragma once

#include <expected>
#include <mutex>
#include <string_view>

#include "term/error.hpp"

namespace tessarin::term {

/// The one writer of the terminal's output. Mode switches, frames and
/// clipboard copies all go through it, so that their bytes never interleave.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    /// Writes every byte under the writer's lock: interrupted writes resume,
    /// a full non-blocking descriptor is waited for; the first failure.
    std::expected<void, Error> write(std::string_view bytes);

    int fd() const { return fd_; }

private:
    int fd_;
    std::mutex mutex_;
};

}  // namespace tessarin::term
