#pragma once
// Where the workbench keeps what it remembers between runs, and the settings
// that bound it: the history file and the saved answers both read this.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/known_folders.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin::tui {

/// The workbench's file settings, one member of `App`.
struct Store {
    /// The API base URL in use; a saved answer is only shown again for the same text.
    std::string api_base{};
    /// Where history.jsonl lives; none without a home folder.
    std::optional<std::filesystem::path> config_dir{};
    /// Where the saved answers live; none without a home folder.
    std::optional<std::filesystem::path> answers_dir{};
    /// The folders that must already be there before `config_dir` and
    /// `answers_dir` are made (a home that does not exist is never made);
    /// unset, each folder's parent.
    std::optional<std::filesystem::path> config_base{};
    std::optional<std::filesystem::path> answers_base{};
    /// The clock of the waits for the history's lock; the real one when null.
    platform::Clock* clock = nullptr;
    /// `ui.history`: how many records are kept; 0 keeps none.
    std::uint32_t history_limit = 500;
    /// `ui.cache_days`, never below 1.
    std::uint32_t cache_days = 7;
    /// `ui.cache`.
    bool cache = true;

    /// A store for `api_base` with the folders the environment gives and the
    /// limits of `settings`.
    static Store make(std::string api_base, const ui::appearance::UiSettings& settings,
                      const platform::Environment& env = platform::environment());
    /// Takes the limits of changed settings; the folders stay.
    void apply(const ui::appearance::UiSettings& settings);

    bool operator==(const Store&) const = default;
};

namespace store {

/// The configuration folder (`TESSARIN_CONFIG_DIR`, else the roaming folder's
/// "tessarin"), which holds history.jsonl; none without a home folder.
std::optional<std::filesystem::path> history_dir(const platform::Environment& env = platform::environment());

/// "answers" in `TESSARIN_CONFIG_DIR` when it is an absolute path, else in
/// the local application-data folder's "tessarin"; none without a home folder.
std::optional<std::filesystem::path> answers_dir(const platform::Environment& env = platform::environment());
/// The same with the folder it may be made under.
std::optional<platform::KnownFolder> answers_folder(const platform::Environment& env = platform::environment());

/// Makes `folder` (0700) and the missing folders between it and `base` (its
/// parent when unset), which is never made.
bool make_folder(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& base);

}  // namespace store
}  // namespace tessarin::tui
