// Feeds arbitrary bytes to the JSON scanner and tree builder and checks that
// they agree: the skipper accepts exactly what the tree builder accepts (but
// for the checks only building makes), errors stay inside the input, and a
// built tree reads back equal from its own compact text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/json_reader.hpp"
#include "protocol/json_value.hpp"
#include "protocol/json_writer.hpp"

using namespace tessarin::protocol;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_position(const JsonError& e, std::string_view input) {
    check(e.line >= 1);
    check(e.column <= input.size());
}

void run(std::string_view input, bool bytes) {
    auto tree = bytes ? parse_json_text(input) : parse_json_str(input);
    auto reader = bytes ? JsonReader::from_bytes(input) : JsonReader::from_str(input);
    auto skipped = reader.skip_value();
    if (skipped) skipped = reader.end();
    if (tree) {
        check(skipped.has_value());
        const std::string text = to_json_text(*tree);
        auto again = parse_json_str(text);
        check(again.has_value());
        check(*again == *tree || text.find("NaN") != std::string::npos);
        const std::string pretty = to_json_pretty_text(*tree);
        auto from_pretty = parse_json_str(pretty);
        check(from_pretty.has_value() && to_json_text(*from_pretty) == text);
        return;
    }
    check_position(tree.error(), input);
    check(tree.error().is_syntax());
    const auto& m = tree.error().message;
    // Only building checks depth, number range and (from bytes) UTF-8.
    if (m == "recursion limit exceeded" || m == "number out of range" || m == "invalid unicode code point") return;
    check(!skipped.has_value());
    check(skipped.error() == tree.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    run(input, true);
    run(input, false);
    return 0;
}
