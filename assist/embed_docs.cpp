// Build tool: reads every docs/<category key>.json strictly and writes a C++
// source holding the records as constant data, with documentation(category)
// over them. A record the reader refuses fails the build, naming the file.
// Usage: tessarin_embed_docs DOCS_DIR OUT.cpp

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "assist/catalog_docs_read.hpp"

namespace {

using namespace tessarin::assist;

// A C++ string_view literal of `text`: bytes outside printable ASCII as
// three-digit octal escapes, so that no escape runs into the next character.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(c);
        } else {
            out += fmt::format("\\{:03o}", byte);
        }
    }
    return out + "\"sv";
}

class Writer {
public:
    // Writes the arrays of one category's records; returns the name of its
    // record array, or empty when it has none.
    std::string category(const std::vector<FunctionRecord>& records) {
        if (records.empty()) return {};
        std::vector<std::string> rows;
        for (const FunctionRecord& r : records) rows.push_back(record(r));
        return array("FunctionDoc", rows);
    }

    const std::string& text() const { return out_; }

private:
    std::string array(std::string_view type, const std::vector<std::string>& rows) {
        const std::string name = fmt::format("k{}", next_++);
        out_ += fmt::format("constexpr {} {}[] = {{\n", type, name);
        for (const std::string& row : rows) out_ += "    " + row + ",\n";
        out_ += "};\n";
        return name;
    }

    // The span of `rows` as an array, or an empty span.
    std::string span(std::string_view type, const std::vector<std::string>& rows) {
        return rows.empty() ? std::string("{}") : array(type, rows);
    }

    std::string variant(const VariantRecord& v) {
        std::vector<std::string> params;
        for (const ParamRecord& p : v.params) {
            std::vector<std::string> shapes;
            for (const Shape s : p.shapes) shapes.push_back(fmt::format("Shape{{{}}}", static_cast<unsigned>(s)));
            params.push_back(fmt::format("{{{}, {}, {}}}", literal(p.name), span("Shape", shapes), literal(p.about)));
        }
        std::vector<std::string> examples;
        for (const std::string& e : v.examples) examples.push_back(literal(e));
        const std::string param_array = span("ParamDoc", params);
        return fmt::format("{{{}, {}, {}, {}, {}}}", literal(v.name), param_array, literal(v.about),
                           span("std::string_view", examples), v.rest ? "true" : "false");
    }

    std::string record(const FunctionRecord& r) {
        std::vector<std::string> variants;
        for (const VariantRecord& v : r.variants) variants.push_back(variant(v));
        std::string arity = "std::nullopt";
        if (r.arity_override) {
            const auto most = r.arity_override->most;
            arity = fmt::format(
                "syntax::ArityRange{{{}, {}}}", r.arity_override->least,
                most == tessarin::syntax::kUnbounded ? std::string("syntax::kUnbounded") : fmt::format("{}", most));
        }
        return fmt::format("{{{}, {}, {}, {}, {}, Visibility{{{}}}}}", literal(r.name), arity,
                           span("VariantDoc", variants),
                           r.summary ? fmt::format("std::optional<std::string_view>{{{}}}", literal(*r.summary))
                                     : std::string("std::nullopt"),
                           r.steps ? "true" : "false", static_cast<unsigned>(r.visibility));
    }

    std::string out_;
    std::size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tessarin_embed_docs DOCS_DIR OUT.cpp\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string out_path = argv[2];
    Writer writer;
    std::vector<std::string> lists;
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        const std::string path = fmt::format("{}/{}.json", dir, category_key(c));
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        auto records = read_function_docs(bytes.str());
        if (!records) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), records.error().c_str());
            return 1;
        }
        const std::string name = writer.category(*records);
        lists.push_back(name.empty() ? std::string("{}") : name);
    }
    std::string source =
        "// Generated by tessarin_embed_docs from assist/docs/*.json; do not edit.\n"
        "#include \"assist/catalog_docs.hpp\"\n\n"
        "namespace tessarin::assist {\n\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";
    source += writer.text();
    source += "\nconstexpr std::span<const FunctionDoc> kLists[kCategoryCount] = {\n";
    for (const std::string& name : lists) source += "    " + name + ",\n";
    source +=
        "};\n\n}  // namespace\n\n"
        "std::span<const FunctionDoc> documentation(std::size_t category) {\n"
        "    return category < kCategoryCount ? kLists[category] : std::span<const FunctionDoc>();\n"
        "}\n\n}  // namespace tessarin::assist\n";

    // Rewritten only on change, so that unchanged records rebuild nothing.
    {
        std::ifstream old(out_path, std::ios::binary);
        std::ostringstream had;
        if (old) had << old.rdbuf();
        if (old && had.str() == source) return 0;
    }
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", out_path.c_str());
        return 1;
    }
    return 0;
}
