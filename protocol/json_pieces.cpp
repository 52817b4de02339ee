#include "protocol/json_pieces.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace tessarin::protocol {

namespace {

// An array is read alone for this long before it is cut, so that a short
// one never starts a thread.
constexpr std::size_t kAlone = std::size_t{256} << 10;
// No piece is cut shorter.
constexpr std::size_t kPiece = std::size_t{512} << 10;

enum class Ending : unsigned char { reached, closed, failed };

struct PieceRead {
    Ending ending = Ending::failed;
    std::size_t count = 0;
    // Reached: which of the places it was given it stands at; closed: where the `]` stands.
    std::size_t at = 0;
};

// Reads elements from the reader's place on, until it stands at the first
// element of one of `places` (ascending; the first ones it passes without
// standing there are skipped), at the closing bracket, or at a fault; or
// until `stop` is set (a fault). `exact` false: any place past `places[0]`
// will do.
PieceRead read_piece(JsonReader& r, std::size_t piece, std::span<const std::size_t> places, std::size_t from,
                     bool exact, const PieceElement& element, const std::atomic<bool>& stop) {
    PieceRead read;
    std::size_t next = from;
    for (;;) {
        if (stop.load(std::memory_order_relaxed) || !element(piece, r)) return read;
        ++read.count;
        const WalkStep step = walk_step(r, ']', json_array_texts);
        if (step == WalkStep::closed) {
            read.ending = Ending::closed;
            read.at = r.offset();
            return read;
        }
        if (step != WalkStep::more) return read;
        const std::size_t offset = r.offset();
        while (next < places.size() && offset > places[next] && exact) ++next;
        if (next < places.size() && (offset == places[next] || (!exact && offset > places[next]))) {
            read.ending = Ending::reached;
            read.at = next;
            return read;
        }
    }
}

// Places after `from` where an element of an array of objects may start,
// about evenly apart: just after `},` and before `{`.
std::vector<std::size_t> guess_places(std::string_view text, std::size_t from) {
    const std::size_t rest = text.size() - from;
    const std::size_t processors = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t pieces = std::min({kMostPieces, processors, rest / kPiece});
    std::vector<std::size_t> places;
    for (std::size_t i = 1; i < pieces; ++i) {
        const std::size_t guess = from + i * (rest / pieces);
        const std::size_t window = std::min(text.size(), guess + rest / pieces / 2);
        const std::size_t found = text.substr(0, window).find("},{", guess);
        if (found == std::string_view::npos) continue;
        if (places.empty() || found + 2 > places.back()) places.push_back(found + 2);
    }
    return places;
}

}  // namespace

bool worth_pieces(const JsonReader& r) noexcept {
    // Only an array of objects is ever cut: a short text, or an array of
    // anything else, costs nothing more than the usual read.
    if (r.input().size() - r.offset() < kAlone + 2 * kPiece || r.peek() != '[') return false;
    JsonReader first = r;
    first.bump();
    return first.peek_ws() == '{';
}

std::optional<PiecesRead> read_in_pieces(JsonReader& r, const PieceElement& element) {
    JsonReader first = r;
    if (first.peek_ws() != '[' || !first.enter()) return std::nullopt;
    first.bump();
    const int c = first.peek_ws();
    if (c < 0) return std::nullopt;
    PiecesRead read;
    read.order[read.read++] = 0;
    if (c == ']') {
        r.move_to(first.offset() + 1);
        return read;
    }
    std::atomic<bool> stop{false};
    // Alone, until it is long enough to cut.
    const std::size_t alone[] = {first.offset() + kAlone};
    const PieceRead head = read_piece(first, 0, alone, 0, false, element, stop);
    read.count = head.count;
    if (head.ending == Ending::failed) return std::nullopt;
    std::size_t close = head.at;
    if (head.ending == Ending::reached) {
        const std::vector<std::size_t> places = guess_places(first.input(), first.offset());
        // Each piece reads from a copy made before any of them starts, at the
        // elements' level of nesting; a watched reader's pieces have watches
        // of their own, whose finds count for the pieces that count. Both
        // outlive the pieces, which are stopped and waited for first.
        const JsonReader base = first;
        // Each watch on lines of memory no other piece writes.
        struct alignas(128) PieceWatch {
            NameWatch watch;
        };
        std::array<PieceWatch, kMostPieces> watches;
        std::vector<std::future<PieceRead>> pieces;
        pieces.reserve(places.size());
        // Whatever happens here, no piece goes on once it is told.
        struct Stop {
            std::atomic<bool>& stop;
            ~Stop() { stop.store(true, std::memory_order_relaxed); }
        } told{stop};
        try {
            for (std::size_t i = 0; i < places.size(); ++i) {
                pieces.push_back(std::async(std::launch::async, [&, i] {
                    JsonReader reader = base;
                    if (base.names_watch != nullptr) reader.names_watch = &watches[i + 1].watch;
                    reader.move_to(places[i]);
                    return read_piece(reader, i + 1, places, i + 1, true, element, stop);
                }));
            }
        } catch (const std::system_error&) {
            // No thread to be had: the array is read the usual way.
            return std::nullopt;
        }
        const PieceRead own = read_piece(first, 0, places, 0, true, element, stop);
        read.count += own.count;
        // Piece i + 1 starts at places[i]; each counts where the one read
        // before stands there. The places reached only grow, so each piece is
        // asked for at most once.
        PieceRead last = own;
        while (last.ending == Ending::reached) {
            const std::size_t i = last.at;
            read.order[read.read++] = i + 1;
            last = pieces[i].get();
            read.count += last.count;
        }
        if (last.ending == Ending::failed) return std::nullopt;
        close = last.at;
        if (r.names_watch != nullptr) {
            for (const std::size_t piece : read.pieces()) {
                if (watches[piece].watch.repeated()) r.names_watch->set_repeated();
            }
        }
    }
    r.move_to(close + 1);
    return read;
}

}  // namespace tessarin::protocol
