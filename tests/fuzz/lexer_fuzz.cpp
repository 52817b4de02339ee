// Lexes arbitrary bytes and checks the token list's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "syntax/lexer.hpp"

using namespace tessarin::syntax;

// Any broken rule aborts, which the fuzzer reports as a crash; the token loop runs before the
// result is examined, so tokens left by a failed lex are held to the same rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Lexer lexer(text);
    const auto result = tokenize(lexer);
    std::uint64_t previous_end = 0;
    for (std::size_t k = 0; k < lexer.tokens.size(); ++k) {
        const Token& t = lexer.tokens[k];
        // Spans may touch but not overlap: after a token ending at 5, the next may start at 5, not
        // 4.
        if (t.start > t.end || t.end > size || t.start < previous_end) std::abort();
        if (t.kind == TokenKind::Newline && (k == 0 || lexer.tokens[k - 1].kind == TokenKind::Newline)) std::abort();
        previous_end = t.end;
    }
    if (result) {
        const Token& last = lexer.tokens.back();
        // With the bounds checked above, starting at size forces an empty span.
        if (last.kind != TokenKind::EndOfInput || last.start != size) std::abort();
    } else {
        const ParseDiagnostic& d = result.error();
        if (d.start > d.end || d.end > size || d.message.empty() || d.line == 0 || d.column == 0) std::abort();
    }
    return 0;
}
