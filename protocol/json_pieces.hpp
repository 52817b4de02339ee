#pragma once

// A long array read in pieces side by side. Where the array goes on for long
// enough, the rest of it is cut at places that look like the start of an
// element, and each piece is read on a thread of its own. Where a piece
// starts is only a guess: a piece counts only where the one before it ended
// just there, after a comma, so that every piece read is one the reading
// from the start would have read too. Anything else (a guess inside a
// string, an error, an array that ends before a guess) makes the whole read
// fail, and the caller reads the array the usual way, for its error or its
// elements.

#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "protocol/json_reader.hpp"

namespace tessarin::protocol {

/// Runs `work` on a thread of its own; where no thread is to be had, it
/// runs when its result is asked for.
template <class Work>
auto run_beside(Work&& work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::forward<Work>(work));
    }
}

/// An array is cut into at most this many pieces.
inline constexpr std::size_t kMostPieces = 8;

/// Reads one element for piece `piece` (0 is the caller's own, from the
/// array's start), the reader standing at it; each piece is read on one
/// thread, in order. An error ends the read.
using PieceElement = std::function<JsonResult<void>(std::size_t piece, JsonReader& reader)>;

/// Whether `read_in_pieces` is worth a try for the array the reader stands
/// at: the text from there on is long and the array's first element an object.
bool worth_pieces(const JsonReader& r) noexcept;

/// What `read_in_pieces` read: the array's elements, and the pieces whose
/// elements they are, in order (0 first). Only those pieces count; what any
/// other was given is to be dropped.
struct PiecesRead {
    std::size_t count = 0;
    std::array<std::size_t, kMostPieces> order{};
    std::size_t read = 0;

    std::span<const std::size_t> pieces() const noexcept { return std::span(order).first(read); }
};

/// Reads the array the reader stands at (white space before it skipped) as
/// `walk_array` reads it, with `element` for each element; a long one in
/// pieces side by side. On success the reader stands after the `]`. None,
/// with the reader where it was, on any failure: what the pieces were given
/// is then to be dropped.
std::optional<PiecesRead> read_in_pieces(JsonReader& r, const PieceElement& element);

}  // namespace tessarin::protocol
