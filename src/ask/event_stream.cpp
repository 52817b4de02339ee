#include "src/ask/event_stream.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/byte_blocks.hpp"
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
    namespace blocks = platform::byte_blocks;
    const std::size_t n = bytes.size();
    for (std::size_t p = from; p + 1 < n; ++p) {
        // Blocks without LF or CR are passed whole.
        p = blocks::pass(bytes, p, [](const blocks::Block& b) { return (b.bytes == '\n') | (b.bytes == '\r'); });
        if (p + 1 >= n) break;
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
    std::vector<protocol::AskEvent> events;
    auto take = [&events](std::string_view block) {
        if (auto event = parse_event(block)) events.push_back(std::move(*event));
    };
    if (!buffer_.empty()) {
        // The unfinished block goes on in this chunk: only its own bytes join
        // it. A terminator that begins in the held bytes ends within the
        // chunk's first three.
        const std::size_t held = buffer_.size();
        buffer_.append(chunk.substr(0, std::min(chunk.size(), kLongest - 1)));
        if (const auto end = find_terminator(buffer_, scan_); end && end->at < held) {
            take(std::string_view(buffer_).substr(0, end->at));
            chunk.remove_prefix(std::max(end->at + end->length, held) - held);
        } else if (const auto inside = find_terminator(chunk, 0)) {
            buffer_.resize(held);
            buffer_.append(chunk.substr(0, inside->at));
            take(buffer_);
            chunk.remove_prefix(inside->at + inside->length);
        } else {
            buffer_.resize(held);
            buffer_.append(chunk);
            // A terminator may begin in the last three bytes and end in a later chunk.
            scan_ = std::max(scan_, buffer_.size() >= kLongest - 1 ? buffer_.size() - (kLongest - 1) : 0);
            return events;
        }
        buffer_.clear();
    }
    // The blocks that begin in the chunk are read where they stand; only the
    // unfinished one at its end is kept.
    std::size_t begin = 0;
    while (const auto end = find_terminator(chunk, begin)) {
        take(chunk.substr(begin, end->at - begin));
        begin = end->at + end->length;
    }
    buffer_.assign(chunk.substr(begin));
    scan_ = buffer_.size() >= kLongest - 1 ? buffer_.size() - (kLongest - 1) : 0;
    return events;
}

std::vector<protocol::AskEvent> EventStream::finish() {
    std::string rest = std::move(buffer_);
    buffer_.clear();
    scan_ = 0;
    std::vector<protocol::AskEvent> events;
    if (auto event = parse_event(rest)) events.push_back(std::move(*event));
    return events;
}

std::optional<protocol::AskEvent> parse_event(std::string_view block) {
    // A block is nearly always UTF-8 already: it is copied only to be mended.
    std::string mended;
    std::string_view text = block;
    if (!platform::is_valid_utf8(block)) {
        mended = platform::to_valid_utf8(block, platform::Replacement::maximal_subpart);
        text = mended;
    }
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
