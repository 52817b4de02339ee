/*
 * Keeps solved answers as JSON files in one folder, each named by a hash of the service's base
 * address and the request. Saving and loading build the name the same way, so an equal request
 * finds its file again. A save writes the file and then deletes the oldest ones above the limit; a
 * load rejects files that are too large, unreadable or from another address.
 */
#include "src/tui/saved_answers.hpp"

#include <algorithm>

#include "platform/atomic_write.hpp"
#include "platform/folder_entries.hpp"
#include "platform/read_file.hpp"
#include "src/config/lock.hpp"
#include "src/tui/history_file.hpp"

namespace tessarin::tui {

// Passing an earlier result as `hash` continues it: "a" and then "b" gives the same as "ab".
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash) noexcept {
    for (const char c : bytes) {
        // Without the cast a negative `char` would flip the upper bits too, and keys would differ
        // between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// "1f.json" passes; ".json" and "1f.json.tmp" do not.
bool is_answer_file_name(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

namespace store {

namespace {

// Keeps separators and dots out of the file name, so a key cannot lead outside the folder.
bool is_hex_key(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

std::string answer_key(std::string_view api_base, const protocol::QueryRequest& request) {
    const std::string json = protocol::codec::write_to_text(request);
    std::uint64_t hash = fnv1a64(api_base);
    // The zero byte marks where the address ends, so "ab" + "c" and "a" + "bc" feed different
    // bytes. The length is given because a bare literal would be read as empty.
    hash = fnv1a64(std::string_view("\0", 1), hash);
    hash = fnv1a64(json, hash);
    static constexpr char digits[] = "0123456789abcdef";
    std::string key(16, '0');
    // Filled from the right, four bits at a time: 0x2f ends in "2f" after fourteen zeros.
    for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = digits[hash & 0xF];
    return key;
}

std::optional<std::filesystem::path> answer_path(const Store& store, std::string_view key) {
    if (!is_hex_key(key) || !store.answers_dir) return std::nullopt;
    return *store.answers_dir / (std::string(key) + ".json");
}

std::optional<protocol::Saved> load_answer(const Store& store, std::string_view key) {
    const auto path = answer_path(store, key);
    if (!path) return std::nullopt;
    // No file is saved larger, so a larger one is none of ours.
    auto bytes = platform::read_regular_file(*path, MAX_ANSWER_BYTES);
    if (!bytes) return std::nullopt;
    auto saved = protocol::Saved::read_from_text(*bytes);
    // The address is checked again here; comparing the request is left to the caller.
    if (!saved || saved->api != store.api_base) return std::nullopt;
    return std::move(*saved);
}

std::vector<AnswerFile> list_answer_files(const Store& store) {
    std::vector<AnswerFile> files;
    if (!store.answers_dir) return files;
    for (auto& entry : platform::list_folder(*store.answers_dir)) {
        if (!is_answer_file_name(entry.name)) continue;
        files.push_back(AnswerFile{std::move(entry.path), entry.modified, entry.size});
    }
    return files;
}

void prune_answers(const Store& store) {
    auto files = list_answer_files(store);
    if (files.size() <= MAX_ANSWER_FILES) return;
    // Oldest first by modification time, so reading an answer does not prolong its stay.
    std::stable_sort(files.begin(), files.end(),
                     [](const AnswerFile& a, const AnswerFile& b) { return a.modified < b.modified; });
    const std::size_t extra = files.size() - MAX_ANSWER_FILES;
    // A file that cannot be deleted is left for a later save to try again.
    for (std::size_t i = 0; i < extra; ++i) (void)platform::unlink_entry(files[i].path);
}

StoreStats stats(const Store& store) {
    StoreStats stats;
    if (store.config_dir) {
        if (auto loaded = load_history(store)) stats.queries = loaded->records.size();
    }
    for (const auto& file : list_answer_files(store)) {
        ++stats.answer_files;
        stats.answer_bytes += file.size;
    }
    return stats;
}

std::optional<std::string> save_answer(const Store& store, const protocol::QueryRequest& request,
                                       const protocol::QueryResponse& response, std::uint64_t at) {
    if (!store.cache || !store.answers_dir || response.status != protocol::Status::solved) return std::nullopt;
    protocol::Saved saved{store.api_base, request, response, at};
    std::string text;
    protocol::Saved::write_to_text(text, saved);
    // The same limit as in `load_answer`, so no file is written that could not be read back.
    if (text.size() > MAX_ANSWER_BYTES) return std::nullopt;
    if (!make_folder(*store.answers_dir, store.answers_base)) return std::nullopt;
    std::string key = answer_key(store.api_base, request);
    if (!platform::write_file_atomically(*store.answers_dir / (key + ".json"), text,
                                         config::own_file_options(config::FileAccess::owner_only)))
        return std::nullopt;
    // Pruning follows the write, so the new file is counted too.
    prune_answers(store);
    return key;
}

}  // namespace store
}  // namespace tessarin::tui
