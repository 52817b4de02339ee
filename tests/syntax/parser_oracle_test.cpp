// Compares the shape of arithmetic trees with Python's own parser (its `ast`
// module, with `^` written as `**`) over a generated corpus: numbers, names,
// + - * / ^, signs, parentheses and calls.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "syntax/parser.hpp"
#include "tests/support/needs.hpp"

extern char** environ;

namespace tessarin::syntax {
namespace {

// Binary operators fold left as written; parentheses vanish; `+x` is x, and a
// sign on a negation cancels it (so both sides read `-(-x)` and `--x` alike).
std::string norm(const Expr& e);

std::string neg(std::string inner) {
    if (inner.rfind("(neg ", 0) == 0) return inner.substr(5, inner.size() - 6);
    return "(neg " + inner + ")";
}

std::string norm(const Expr& e) {
    if (auto* n = e.as<node::Integer>()) return n->text;
    if (auto* n = e.as<node::Decimal>()) return n->text;
    if (auto* n = e.as<node::Symbol>()) return n->name.text;
    if (auto* n = e.as<node::Tuple>()) return n->items.size() == 1 ? norm(n->items[0]) : "(tuple?)";
    if (auto* n = e.as<node::Negate>()) return neg(norm(*n->operand));
    if (auto* n = e.as<node::Power>()) return "(^ " + norm(*n->base) + " " + norm(*n->exponent) + ")";
    if (auto* n = e.as<node::Call>()) {
        std::string out = "(call " + n->callee.text;
        for (const auto& a : n->args) out += " " + norm(a);
        return out + ")";
    }
    if (auto* n = e.as<node::Sum>()) {
        std::string out = norm(n->terms[0].operand);
        for (std::size_t k = 1; k < n->terms.size(); ++k)
            out = std::string("(") + (n->terms[k].negative ? "-" : "+") + " " + out + " " + norm(n->terms[k].operand) +
                  ")";
        return out;
    }
    if (auto* n = e.as<node::Product>()) {
        std::string out = norm(n->factors[0].operand);
        for (std::size_t k = 1; k < n->factors.size(); ++k)
            out = std::string("(") + (n->factors[k].op == ProductOp::Divide ? "/" : "*") + " " + out + " " +
                  norm(n->factors[k].operand) + ")";
        return out;
    }
    return "(unexpected node)";
}

// The same normal form from Python's tree. `tg` is a foreign spelling of `tan`
// that this language resolves at call sites; Python keeps the name.
constexpr const char* kPythonScript = R"PY(
import ast, sys
ALIASES = {"tg": "tan", "sen": "sin"}
OPS = {ast.Add: "+", ast.Sub: "-", ast.Mult: "*", ast.Div: "/", ast.Pow: "^"}
def neg(inner):
    return inner[5:-1] if inner.startswith("(neg ") else "(neg " + inner + ")"
def norm(n):
    if isinstance(n, ast.Expression):
        return norm(n.body)
    if isinstance(n, ast.BinOp):
        return "(" + OPS[type(n.op)] + " " + norm(n.left) + " " + norm(n.right) + ")"
    if isinstance(n, ast.UnaryOp):
        inner = norm(n.operand)
        return inner if isinstance(n.op, ast.UAdd) else neg(inner)
    if isinstance(n, ast.Call):
        return "(call " + ALIASES.get(n.func.id, n.func.id) + "".join(" " + norm(a) for a in n.args) + ")"
    if isinstance(n, ast.Name):
        return n.id
    if isinstance(n, ast.Constant):
        return repr(n.value)
    raise ValueError(type(n).__name__)
with open(sys.argv[1]) as src, open(sys.argv[2], "w") as out:
    for line in src:
        out.write(norm(ast.parse(line.strip().replace("^", "**"), mode="eval")) + "\n")
)PY";

class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    std::string expression(int depth) {
        std::string out = term(depth);
        const int more = pick(depth > 0 ? 4 : 2);
        for (int k = 0; k < more; ++k) {
            static const char* const kOps[] = {"+", "-", "*", "/", "^"};
            out += space() + kOps[pick(5)] + space() + term(depth);
        }
        return out;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string space() { return pick(3) == 0 ? " " : ""; }

    std::string term(int depth) {
        std::string out;
        for (int signs = pick(4) == 0 ? pick(3) + 1 : 0; signs > 0; --signs) out += pick(2) ? "-" : "+";
        const int choice = depth > 0 ? pick(6) : pick(2);
        switch (choice) {
            case 0: {
                if (pick(3) == 0) return out + std::to_string(pick(9) + 1) + "." + std::to_string(pick(10));
                return out + std::to_string(pick(100));
            }
            case 1: {
                static const char* const kNames[] = {"x", "y", "z", "a", "b"};
                return out + kNames[pick(5)];
            }
            case 2:
            case 3:
                return out + "(" + space() + expression(depth - 1) + space() + ")";
            default: {
                static const char* const kFunctions[] = {"f", "g", "sin", "exp", "tg", "sen"};
                out += kFunctions[pick(6)];
                out += "(" + expression(depth - 1);
                for (int args = pick(3); args > 0; --args) out += "," + space() + expression(depth - 1);
                return out + ")";
            }
        }
    }

    std::mt19937 rng_;
};

// Runs python3 with the script on `input`, writing to `output`; false when
// python3 cannot be started.
bool run_python(const std::filesystem::path& script, const std::filesystem::path& input,
                const std::filesystem::path& output, int& status) {
    const std::string s = script.string(), i = input.string(), o = output.string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(s.c_str()), const_cast<char*>(i.c_str()),
                    const_cast<char*>(o.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) return false;
    if (waitpid(pid, &status, 0) != pid) return false;
    return true;
}

TEST(ParserOracle, ArithmeticShapesMatchPython) {
    const auto dir = std::filesystem::temp_directory_path() / ("tessarin-oracle-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "norm.py", input = dir / "corpus.txt", output = dir / "python.txt";
    std::ofstream(script) << kPythonScript;

    Generator gen(20261215);
    std::vector<std::string> corpus;
    for (int k = 0; k < 3000; ++k) corpus.push_back(gen.expression(k % 4));
    {
        std::ofstream out(input);
        for (const auto& line : corpus) out << line << "\n";
    }
    int status = 0;
    const bool ran = run_python(script, input, output, status);
    if (!ran) std::filesystem::remove_all(dir);
    TESSARIN_NEEDS(ran, "python3 is not available");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 failed on the corpus";

    std::ifstream in(output);
    std::string expected;
    std::size_t compared = 0;
    for (const auto& text : corpus) {
        ASSERT_TRUE(std::getline(in, expected));
        auto r = parse_query(text);
        ASSERT_TRUE(r) << text << ": " << r.error().message;
        ASSERT_EQ(r->size(), 1u) << text;
        EXPECT_EQ(norm((*r)[0]), expected) << text;
        ++compared;
    }
    EXPECT_EQ(compared, corpus.size());
    std::filesystem::remove_all(dir);
}

// Where this language means something else than Python on the same text.
TEST(ParserOracle, IntendedDifferencesFromPython) {
    struct Case {
        std::string_view text;
        std::string_view ours;  // Python's reading in the comment
    };
    const Case cases[] = {
        {"--x", "x"},                    // Python: -(-x); an even run of signs adds no node here
        {"tg(x)", "(call tan x)"},       // Python: a call of tg; foreign spellings resolve here
        {"f (x)", "(unexpected node)"},  // Python: a call; here white space makes a juxtaposition
        {"2x", "(unexpected node)"},     // Python: a syntax error; here a juxtaposition
    };
    for (const auto& c : cases) {
        auto r = parse_query(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(norm((*r)[0]), c.ours) << c.text;
    }
    auto spaced = parse_query("f (x)");
    EXPECT_EQ((*spaced)[0].kind(), ExprKind::Juxtaposition);
}

}  // namespace
}  // namespace tessarin::syntax
