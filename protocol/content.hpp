#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessarin::protocol {

/// The buffered form of one JSON value, kept while a reader cannot yet tell
/// which record it holds (tagged records). Built from JSON, only boolean,
/// u64 (non-negative whole numbers), i64 (negative whole numbers), f64,
/// string (owned) or str (borrowed from the source text), unit (null),
/// seq and map occur; the other kinds exist so that readers handle every
/// buffered value the same way. A map keeps its pairs in the order of the
/// text, a repeated key as often as it occurs.
///
/// A `str` or `bytes` value borrows from the text it was read from and is
/// valid only while that text lives; readers consume a buffer right after
/// building it. Reading a `Content` consumes it (move it in).
class Content {
public:
    enum class Kind : std::uint8_t {
        boolean,
        u8,
        u16,
        u32,
        u64,
        i8,
        i16,
        i32,
        i64,
        f32,
        f64,
        character,
        string,
        str,
        byte_buf,
        bytes,
        none,
        some,
        unit,
        newtype,
        seq,
        map,
    };
    using Seq = std::vector<Content>;
    using Map = std::vector<std::pair<Content, Content>>;

    Content() : kind_(Kind::unit) {}
    Content(const Content&) = delete;  // use clone()
    Content& operator=(const Content&) = delete;
    Content(Content&&) noexcept = default;
    Content& operator=(Content&&) noexcept = default;
    ~Content() = default;

    static Content boolean(bool v) { return Content(Kind::boolean, v); }
    static Content u64(std::uint64_t v) { return Content(Kind::u64, v); }
    static Content i64(std::int64_t v) { return Content(Kind::i64, v); }
    static Content f64(double v) { return Content(Kind::f64, v); }
    /// An unsigned whole number of the given width kind (u8 to u64).
    static Content unsigned_of(Kind k, std::uint64_t v) { return Content(k, v); }
    /// A signed whole number of the given width kind (i8 to i64).
    static Content signed_of(Kind k, std::int64_t v) { return Content(k, v); }
    static Content f32(float v) { return Content(Kind::f32, static_cast<double>(v)); }
    static Content character(char32_t c) { return Content(Kind::character, c); }
    static Content string(std::string s) { return Content(Kind::string, std::move(s)); }
    static Content str(std::string_view s) { return Content(Kind::str, s); }
    static Content byte_buf(std::string b) { return Content(Kind::byte_buf, std::move(b)); }
    static Content bytes(std::string_view b) { return Content(Kind::bytes, b); }
    static Content none() { return Content(Kind::none, std::monostate{}); }
    static Content some(Content inner) { return Content(Kind::some, std::make_unique<Content>(std::move(inner))); }
    static Content unit() { return Content(); }
    static Content newtype(Content inner) {
        return Content(Kind::newtype, std::make_unique<Content>(std::move(inner)));
    }
    static Content seq(Seq items) { return Content(Kind::seq, std::move(items)); }
    static Content map(Map pairs) { return Content(Kind::map, std::move(pairs)); }

    Kind kind() const noexcept { return kind_; }
    bool is_unsigned() const noexcept { return kind_ >= Kind::u8 && kind_ <= Kind::u64; }
    bool is_signed() const noexcept { return kind_ >= Kind::i8 && kind_ <= Kind::i64; }
    bool is_float() const noexcept { return kind_ == Kind::f32 || kind_ == Kind::f64; }
    bool is_text() const noexcept { return kind_ == Kind::string || kind_ == Kind::str; }
    bool is_bytes() const noexcept { return kind_ == Kind::byte_buf || kind_ == Kind::bytes; }

    bool as_bool() const { return std::get<bool>(v_); }
    std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
    std::int64_t as_signed() const { return std::get<std::int64_t>(v_); }
    double as_float() const { return std::get<double>(v_); }
    char32_t as_char() const { return std::get<char32_t>(v_); }
    /// The characters of a string or the bytes of a byte kind.
    std::string_view as_text() const;
    /// Takes the characters or bytes out as an owned string.
    std::string take_text();
    Seq& as_seq() { return std::get<Seq>(v_); }
    const Seq& as_seq() const { return std::get<Seq>(v_); }
    Map& as_map() { return std::get<Map>(v_); }
    const Map& as_map() const { return std::get<Map>(v_); }
    /// The value inside `some` or `newtype`.
    Content& inner() { return *std::get<std::unique_ptr<Content>>(v_); }
    const Content& inner() const { return *std::get<std::unique_ptr<Content>>(v_); }

    /// A deep copy (borrowed kinds stay borrowed).
    Content clone() const;
    friend bool operator==(const Content& a, const Content& b);

private:
    using Storage = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, char32_t, std::string,
                                 std::string_view, Seq, Map, std::unique_ptr<Content>>;
    template <class V>
    Content(Kind k, V&& v) : kind_(k), v_(std::forward<V>(v)) {}

    Kind kind_;
    Storage v_;
};

}  // namespace tessarin::protocol
