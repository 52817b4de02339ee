/*
 * Builds, prints and compares messages that are either a catalogue id with arguments or a plain
 * text. An empty id is what marks a plain text, and arguments added to one are dropped.
 */
#include "src/config/words.hpp"

namespace tessarin::config {

Words Words::message(std::string id) {
    Words words;
    words.id = std::move(id);
    return words;
}

Words Words::plain(std::string text) {
    Words words;
    words.text = std::move(text);
    return words;
}

// Callable only on a temporary or a moved value, so calls chain without copying the argument list.
Words Words::arg(std::string name, std::string value) && {
    if (!is_plain()) args.push_back(Arg{std::move(name), std::move(value), nullptr});
    return std::move(*this);
}

Words Words::arg(std::string name, Words nested) && {
    if (!is_plain()) {
        args.push_back(Arg{std::move(name), {}, std::make_shared<const Words>(std::move(nested))});
    }
    return std::move(*this);
}

std::string Words::debug() const {
    if (is_plain()) return '"' + text + '"';
    std::string out = id + '{';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        out += args[i].name + '=';
        out += args[i].nested ? '<' + args[i].nested->debug() + '>' : args[i].value;
    }
    return out + '}';
}

// Argument order counts. Nested messages are compared by content, since comparing the shared
// pointers would make equal messages built separately differ.
bool Words::operator==(const Words& other) const {
    if (id != other.id || text != other.text || args.size() != other.args.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Arg& a = args[i];
        const Arg& b = other.args[i];
        if (a.name != b.name || a.value != b.value || bool(a.nested) != bool(b.nested)) return false;
        if (a.nested && !(*a.nested == *b.nested)) return false;
    }
    return true;
}

}  // namespace tessarin::config
