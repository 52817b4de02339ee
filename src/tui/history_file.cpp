#include "src/tui/history_file.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/atomic_write.hpp"
#include "platform/file_lock.hpp"
#include "platform/folder_entries.hpp"
#include "platform/read_file.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/json_writer.hpp"
#include "src/api/endpoints.hpp"
#include "src/config/lock.hpp"

namespace tessarin::tui {

namespace {

using protocol::write_escaped_str;

// The other members take at most a few kilobytes: a preview of 120
// characters at six bytes each, a key of 16, the names and the rest.
static_assert(6 * api::MAX_QUERY_BYTES + 16384 <= MAX_HISTORY_LINE_BYTES);

// Two workbenches may append, compact and forget at once; each rewrite is
// made under the history's lock, from what was read under the same hold, so
// that it never drops a line that the other appended meanwhile. The wait is
// short, for it holds up the screen; without the lock an append still goes
// ahead (one write never splits a line), and a rewrite waits for a later turn.
constexpr std::chrono::milliseconds HISTORY_LOCK_WAIT{1000};

std::optional<platform::FileLock> lock_history(const Store& store, const std::filesystem::path& file) {
    platform::FileLockOptions options;
    options.give_up_after = HISTORY_LOCK_WAIT;
    options.clock = store.clock;
    auto lock = platform::acquire_file_lock(*store.config_dir / "locks", file, options);
    if (!lock) return std::nullopt;
    return std::move(*lock);
}

// The record's line with its line feed; none when it would be too long to be read back.
std::optional<std::string> history_line(const Record& record) {
    std::string line = history_entry_to_json(record);
    if (line.size() > MAX_HISTORY_LINE_BYTES) return std::nullopt;
    line.push_back('\n');
    return line;
}

// The caller holds the history's lock.
void write_history(const std::filesystem::path& path, std::span<const Record> records) {
    std::string text;
    for (const Record& record : records) {
        if (auto line = history_line(record)) text += *line;
    }
    (void)platform::write_file_atomically(
        path, text, config::locked_write_options(config::own_file_options(config::FileAccess::owner_only)));
}

}  // namespace

std::string history_entry_to_json(const Record& record) {
    std::string out;
    protocol::codec::TextObject object(out);
    protocol::write_u64(object.key("at"), record.at);
    write_escaped_str(object.key("query"), record.query);
    write_escaped_str(object.key("status"), protocol::Enum<protocol::Status>::name(record.status));
    write_escaped_str(object.key("preview"), record.preview);
    if (record.key) write_escaped_str(object.key("key"), *record.key);
    if (record.ask) object.key("ask").append("true");
    object.end();
    return out;
}

std::optional<Record> read_history_line(std::string_view line) {
    // Checked per line, so that one bad byte costs its line and not the file.
    if (!platform::is_valid_utf8(line)) return std::nullopt;
    auto record = protocol::codec::read_from_str<Record>(line);
    if (!record) return std::nullopt;
    return std::move(*record);
}

namespace store {

std::optional<std::filesystem::path> history_path(const Store& store) {
    if (!store.config_dir) return std::nullopt;
    return *store.config_dir / "history.jsonl";
}

std::optional<LoadedHistory> load_history(const Store& store) {
    LoadedHistory loaded;
    const auto path = history_path(store);
    if (!path) return loaded;
    auto bytes = platform::read_regular_file(*path, platform::MAX_TEXT_FILE_BYTES);
    if (!bytes) {
        if (bytes.error().missing()) return loaded;
        return std::nullopt;
    }
    std::unordered_map<std::string, std::size_t> place;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        line = platform::trim_white_space(line);
        if (line.empty()) continue;
        ++loaded.lines;
        // Parsing a huge line would hold the screen for seconds, to no end.
        if (line.size() > MAX_HISTORY_LINE_BYTES) continue;
        auto record = read_history_line(line);
        if (!record || platform::trim_white_space(record->query).empty()) continue;
        // The first line of a text takes the place; a later one replaces it wholly.
        auto [it, added] = place.try_emplace(record->query, loaded.records.size());
        if (added) {
            loaded.records.push_back(std::move(*record));
        } else {
            loaded.records[it->second] = std::move(*record);
        }
    }
    std::stable_sort(loaded.records.begin(), loaded.records.end(),
                     [](const Record& a, const Record& b) { return a.at < b.at; });
    if (loaded.records.size() > store.history_limit)
        loaded.records.erase(loaded.records.begin(),
                             loaded.records.end() - static_cast<std::ptrdiff_t>(store.history_limit));
    return loaded;
}

std::error_code append_record(const Store& store, const Record& record) {
    const auto path = history_path(store);
    if (store.history_limit == 0 || !path) return {};
    const auto line = history_line(record);
    if (!line) return {};
    if (!make_folder(*store.config_dir, store.config_base)) return {};
    const auto lock = lock_history(store, *path);
    // A last line that was left without its line feed (edited by hand) would
    // otherwise run into this one, and both would be lost.
    if (const std::error_code failed = platform::append_to_file(*path, *line, true, 0600)) return failed;
    if (!lock) return {};
    const auto loaded = load_history(store);
    if (!loaded || loaded->lines <= 2 * static_cast<std::size_t>(store.history_limit)) return {};
    write_history(*path, loaded->records);
    return {};
}

void rewrite_history(const Store& store, std::span<const Record> records) {
    const auto path = history_path(store);
    if (!path || !make_folder(*store.config_dir, store.config_base)) return;
    const auto lock = lock_history(store, *path);
    if (lock) write_history(*path, records);
}

std::optional<std::vector<Record>> forget_query(const Store& store, std::string_view query) {
    const auto path = history_path(store);
    if (!path || store.history_limit == 0 || !make_folder(*store.config_dir, store.config_base)) return std::nullopt;
    const auto lock = lock_history(store, *path);
    if (!lock) return std::nullopt;
    // Read under the lock: what another workbench appended is in it.
    auto loaded = load_history(store);
    if (!loaded) return std::nullopt;
    std::vector<Record> kept;
    std::vector<Record> forgotten;
    for (Record& record : loaded->records) (record.query == query ? forgotten : kept).push_back(std::move(record));
    if (forgotten.empty()) return forgotten;
    write_history(*path, kept);
    return forgotten;
}

}  // namespace store
}  // namespace tessarin::tui
