/*
 * Holds a backend's traffic in memory: written bytes wait in one string until a flush appends them
 * to another, and a requested failure makes the matching call fail once.
 */
#include "term/memory_backend.hpp"

#include <system_error>
#include <utility>

namespace tessarin::term {
namespace {

// `code` must hold a value; the reset uses the request up, so the next call succeeds.
Error failure(std::string_view operation, std::optional<std::errc>& code) {
    const Error e{operation, std::make_error_code(*code)};
    code.reset();
    return e;
}

}  // namespace

std::expected<Size, Error> MemoryBackend::size() {
    if (fail_size_) return std::unexpected(failure("window size", fail_size_));
    return size_;
}

std::expected<void, Error> MemoryBackend::write(std::string_view bytes) {
    if (fail_write_) return std::unexpected(failure("write", fail_write_));
    pending_ += bytes;
    return {};
}

std::expected<void, Error> MemoryBackend::flush() {
    if (fail_flush_) {
        // The waiting bytes are dropped, so a later flush can't deliver them.
        pending_.clear();
        return std::unexpected(failure("flush", fail_flush_));
    }
    flushed_ += std::exchange(pending_, {});
    ++flushes_;
    return {};
}

}  // namespace tessarin::term
