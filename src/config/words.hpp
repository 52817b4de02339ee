#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessarin::config {

/// A message to show, held as its catalogue id with named arguments, or as a
/// plain text. The configuration rules build their usage errors from these;
/// the program's message value takes them over one to one.
struct Words {
    struct Arg;

    std::string id{};    ///< the catalogue id; empty for a plain text
    std::string text{};  ///< the plain text
    std::vector<Arg> args{};

    static Words message(std::string id);
    static Words plain(std::string text);

    /// Appends a text argument, or a nested message rendered before use.
    Words arg(std::string name, std::string value) &&;
    Words arg(std::string name, Words nested) &&;

    bool is_plain() const noexcept { return id.empty(); }

    /// A compact form for tests and logs: `id{name=value, other=<nested{...}>}`,
    /// or the plain text in quotes.
    std::string debug() const;

    bool operator==(const Words& other) const;
};

struct Words::Arg {
    std::string name;
    std::string value{};                   ///< a text argument
    std::shared_ptr<const Words> nested{};  ///< or a nested message
};

/// The error of a configuration rule: its message, the process exit code and
/// whether it is an internal failure (else a usage error: invalid request).
struct ConfigError {
    Words message;
    std::uint8_t exit_code = 2;
    bool internal = false;

    /// A refused key or value: exit code 2, invalid request.
    static ConfigError usage(Words message) { return ConfigError{std::move(message), 2, false}; }
    /// A local failure: exit code 1, internal.
    static ConfigError failure(Words message) { return ConfigError{std::move(message), 1, true}; }
};

}  // namespace tessarin::config
