#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin::platform {

/// The three standard streams, for the terminal questions.
enum class StdStream { in, out, err };

/// The process's surroundings as the program asks about them: environment
/// variables, which standard streams are terminals, and the user's home as the
/// system records it. `RealEnvironment` asks the operating system;
/// `FakeEnvironment` answers from fields, so tests never touch the real ones.
class Environment {
public:
    virtual ~Environment() = default;

    /// The raw bytes of a variable, or none when it is unset.
    virtual std::optional<std::string> get(std::string_view name) const = 0;

    /// Whether the stream is attached to a terminal.
    virtual bool is_terminal(StdStream stream) const = 0;

    /// The home folder of the account the process runs as, from the password
    /// database; none when the system has no such entry.
    virtual std::optional<std::string> account_home() const = 0;

    /// The width in columns of the terminal of stderr, else of stdout; none
    /// when neither is a terminal that tells its size.
    virtual std::optional<std::uint16_t> terminal_columns() const = 0;

    /// The variable when it is set, not empty and not blank: set, valid UTF-8
    /// and not empty once Unicode White_Space is trimmed from both ends; the
    /// trimmed text. This is the rule for every setting's variable.
    std::optional<std::string> get_trimmed(std::string_view name) const;

    /// The variable when it is set and not empty, used as it is (no trimming,
    /// no UTF-8 test).
    std::optional<std::string> get_non_empty(std::string_view name) const;
};

class RealEnvironment final : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override;
    bool is_terminal(StdStream stream) const override;
    std::optional<std::string> account_home() const override;
    std::optional<std::uint16_t> terminal_columns() const override;
};

/// An environment held in memory, for tests.
class FakeEnvironment final : public Environment {
public:
    std::map<std::string, std::string, std::less<>> vars;
    bool stdin_terminal = false;
    bool stdout_terminal = false;
    bool stderr_terminal = false;
    std::optional<std::string> home;
    std::optional<std::uint16_t> columns;

    FakeEnvironment& set(std::string name, std::string value);
    FakeEnvironment& unset(std::string_view name);

    std::optional<std::string> get(std::string_view name) const override;
    bool is_terminal(StdStream stream) const override;
    std::optional<std::string> account_home() const override;
    std::optional<std::uint16_t> terminal_columns() const override;
};

/// The environment in force: the real one, unless a test has put another in
/// its place with `ScopedEnvironment`.
const Environment& environment();

/// Puts `env` in place of the process environment for its lifetime. Meant for
/// tests; not to be nested across threads.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& env);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const Environment* previous_;
};

}  // namespace tessarin::platform
