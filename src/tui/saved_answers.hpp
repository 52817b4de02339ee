#pragma once
// Solved answers kept one per file in the answers folder, named by a key of
// the API address and the request, so that the same query is shown again
// without a charge. Every failure gives an empty result, none or nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/saved_answer.hpp"
#include "src/tui/store.hpp"

namespace tessarin::tui {

/// The most answer files kept after a save.
inline constexpr std::size_t MAX_ANSWER_FILES = 300;
/// The longest saved answer file; a larger answer is shown but not kept.
inline constexpr std::size_t MAX_ANSWER_BYTES = 1048576;

/// One listed answer file, as the folder listing reports it.
struct AnswerFile {
    std::filesystem::path path{};
    std::filesystem::file_time_type modified{};
    std::uint64_t size = 0;

    bool operator==(const AnswerFile&) const = default;
};

/// The counts of the options page and the wipe dialogs.
struct StoreStats {
    std::size_t queries = 0;
    std::size_t answer_files = 0;
    std::uint64_t answer_bytes = 0;

    bool operator==(const StoreStats&) const = default;
};

/// 64-bit FNV-1a, continued from `hash` so that parts can be hashed one after another.
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = 14695981039346656037ULL) noexcept;

/// Whether a folder entry's name counts as an answer file: its extension (after
/// the last "." that is not the first character) is exactly "json".
bool is_answer_file_name(std::string_view name) noexcept;

namespace store {

/// 16 lowercase hex digits of FNV-1a over the base URL, one zero byte and the
/// request's compact JSON.
std::string answer_key(std::string_view api_base, const protocol::QueryRequest& request);

/// The file of `key`; none for a key that is empty or not all ASCII hex
/// digits (so no other name can be formed from it), or without an answers folder.
std::optional<std::filesystem::path> answer_path(const Store& store, std::string_view key);

/// The saved answer of `key` when its file reads whole and strictly and was
/// saved against `api_base`, byte for byte.
std::optional<protocol::Saved> load_answer(const Store& store, std::string_view key);

/// The answer files in the order of the folder listing; no file is opened.
std::vector<AnswerFile> list_answer_files(const Store& store);

/// Deletes the oldest files by last-write time (ties in listing order) until
/// at most `MAX_ANSWER_FILES` are left; a failed deletion is passed over.
void prune_answers(const Store& store);

StoreStats stats(const Store& store);

/// Keeps a solved answer of `request` (with `cache` on and an answers
/// folder) in its key's file, then prunes; `at` is the Unix time of the save.
/// Gives the key when the file was written.
std::optional<std::string> save_answer(const Store& store, const protocol::QueryRequest& request,
                                       const protocol::QueryResponse& response, std::uint64_t at);

}  // namespace store
}  // namespace tessarin::tui
