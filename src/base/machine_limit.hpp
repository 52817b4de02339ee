#pragma once
// A limit of the machine (memory, open files) that a run meets is neither a
// fault of the program nor a reason to think nothing was sent: it ends the
// run as an ordinary error that names the resource, and says so when a
// charged request had gone out first.

#include <cstdint>
#include <exception>
#include <optional>

#include "src/base/error.hpp"

namespace tessarin {

enum class MachineLimit : std::uint8_t { memory, open_files };

/// How far a charged request (a query, a step check, an ask) had gone.
enum class ChargedRequest : std::uint8_t { none, may_have_gone, gone };

/// Records, for the run's end, that a charged request is on its way
/// (`answered` false) or has its answer; the furthest state counts.
void note_charged_request(bool answered) noexcept;

/// What the run has recorded so far.
ChargedRequest charged_request() noexcept;

/// The limit an exception tells of: std::bad_alloc, or a system error of
/// too many open files (EMFILE, ENFILE) or of no memory (ENOMEM); none for
/// any other exception.
std::optional<MachineLimit> machine_limit_of(const std::exception_ptr& thrown) noexcept;

/// The limit an operating system's error number tells of, if any.
std::optional<MachineLimit> machine_limit_of_errno(int error) noexcept;

/// "errors-out-of-memory" or "errors-out-of-files", exit code 1; the hint is
/// the charged one when a charged request had gone out (or may have), else
/// "errors-machine-limit-hint".
CliError machine_limit_error(MachineLimit limit, ChargedRequest charged);

}  // namespace tessarin
