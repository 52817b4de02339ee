#include "src/ask/event_stream.hpp"

#include <algorithm>

#include "platform/utf8_text.hpp"
#include "protocol/json_reader.hpp"
#include "src/ui/lines.hpp"

namespace tessarin::ask {

namespace {

/// The longest terminator, CR LF CR LF.
constexpr std::size_t kLongest = 4;

struct Terminator {
    std::size_t at;
    std::size_t length;
};

/// The first terminator in `bytes` at or after `from`. A terminator counts only
/// once all its bytes are there.
std::optional<Terminator> find_terminator(std::string_view bytes, std::size_t from) {
    const std::size_t n = bytes.size();
    for (std::size_t p = from; p + 1 < n; ++p) {
        const char c = bytes[p];
        if (c != '\n' && c != '\r') continue;
        const char next = bytes[p + 1];
        if (c == '\n' && next == '\n') return Terminator{p, 2};
        if (c == '\r' && next == '\r') return Terminator{p, 2};
        if (c == '\r' && next == '\n' && p + 3 < n && bytes[p + 2] == '\r' && bytes[p + 3] == '\n')
            return Terminator{p, 4};
    }
    return std::nullopt;
}

}  // namespace

std::vector<protocol::AskEvent> EventStream::push(std::string_view chunk) {
    buffer_.append(chunk);
    std::vector<protocol::AskEvent> events;
    const std::string_view bytes(buffer_);
    while (const auto end = find_terminator(bytes, scan_)) {
        if (auto event = parse_event(bytes.substr(begin_, end->at - begin_))) events.push_back(std::move(*event));
        begin_ = end->at + end->length;
        scan_ = begin_;
    }
    // A terminator may begin in the last three bytes and end in a later chunk.
    scan_ = std::max(begin_, bytes.size() >= kLongest - 1 ? bytes.size() - (kLongest - 1) : 0);
    // The taken bytes go once per chunk, not once per block.
    if (begin_ > 0) {
        buffer_.erase(0, begin_);
        scan_ -= begin_;
        begin_ = 0;
    }
    return events;
}

std::vector<protocol::AskEvent> EventStream::finish() {
    std::string rest = std::move(buffer_);
    buffer_.clear();
    begin_ = 0;
    scan_ = 0;
    std::vector<protocol::AskEvent> events;
    if (auto event = parse_event(rest)) events.push_back(std::move(*event));
    return events;
}

std::optional<protocol::AskEvent> parse_event(std::string_view block) {
    const std::string text = platform::to_valid_utf8(block, platform::Replacement::maximal_subpart);
    // The values of the data lines; one value is read in place, several are joined.
    std::vector<std::string_view> values;
    for (std::string_view line : ui::lines::split_lines(text)) {
        if (!line.starts_with("data:")) continue;
        line.remove_prefix(5);
        if (line.starts_with(' ')) line.remove_prefix(1);
        values.push_back(line);
    }
    if (values.empty()) return std::nullopt;
    std::string joined;
    std::string_view payload = values.front();
    if (values.size() > 1) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) joined += '\n';
            joined.append(values[i]);
        }
        payload = joined;
    }
    auto reader = protocol::JsonReader::from_str(payload);
    auto event = protocol::AskEvent::read_from_text(reader);
    if (!event || !reader.end()) return std::nullopt;
    return std::move(*event);
}

}  // namespace tessarin::ask
