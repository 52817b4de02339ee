/*
 * Builds and copies the Text and Arg values and writes their diagnostic form. A Text can hold
 * further Texts, as lines or inside a message's arguments, so copies are deep and DebugWriter
 * walks the tree with text and arg calling each other. The writer collects everything in one
 * string, and its depth counter sets the indentation. No message is looked up here: the diagnostic
 * form shows ids and arguments as they are stored.
 */
#include "l10n/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/utf8_text.hpp"

namespace tessarin::l10n {

Arg::Arg(std::string text) : value_(Str{std::move(text)}) {}
Arg::Arg(std::string_view text) : value_(Str{std::string(text)}) {}
// The pointer must not be null, since a std::string is built from it directly.
Arg::Arg(const char* text) : value_(Str{std::string(text)}) {}
Arg::Arg(Text text) : value_(Nested{std::make_unique<Text>(std::move(text))}) {}
Arg::Arg(Num number) : value_(number) {}

// A unique_ptr cannot be copied, so a nested text is cloned into a new Text, whose own arguments
// come through here again. An Arg that held a nested text and was moved from has a null pointer
// and must not be copied.
Arg::Arg(const Arg& other)
    : value_(std::visit(
          [](const auto& v) -> std::variant<Str, Num, Nested> {
              using V = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<V, Nested>) {
                  return Nested{std::make_unique<Text>(*v.text)};
              } else {
                  return v;
              }
          },
          other.value_)) {}

Arg& Arg::operator=(const Arg& other) {
    // The copy is complete before the old value is destroyed, so a copy that throws changes
    // nothing, and other may even lie inside this Arg's own nested text.
    if (this != &other) *this = Arg(other);
    return *this;
}

Arg::Arg(Arg&&) noexcept = default;
Arg& Arg::operator=(Arg&&) noexcept = default;
Arg::~Arg() = default;

std::string_view Text::Message::id_view() const noexcept {
    return std::visit([](const auto& id) { return std::string_view(id); }, id);
}

// The view selects the string_view alternative of the id, so nothing is copied; message_owned
// selects the std::string one and keeps the id alive itself.
Text Text::message(StaticStr id) { return Text(Message{id.view(), {}}); }
Text Text::message_owned(std::string id) { return Text(Message{std::move(id), {}}); }
Text Text::plain(std::string text) { return Text(Plain{std::move(text)}); }
Text Text::lines(std::vector<Text> lines) { return Text(Lines{std::move(lines)}); }

Text Text::arg(StaticStr key, Arg value) && {
    if (auto* m = std::get_if<Message>(&value_)) m->args.emplace_back(key.view(), std::move(value));
    return std::move(*this);
}

// Text(*this) is a temporary, so this call picks the overload above and the original keeps its
// arguments as they were.
Text Text::arg(StaticStr key, Arg value) const& { return Text(*this).arg(key, std::move(value)); }

namespace {

void quote(std::string& out, std::string_view text) { out += platform::quoted_literal(text); }

/// Numbers in the diagnostic form always show a fraction (2.0), and use an
/// exponent from 1e16 upward and below 1e-4 (1e16, 1.5e-7).
void debug_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "NaN" : (v < 0 ? "-inf" : "inf");
        return;
    }
    const double a = std::fabs(v);
    // Large enough because the fixed form is used only below 1e16 and from 1e-4 upward; 1e300 in
    // that form would need over 300 characters.
    char buf[64];
    // Zero is kept out of the exponent form, although it is below 1e-4, and comes out as 0.0.
    if (a != 0 && (a >= 1e16 || a < 1e-4)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string text(buf, r.ptr);  // such as "1e+16" or "1.5e-07"
        const auto e = text.find('e');
        std::string exponent = text.substr(e + 1);
        const bool negative = exponent.front() == '-';
        exponent.erase(0, exponent.find_first_not_of("+-"));
        // to_chars writes at least two exponent digits, so 07 becomes 7 here. For a text of zeros
        // only, the search gives npos and the min still leaves one digit.
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        out.append(text, 0, e);
        out += negative ? "e-" : "e";
        out += exponent;
        return;
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    out += text;
    if (text.find('.') == std::string_view::npos) out += ".0";
}

struct DebugWriter {
    bool multiline;
    std::string out;
    int depth = 0;

    void newline() {
        out += '\n';
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
    }

    template <class Items, class Each>
    void list(const Items& items, char open, char close, Each each) {
        out += open;
        if (multiline && !items.empty()) {
            // In the multiline form each item ends in a comma, the last one too. The depth drops
            // before the final newline, so the closing bracket lines up with the line that opened
            // the list. An empty list stays on one line.
            ++depth;
            for (const auto& item : items) {
                newline();
                each(item);
                out += ',';
            }
            --depth;
            newline();
        } else {
            bool first = true;
            for (const auto& item : items) {
                if (!first) out += ", ";
                first = false;
                each(item);
            }
        }
        out += close;
    }

    void arg(const Arg& a) {
        std::visit(
            [this](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, Arg::Str>) {
                    out += "Str(";
                    quote(out, v.text);
                } else if constexpr (std::is_same_v<V, Arg::Num>) {
                    out += "Num(";
                    number(v.value);
                } else {
                    out += "Text(";
                    text(*v.text);
                }
                out += ')';
            },
            a.value());
    }

    void number(double v) { debug_number(out, v); }

    void text(const Text& t) {
        std::visit(
            [this](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, Text::Plain>) {
                    out += "Plain(";
                    quote(out, v.text);
                    out += ')';
                } else if constexpr (std::is_same_v<V, Text::Lines>) {
                    out += "Lines(";
                    list(v.lines, '[', ']', [this](const Text& line) { text(line); });
                    out += ')';
                } else {
                    out += "Message {";
                    // On one line this writes the space before id and the comma before args. In
                    // the multiline form it only starts a new line, which is why the commas are
                    // then added after each field.
                    auto field_sep = [this](bool first) {
                        if (multiline) {
                            newline();
                        } else {
                            out += first ? " " : ", ";
                        }
                    };
                    ++depth;
                    field_sep(true);
                    out += "id: ";
                    quote(out, v.id_view());
                    if (multiline) out += ',';
                    field_sep(false);
                    out += "args: ";
                    list(v.args, '[', ']', [this](const auto& kv) {
                        out += '(';
                        quote(out, kv.first);
                        out += ", ";
                        arg(kv.second);
                        out += ')';
                    });
                    if (multiline) out += ',';
                    --depth;
                    if (multiline) {
                        newline();
                    } else {
                        out += ' ';
                    }
                    out += '}';
                }
            },
            t.value());
    }
};

}  // namespace

std::string debug_string(const Text& text, bool multiline) {
    DebugWriter w{multiline, {}};
    w.text(text);
    // A member of a local is not moved on return by itself; without std::move the string would be
    // copied.
    return std::move(w.out);
}

}  // namespace tessarin::l10n
