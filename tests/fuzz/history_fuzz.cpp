// history.jsonl on arbitrary bytes: every line that reads as a record is
// written back as one line of valid UTF-8 that reads as the same record; the
// whole bytes loaded as the file count each non-blank line, keep distinct
// queries that are not blank, oldest first and within the limit; and those
// records written as the file load again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/utf8_text.hpp"
#include "src/tui/history_file.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;
using namespace tessarin;

namespace {

/// A configuration folder of its own for the run, removed at its end; in
/// memory where the system has such a folder, for every rewrite syncs.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string name = (base / "history_fuzz.XXXXXX").string();
        require(::mkdtemp(name.data()) != nullptr);
        path = name;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

tui::Store fuzz_store() {
    static const Folder folder;
    tui::Store store;
    store.config_dir = folder.path;
    store.history_limit = 8;
    return store;
}

void check_written(const tui::Record& record) {
    const std::string line = tui::history_entry_to_json(record);
    require(line.find('\n') == std::string::npos && platform::is_valid_utf8(line));
    require(tui::read_history_line(line) == record);
}

std::size_t non_blank_lines(std::string_view bytes) {
    std::size_t count = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (!platform::trim_white_space(bytes.substr(0, end)).empty()) ++count;
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::string_view rest = input; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        if (const auto record = tui::read_history_line(rest.substr(0, end))) check_written(*record);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }

    const tui::Store store = fuzz_store();
    const auto path = tui::store::history_path(store);
    require(path.has_value());
    std::ofstream(*path, std::ios::binary | std::ios::trunc)
        .write(input.data(), static_cast<std::streamsize>(input.size()));
    const auto loaded = tui::store::load_history(store);
    require(loaded && loaded->lines == non_blank_lines(input) && loaded->records.size() <= store.history_limit);
    std::set<std::string_view> queries;
    for (std::size_t i = 0; i < loaded->records.size(); ++i) {
        const tui::Record& record = loaded->records[i];
        require(!platform::trim_white_space(record.query).empty() && queries.insert(record.query).second);
        require(i == 0 || loaded->records[i - 1].at <= record.at);
    }

    tui::store::rewrite_history(store, loaded->records);
    const auto again = tui::store::load_history(store);
    require(again && again->records == loaded->records && again->lines == loaded->records.size());
    return 0;
}
