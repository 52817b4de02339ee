#pragma once

// Runs work on a thread of its own with a stack of a chosen size. The parser
// and the walks over its trees recurse once per nesting level, and nesting may
// reach 1000 levels, so callers that parse outside input give them a large
// stack (std::thread cannot set one).

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace tessarin::syntax {

/// The stack that the checker's parse thread reserves.
inline constexpr std::size_t kParserStackBytes = std::size_t{64} << 20;

/// Runs `work` on a new thread whose stack reserves `stack_bytes`, and waits for
/// it. An exception thrown by `work` is rethrown here. Fails only when the
/// thread cannot be created. `while_waiting`, when set, is called on the
/// calling thread once the new thread runs, before waiting for it (not at all
/// when the thread cannot be made).
std::expected<void, std::error_code> run_with_stack(std::size_t stack_bytes, const std::function<void()>& work,
                                                    const std::function<void()>& while_waiting = {});

/// The same for work that returns a value.
template <class F>
auto call_with_stack(std::size_t stack_bytes, F&& work) -> std::expected<std::invoke_result_t<F&>, std::error_code>
requires(!std::is_void_v<std::invoke_result_t<F&>>) {
    std::optional<std::invoke_result_t<F&>> result;
    auto ran = run_with_stack(stack_bytes, [&] { result.emplace(work()); });
    if (!ran) return std::unexpected(ran.error());
    return std::move(*result);
}

}  // namespace tessarin::syntax
