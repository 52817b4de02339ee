#pragma once
// The walk of a JSON array or object: the brackets, the nesting budget, the
// separators and their error texts, written once for every reader of a
// container. The walk drives a reader type of its caller's: the strict
// `JsonReader`, or a lenient one that takes comments as white space.
//
// A reader `R` offers: `enter()` (takes a level of its nesting budget, standing
// on the bracket) and `leave()`; `bump()`; `peek_ws()` (skips what it takes as
// white space, returns the next byte or -1 at the end); `peek_error(text)` (an
// error at the byte ahead); `fix_position(error)`; and `read_string(scratch)`
// (a member name). Its results are `decltype(r.enter())`. One that offers
// `object_names()` is told each object's member names (json_reader.hpp).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tessarin::protocol {

/// The error texts of one kind of container, and the rules that vary by reader.
struct WalkTexts {
    /// The text ends inside the container.
    std::string_view eof;
    /// After an element, neither `,` nor the closing bracket.
    std::string_view separator;
    /// The text ends just after a comma.
    std::string_view eof_after_comma;
    /// The closing bracket just after a comma; empty: a trailing comma is allowed.
    std::string_view trailing_comma;
    /// A member that does not start with a quote (objects only).
    std::string_view key = {};
    /// Not empty: no element may follow a comma, and anything there but the
    /// closing bracket is this error (a container whose reader takes no more).
    std::string_view beyond = {};
};

inline constexpr WalkTexts json_array_texts{"EOF while parsing a list", "expected `,` or `]`",
                                            "EOF while parsing a value", "trailing comma"};
inline constexpr WalkTexts json_object_texts{"EOF while parsing an object", "expected `,` or `}`",
                                             "EOF while parsing a value", "trailing comma", "key must be a string"};

/// What the separator step found after an element: another element follows
/// (`more`), the reader stands on the closing bracket (`closed`), or which
/// fault stands there. A byte-sized result keeps the walks' loops free of the
/// error's construction, which `walk_error` does out of line.
enum class WalkStep : unsigned char { more, closed, eof, separator, eof_after_comma, trailing_comma, beyond };

namespace walk_detail {

template <class R>
using Error = typename decltype(std::declval<R&>().enter())::error_type;

// What follows a comma when it is not a plain element: the closing bracket
// (a trailing comma), the end of the text, or anything past a reader's last.
[[gnu::cold, gnu::noinline]] inline WalkStep after_comma_rest(int c, char close, const WalkTexts& texts) {
    if (c == close) return texts.trailing_comma.empty() ? WalkStep::closed : WalkStep::trailing_comma;
    if (!texts.beyond.empty()) return WalkStep::beyond;
    return WalkStep::eof_after_comma;
}

// A reader that keeps no names of the objects it walks.
struct NoNames {
    void add(std::string_view) const noexcept {}
};

template <class R>
auto object_names(R& r) noexcept {
    if constexpr (requires { r.object_names(); }) {
        return r.object_names();
    } else {
        return NoNames{};
    }
}

}  // namespace walk_detail

/// After an element of an array (`close` is ']') or a member of an object ('}'):
/// takes the separator and tells what follows it.
template <class R>
[[gnu::always_inline]] inline WalkStep walk_step(R& r, char close, const WalkTexts& texts) {
    int c = r.peek_ws();
    if (c == close) return WalkStep::closed;
    if (c != ',') return c < 0 ? WalkStep::eof : WalkStep::separator;
    r.bump();
    c = r.peek_ws();
    if (c == close || c < 0 || !texts.beyond.empty()) return walk_detail::after_comma_rest(c, close, texts);
    return WalkStep::more;
}

/// The error of a fault `walk_step` found, at the byte ahead; `texts` are the
/// ones the step was given.
template <class R>
[[gnu::cold, gnu::noinline]] walk_detail::Error<R> walk_error(R& r, WalkStep step, const WalkTexts& texts) {
    std::string_view text = texts.separator;
    switch (step) {
        case WalkStep::eof:
            text = texts.eof;
            break;
        case WalkStep::eof_after_comma:
            text = texts.eof_after_comma;
            break;
        case WalkStep::trailing_comma:
            text = texts.trailing_comma;
            break;
        case WalkStep::beyond:
            text = texts.beyond;
            break;
        default:
            break;
    }
    return r.peek_error(std::string(text));
}

/// `walk_step` as a result: whether another element follows (true), or that
/// the reader stands on the closing bracket (false).
template <class R>
std::expected<bool, walk_detail::Error<R>> walk_separator(R& r, char close, const WalkTexts& texts) {
    const WalkStep step = walk_step(r, close, texts);
    if (step == WalkStep::more) return true;
    if (step == WalkStep::closed) return false;
    return std::unexpected(walk_error(r, step, texts));
}

/// Walks the array the reader stands on (at `[`, white space skipped):
/// takes one level of the nesting budget, calls `element(r)` standing at
/// each element, and stands after `]` with the level given back. An error
/// the callback gives without a position takes the reader's, and ends the walk.
///
/// A reader that takes at most `most` elements passes it with `beyond`, the
/// texts for what may stand after the last of them (their `beyond` set).
template <class R, class Element>
auto walk_array(R& r, Element&& element, const WalkTexts& texts = json_array_texts, std::size_t most = SIZE_MAX,
                const WalkTexts& beyond = json_array_texts) -> decltype(r.enter()) {
    using Result = decltype(r.enter());
    if (auto e = r.enter(); !e) return e;
    r.bump();
    const int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.peek_error(std::string(texts.eof)));
    if (c != ']') {
        if (most == 0) {
            if (const WalkStep step = walk_step(r, ']', beyond); step != WalkStep::closed && step != WalkStep::more)
                return std::unexpected(walk_error(r, step, beyond));
        }
        // Counted down, so the common loop steps with `texts` alone.
        for (std::size_t left = most; left != 0;) {
            if (Result e = element(r); !e) return std::unexpected(r.fix_position(std::move(e.error())));
            if (--left == 0) [[unlikely]] {
                const WalkStep step = walk_step(r, ']', beyond);
                if (step != WalkStep::closed && step != WalkStep::more)
                    return std::unexpected(walk_error(r, step, beyond));
                break;
            }
            const WalkStep step = walk_step(r, ']', texts);
            if (step == WalkStep::closed) break;
            if (step != WalkStep::more) return std::unexpected(walk_error(r, step, texts));
        }
    }
    r.bump();
    r.leave();
    return {};
}

/// Walks the object the reader stands on (at `{`, white space skipped) as
/// `walk_array` does: `member(key, r)` is called standing just after each
/// key, before its colon; the key is what `read_string` gives (for
/// `JsonReader` a view of the input, or of `scratch` when it holds an
/// escape), valid until the next key is read.
///
/// `kNames` false: the member names are not told to the reader (its caller
/// finds a repeated one itself).
template <bool kNames = true, class R, class Member>
auto walk_object(R& r, std::string& scratch, Member&& member, const WalkTexts& texts = json_object_texts)
    -> decltype(r.enter()) {
    using Result = decltype(r.enter());
    if (auto e = r.enter(); !e) return e;
    r.bump();
    int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.peek_error(std::string(texts.eof)));
    if (c != '}') {
        auto names = [&] {
            if constexpr (kNames) {
                return walk_detail::object_names(r);
            } else {
                return walk_detail::NoNames{};
            }
        }();
        for (;;) {
            if (c != '"') return std::unexpected(r.peek_error(std::string(texts.key)));
            auto key = r.read_string(scratch);
            if (!key) return std::unexpected(std::move(key.error()));
            names.add(*key);
            if (Result e = member(*key, r); !e) return std::unexpected(r.fix_position(std::move(e.error())));
            const WalkStep step = walk_step(r, '}', texts);
            if (step == WalkStep::closed) break;
            if (step != WalkStep::more) return std::unexpected(walk_error(r, step, texts));
            c = r.peek_ws();
        }
    }
    r.bump();
    r.leave();
    return {};
}

}  // namespace tessarin::protocol
