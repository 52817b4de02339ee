#pragma once

// A credential where a text repeats it, replaced by its mask: whole, cut
// short, split by what does not show, or arriving in pieces.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessarin::platform {

/// The characters of a secret that its mask shows: the first 8 of a secret
/// of 8 characters or more, none of a shorter one (whose 8 would be all).
inline constexpr std::size_t SECRET_MASK_SHOWN = 8;

/// What stands for a secret where a text repeats it: its first 8 characters
/// and "\u2026", or "\u2026" alone for a secret shorter than 8.
std::string secret_mask(std::string_view secret);

/// `text` with every occurrence of `secret`, left to right, replaced by
/// `secret_mask`; an empty secret changes nothing. An occurrence is the whole
/// secret or, of a secret longer than the 8 characters its mask shows, any
/// run of its leading characters longer than 8 (a service that repeats the
/// key cut short), or any run of 12 or more of its characters wherever it
/// starts (a service that drops the key's public prefix, its first
/// characters, or keeps only its end). A character of an occurrence may be
/// written as itself, as a percent-escape ("%5F", "%5f") or as a decimal or
/// hexadecimal character reference ("&#95;", "&#x5F;"). Between two of its
/// characters an occurrence may hold what does not show or what
/// `terminal_safe` removes: white space, invisible characters (U+200B,
/// U+2060, the other default-ignorable ones), control characters, and whole
/// escape sequences (CSI, OSC, DCS and the other strings, the short escapes,
/// also in their C1 forms); and, once two of its characters are in, one
/// character that shows, so that a key cut in two by it shows neither half.
/// The mask replaces all of it, so the secret is masked in the JSON of an
/// answer, printed as it came, as well as in its text once cleaned. Mask
/// before cleaning: a cleaned text keeps the visible rest of a sequence
/// ("[0m") and is no longer seen as split by it. Linear in the text; nothing
/// is copied twice. The search is built for this one text: what masks many
/// texts builds a `SecretMask` once.
std::string mask_secret(std::string_view text, std::string_view secret);

/// `mask_secret` in place; the text is rebuilt only when it holds the secret.
void mask_secret_in_place(std::string& text, std::string_view secret);

/// `mask_secret`, and then, for a text that was cut, a tail that is the
/// start of the secret and longer than the part of it the mask shows
/// replaced by the mask as well: a secret the cut went through shows no
/// more of itself than the mask does (of a secret shorter than 8 that is
/// any of it).
std::string mask_secret_at_cut(std::string_view text, std::string_view secret);

class SecretSearch;

/// What `mask_secret` searches for one secret, built once and used for every
/// text of a run: masking a text is then one pass over it with nothing set
/// up for it. It borrows the secret, which must outlive it and its copies;
/// copies share the search. An empty secret (or none) masks nothing.
class SecretMask {
public:
    SecretMask() = default;
    explicit SecretMask(std::string_view secret);

    bool empty() const noexcept { return !search_; }
    /// The secret it masks; empty for none.
    std::string_view secret() const noexcept;

    /// `mask_secret(text, secret)`.
    std::string operator()(std::string_view text) const;
    /// `mask_secret_in_place(text, secret)`.
    void in_place(std::string& text) const;
    /// `mask_secret_at_cut(text, secret)`.
    std::string at_cut(std::string_view text) const;
    /// Whether masking changes `text`: whether it holds an occurrence.
    bool finds(std::string_view text) const;
    /// Whether an occurrence starts from `from` on and before `to`, told as
    /// `finds` tells them in the whole text (which is read around them, and
    /// where a mask already there is passed over whole): ranges that cover a
    /// text, searched side by side, find one in some range just where
    /// `finds` finds one in the text. (Of a key whose mask may stand inside
    /// another, the range from the text's start searches all of it.)
    bool finds_in(std::string_view text, std::size_t from, std::size_t to) const;

private:
    friend class StreamMask;
    std::shared_ptr<const SecretSearch> search_;
};

/// `mask_secret` over a text that arrives in pieces (an answer streamed as
/// it is written): what `push` and `finish` return, joined, is
/// `mask_secret` of the pieces joined, so a secret cut between two pieces is
/// masked. `push` holds back a tail that may still turn out to begin an
/// occurrence: at most the secret's length in characters, with what may
/// stand between them. The secret is borrowed and must outlive the mask.
class StreamMask {
public:
    StreamMask() = default;
    explicit StreamMask(std::string_view secret) : mask_(secret) {}
    explicit StreamMask(SecretMask mask) : mask_(std::move(mask)) {}

    /// The masked text that is settled once `piece` is added.
    std::string push(std::string_view piece);
    /// `push`, with what it settles appended to `out`.
    void push(std::string_view piece, std::string& out);
    /// The rest, masked as the end of the text; the mask is then empty again.
    std::string finish();
    /// `finish`, with the rest appended to `out`.
    void finish(std::string& out);

private:
    SecretMask mask_{};
    std::string held_{};
};

}  // namespace tessarin::platform
