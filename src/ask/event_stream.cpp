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

/// How a long text event opens: its delta's bytes follow.
constexpr std::string_view kTextOpenings[] = {R"(data: {"type":"text","delta":")", R"(data:{"type":"text","delta":")"};

/// Where the delta's bytes at hand stop being passed on: at its closing quote,
/// at a line break (no JSON string holds one: the event cannot be read), or,
/// with neither, before the last bytes when they may begin an escape, a pair of
/// surrogate escapes or a character that the next chunk completes.
struct DeltaEnd {
    enum class Kind { open, quote, line_break };
    std::size_t at;
    Kind kind;
};

/// The four hexadecimal digits at `p` name a high surrogate (U+D800 to U+DBFF).
bool high_surrogate_at(std::string_view bytes, std::size_t p) {
    const auto lower = [&](std::size_t i) { return static_cast<char>(bytes[p + i] | 0x20); };
    const char second = lower(1);
    return lower(0) == 'd' && (second == '8' || second == '9' || second == 'a' || second == 'b');
}

/// The end of the last whole character of `bytes`: a lead byte among its last
/// three that its continuation bytes do not yet complete is held back.
std::size_t whole_characters(std::string_view bytes) {
    const std::size_t n = bytes.size();
    for (std::size_t k = 1; k <= std::min<std::size_t>(3, n); ++k) {
        const auto b = static_cast<unsigned char>(bytes[n - k]);
        if ((b & 0xC0) == 0x80) continue;
        if (b < 0xC0) return n;
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return length > k ? n - k : n;
    }
    return n;
}

DeltaEnd delta_end(std::string_view bytes) {
    namespace blocks = platform::byte_blocks;
    const std::size_t n = bytes.size();
    for (std::size_t p = 0; p < n;) {
        p = blocks::pass(bytes, p, [](const blocks::Block& b) {
            return (b.bytes == '"') | (b.bytes == '\\') | (b.bytes == '\n') | (b.bytes == '\r');
        });
        if (p >= n) break;
        const char c = bytes[p];
        if (c == '"') return {p, DeltaEnd::Kind::quote};
        if (c == '\n' || c == '\r') return {p, DeltaEnd::Kind::line_break};
        if (c != '\\') {
            ++p;
            continue;
        }
        if (p + 1 >= n) return {p, DeltaEnd::Kind::open};
        if (bytes[p + 1] != 'u') {
            p += 2;
            continue;
        }
        // A high surrogate is passed on only with the escape after it.
        if (p + 6 > n || (high_surrogate_at(bytes, p + 2) && p + 12 > n)) return {p, DeltaEnd::Kind::open};
        p += 6;
    }
    return {whole_characters(bytes), DeltaEnd::Kind::open};
}

}  // namespace

bool EventStream::pass_delta(std::string_view bytes, std::vector<protocol::AskEvent>& events) {
    if (bytes.empty()) return true;
    // Read as the whole event is: bytes that are not UTF-8 as U+FFFD, the
    // escapes by the JSON reader, here of a string made of the piece alone.
    std::string mended;
    if (!platform::is_valid_utf8(bytes)) {
        mended = platform::to_valid_utf8(bytes, platform::Replacement::maximal_subpart);
        bytes = mended;
    }
    quoted_.assign(1, '"');
    quoted_.append(bytes);
    quoted_ += '"';
    auto reader = protocol::JsonReader::from_str(quoted_);
    const auto text = reader.read_string(scratch_);
    if (!text || reader.offset() != quoted_.size()) return false;
    if (!text->empty()) events.push_back(protocol::AskEvent{protocol::AskEvent::Text{std::string(*text)}});
    return true;
}

std::string_view EventStream::pass_on(std::string_view chunk, std::vector<protocol::AskEvent>& events) {
    if (passing_ == Passing::delta) {
        // Held bytes are an escape or a character cut short: they go on in this chunk.
        std::string joined;
        std::string_view bytes = chunk;
        const std::size_t held = held_.size();
        if (held > 0) {
            joined = std::move(held_);
            joined.append(chunk);
            bytes = joined;
        }
        held_.clear();
        const DeltaEnd end = delta_end(bytes);
        const bool read = end.kind != DeltaEnd::Kind::line_break && pass_delta(bytes.substr(0, end.at), events);
        if (read && end.kind == DeltaEnd::Kind::open) {
            held_.assign(bytes.substr(end.at));
            return {};
        }
        // The rest of the block is not read: its end is looked for from the
        // byte after the closing quote, or from the line break on.
        passing_ = Passing::rest;
        const std::size_t from = end.kind == DeltaEnd::Kind::quote ? end.at + 1 : end.at;
        chunk.remove_prefix(from > held ? from - held : 0);
        if (from < held) held_.assign(std::string_view(joined).substr(from, held - from));
    }
    // A terminator that begins in the held bytes ends within the chunk's first three.
    const std::size_t held = held_.size();
    held_.append(chunk.substr(0, std::min(chunk.size(), kLongest - 1)));
    std::optional<std::size_t> after;
    if (const auto end = find_terminator(held_, 0); end && end->at < held) {
        after = std::max(end->at + end->length, held) - held;
    } else if (const auto inside = find_terminator(chunk, 0)) {
        after = inside->at + inside->length;
    }
    if (after) {
        passing_ = Passing::no;
        held_.clear();
        return chunk.substr(*after);
    }
    held_.resize(held);
    held_.append(chunk);
    if (held_.size() > kLongest - 1) held_.erase(0, held_.size() - (kLongest - 1));
    return {};
}

void EventStream::try_passing(std::vector<protocol::AskEvent>& events) {
    if (buffer_.size() < kPassFrom) return;
    for (const std::string_view opening : kTextOpenings) {
        if (!buffer_.starts_with(opening)) continue;
        const std::string block = std::move(buffer_);
        std::string().swap(buffer_);
        scan_ = 0;
        passing_ = Passing::delta;
        // The block has no terminator: nothing of it is left over.
        pass_on(std::string_view(block).substr(opening.size()), events);
        return;
    }
}

std::vector<protocol::AskEvent> EventStream::push(std::string_view chunk) {
    std::vector<protocol::AskEvent> events;
    if (passing_ != Passing::no) {
        chunk = pass_on(chunk, events);
        if (passing_ != Passing::no) return events;
    }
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
            try_passing(events);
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
    try_passing(events);
    return events;
}

std::vector<protocol::AskEvent> EventStream::finish() {
    std::string rest = std::move(buffer_);
    buffer_.clear();
    scan_ = 0;
    // A passed-on block the body's end cuts short has given all it can.
    passing_ = Passing::no;
    held_.clear();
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
