#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "term/error.hpp"
#include "term/screen.hpp"

namespace tessarin::term {

/// A backend in memory for tests: a size that can be set, the bytes written,
/// and failures that can be asked for. The screen's `last()` buffer gives
/// the drawn rows as text.
class MemoryBackend : public Backend {
public:
    explicit MemoryBackend(Size size) : size_(size) {}

    std::expected<Size, Error> size() override;
    std::expected<void, Error> write(std::string_view bytes) override;
    std::expected<void, Error> flush() override;

    void resize(Size size) noexcept { size_ = size; }
    /// The bytes flushed so far (what the terminal received).
    const std::string& bytes() const noexcept { return flushed_; }
    /// The bytes flushed since the last call, which empties them.
    std::string take_bytes() { return std::exchange(flushed_, {}); }
    std::size_t flushes() const noexcept { return flushes_; }

    /// The next size query, write or flush fails with `code`.
    void fail_size(std::errc code) noexcept { fail_size_ = code; }
    void fail_write(std::errc code) noexcept { fail_write_ = code; }
    void fail_flush(std::errc code) noexcept { fail_flush_ = code; }

private:
    Size size_;
    std::string pending_;
    std::string flushed_;
    std::size_t flushes_ = 0;
    std::optional<std::errc> fail_size_, fail_write_, fail_flush_;
};

}  // namespace tessarin::term
