/*
 * Keeps one process-wide mark of how far a charged request got, and turns exhausted memory or file
 * descriptors into the error that ends a run. Requests raise the mark as they go out and are
 * answered. Separately, an exception or an errno value is sorted into a limit, or into none. The
 * caller passes the limit and the mark together to build the final error.
 */
#include "src/base/machine_limit.hpp"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>

namespace tessarin {

namespace {

std::atomic<std::uint8_t> g_charged{static_cast<std::uint8_t>(ChargedRequest::none)};

}  // namespace

void note_charged_request(bool answered) noexcept {
    const auto state = static_cast<std::uint8_t>(answered ? ChargedRequest::gone : ChargedRequest::may_have_gone);
    std::uint8_t seen = g_charged.load(std::memory_order_relaxed);
    // The mark only rises, by the enumerators' order: none 0, may_have_gone 1, gone 2. A failed
    // exchange reloads `seen`, so a note of 1 that arrives after 2 ends the loop and changes
    // nothing.
    while (seen < state && !g_charged.compare_exchange_weak(seen, state, std::memory_order_relaxed)) {}
}

ChargedRequest charged_request() noexcept { return static_cast<ChargedRequest>(g_charged.load()); }

std::optional<MachineLimit> machine_limit_of_errno(int error) noexcept {
    if (error == EMFILE || error == ENFILE) return MachineLimit::open_files;
    if (error == ENOMEM) return MachineLimit::memory;
    return std::nullopt;
}

std::optional<MachineLimit> machine_limit_of(const std::exception_ptr& thrown) noexcept {
    if (!thrown) return std::nullopt;
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return MachineLimit::memory;
    } catch (const std::system_error& error) {
        const std::error_code& code = error.code();
        if (code == std::errc::too_many_files_open || code == std::errc::too_many_files_open_in_system)
            return MachineLimit::open_files;
        if (code == std::errc::not_enough_memory) return MachineLimit::memory;
    } catch (...) {}
    return std::nullopt;
}

CliError machine_limit_error(MachineLimit limit, ChargedRequest charged) {
    const Text message = Text::message(
        l10n::StaticStr::from_static(limit == MachineLimit::memory ? "errors-out-of-memory" : "errors-out-of-files"));
    // The limit picks the message, the charged state only the hint.
    const char* hint = "errors-machine-limit-hint";
    if (charged == ChargedRequest::gone) hint = "errors-sent-query";
    if (charged == ChargedRequest::may_have_gone) hint = "errors-may-sent-query";
    return CliError::internal(message).with_hint(Text::message(l10n::StaticStr::from_static(hint)));
}

}  // namespace tessarin
