// The Markdown answer of hostile service texts, read back by an outside
// CommonMark parser: the service's texts stay text and cannot add blocks,
// links, pictures or HTML to the document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/test_key.hpp"

namespace markdown_e2e {

using json = nlohmann::ordered_json;

/// One element of cmark-gfm's XML form.
struct Node {
    std::string name;
    std::map<std::string, std::string> attributes;
    // Decoded character data directly inside the element. For an element with children this is
    // just the white space between their tags, which is why plain reads the text of leaves only.
    std::string text;
    // In document order. While parsing, parse_xml keeps pointers to nodes inside these vectors.
    std::vector<Node> children;
};

// Undoes the XML escapes in one pass and does not read its own output again: &amp;lt; becomes &lt;
// and not <. An ampersand with no semicolon after it, or with an unknown name, is kept as it
// stands.
std::string decoded(std::string_view text) {
    static const std::map<std::string, std::string, std::less<>> entities{
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // npos stands both for an ordinary character and for an ampersand that nothing ends.
        // Either is copied as it is.
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        if (auto found = entities.find(name); found != entities.end()) {
            out += found->second;
        } else if (name.starts_with("#")) {
            // A decimal reference to a one-byte character: &#39; gives an apostrophe.
            out += static_cast<char>(std::stoi(std::string(name.substr(1))));
        } else {
            out.append(text.substr(i, end - i + 1));
        }
        // Stops on the semicolon, which the loop's own step then passes.
        i = end;
    }
    return out;
}

/// The document element of the XML that cmark-gfm writes (no comments, no CDATA).
Node parse_xml(std::string_view xml) {
    // A nameless holder above the document element, so that the first element has a parent to be
    // added to like any other.
    Node root;
    // The path from the holder to the innermost open element. An opening tag adds to it, a closing
    // tag removes the last, and text goes to the last.
    std::vector<Node*> open{&root};
    std::size_t at = 0;
    while (at < xml.size()) {
        if (xml[at] != '<') {
            const std::size_t end = xml.find('<', at);
            // With no further tag, end is npos: the rest is taken as text and the loop ends.
            open.back()->text += decoded(xml.substr(at, end - at));
            at = end;
            continue;
        }
        // Takes the first > as the end of the tag, which relies on the writer escaping that
        // character inside attribute values.
        const std::size_t close = xml.find('>', at);
        std::string_view tag = xml.substr(at + 1, close - at - 1);
        at = close + 1;
        // The XML declaration and the document type add no node.
        if (tag.starts_with("?") || tag.starts_with("!")) continue;
        if (tag.starts_with("/")) {
            open.pop_back();
            continue;
        }
        // An element such as <softbreak /> has no closing tag. Its slash is cut off here so that
        // it does not end up in the name or an attribute.
        const bool empty = tag.ends_with("/");
        if (empty) tag.remove_suffix(1);
        Node node;
        const std::size_t name_end = tag.find(' ');
        node.name = std::string(tag.substr(0, name_end));
        // Each round starts at the space before a key and ends just after the closing quote of its
        // value: list type="bullet" tight="true" gives type and tight in two rounds. Values are
        // decoded only after the split, so an escaped quote cannot end one early.
        for (std::size_t pos = name_end; pos != std::string_view::npos && pos < tag.size();) {
            const std::size_t eq = tag.find("=\"", pos);
            if (eq == std::string_view::npos) break;
            const std::size_t value_end = tag.find('"', eq + 2);
            const std::size_t key_start = tag.find_first_not_of(' ', pos);
            node.attributes[std::string(tag.substr(key_start, eq - key_start))] =
                decoded(tag.substr(eq + 2, value_end - eq - 2));
            pos = value_end + 1;
        }
        // Adding a child may move its siblings in memory, but they are closed and no longer in
        // open. The open elements live in other vectors, so their pointers stay valid.
        open.back()->children.push_back(std::move(node));
        if (!empty) open.push_back(&open.back()->children.back());
    }
    // Input without any element gives a node with an empty name, which the test's check for
    // "document" then rejects.
    return root.children.empty() ? Node{} : root.children.front();
}

/// What a reader sees of `node`: the text of its leaves, a line break as a space.
std::string plain(const Node& node) {
    // Breaks are leaves without text, so they need their own rule. It also turns a line feed in a
    // service text into a space: "x\n# y" is expected as "x # y".
    if (node.name == "softbreak" || node.name == "linebreak") return " ";
    if (node.children.empty()) return node.text;
    std::string text;
    for (const Node& child : node.children) text += plain(child);
    return text;
}

// Counts the node itself and everything below it, adding to what counts already holds.
void count_names(const Node& node, std::map<std::string, int>& counts) {
    ++counts[node.name];
    for (const Node& child : node.children) count_names(child, counts);
}

/// The texts of the code spans under `node`, in document order.
void code_texts(const Node& node, std::vector<std::string>& texts) {
    if (node.name == "code") texts.push_back(node.text);
    for (const Node& child : node.children) code_texts(child, texts);
}

/// A top-level block as "paragraph", "heading 2", "list bullet 3" (its items).
std::string block_shape(const Node& node) {
    if (node.name == "heading") return "heading " + node.attributes.at("level");
    if (node.name == "list") {
        return "list " + node.attributes.at("type") + " " + std::to_string(node.children.size());
    }
    return node.name;
}

/// A solved answer of `x^2/2` at three credits.
json solved() {
    return {{"id", "q_1"},
            {"status", "solved"},
            {"result", {{"input", "x^2/2"}}},
            {"effort", {{"level", "standard"}, {"cut", false}}},
            {"usage", {{"credits", 3}}}};
}

// With no explanation the step is shown by its rule, as the technical case expects. With one it
// becomes an item of an ordered list.
json step(int id, json explanation = nullptr) {
    json s = {
        {"id", id}, {"rule", "integrate.power"}, {"on", {{"input", "integrate(x, x)"}}}, {"to", {{"input", "x^2/2"}}}};
    if (!explanation.is_null()) s["explanation"] = std::move(explanation);
    return s;
}

// Puts the steps under a solved answer, so the document also has the derivation's heading and
// paragraphs.
json stepped(json items) {
    json body = solved();
    body["steps"] = {{"verified", true}, {"task", "integrate(x, x)"}, {"items", std::move(items)}};
    return body;
}

TEST(MarkdownAnswer, HostileServiceTextsStayTextForACommonMarkParser) {
    TESSARIN_NEEDS(std::system("cmark-gfm --version >/dev/null 2>&1") == 0, "cmark-gfm is not installed");

    // Each body below puts Markdown or HTML into another field of the answer. Many hold a line
    // feed before a block marker, since a heading or a list can start only at the beginning of a
    // line.
    json html_result = solved();
    html_result["result"]["input"] = "<div>\n<script>x</script>\n</div>";
    json heading_result = solved();
    heading_result["result"]["input"] = "x\n# injected heading\n- item";
    json html_error = solved();
    html_error["status"] = "error";
    html_error.erase("result");
    // A failed query can still cost credits, and the expected line then ends with the charge. The
    // next body sets 0, and there the line has no such ending.
    html_error["usage"]["credits"] = 0.4;
    html_error["error"] = {{"kind", "domain"}, {"message", "bad <b>input</b>\n## not a heading"}};
    // Copied only after html_error is complete, since it takes over its status and error kind.
    json link_error = html_error;
    link_error["usage"]["credits"] = 0;
    link_error["error"]["message"] = "see [the fix](http://evil.example/login) or ![x](http://tracker.example/p.png)";
    json tex = solved();
    // Stars, underscores and escaped braces are ordinary in TeX but could pair up as emphasis in
    // Markdown. The formula must come back unchanged between its dollar signs.
    tex["result"] = {{"input", "x"}, {"tex", "a^{*} + b^{*} = \\{x\\}_{*} <b>x</b>"}};
    json notes = solved();
    // The extra pair of braces makes an array with one object. The text also holds ready-made
    // entities, which must be shown as typed and not turn into a tag.
    notes["messages"] = {
        {{"head", "hint <i>"}, {"text", "[click](javascript:alert(1)) <img src=x>\n> quoted\n***\n&lt;b&gt;"}}};
    json methods = solved();
    // A lone backtick could pair with a later one and swallow the text between them into a code
    // span.
    methods["methods"] = {{{"id", "a`b"}}, {{"id", "<i>m</i>\n# h"}}};
    methods["check"] = {{"kind", "numeric"}, {"points", 8}};
    const json explained = stepped({step(1, {{"text", "Use `x` then **bold** <u>u</u>\n# heading"}})});
    // The service's own code spans stay code spans, however their fences must
    // change to show the same text; backticks that nothing closes stay text.
    const json spans = stepped({step(1, {{"text", "Integrate by parts with `u = x`"}}),
                                step(2, {{"text", "`<b>x</b>` or `[l](http://e.example)` or `# h`"}}),
                                step(3, {{"text", "``a`b`` then `` `c` `` then ` `` ` then `  `"}}),
                                step(4, {{"text", "`a``b` first"}}), step(5, {{"text", "a ` b and ``x"}}),
                                step(6, {{"text", "`x\n# y` and `*e*`_x"}})});
    // Each text starts with something that opens a block at the start of a list item: a bullet, a
    // number, an indent, a quote mark, a fence, a tag and a link definition. The definition is the
    // quietest, as a parser removes it from the visible text.
    json openers = stepped({step(1, {{"text", "- not a list"}}), step(2, {{"text", "1. not nested"}}),
                            step(3, {{"text", "    not code"}}), step(4, {{"text", "> not a quote"}}),
                            step(5, {{"text", "```"}}), step(6, {{"text", "<div>"}}), step(7, {{"text", "[r]: /x"}})});
    const json why = stepped({step(1, {{"text", "Plain."}, {"why", {{"text", "because <b>\n- x"}}}})});
    // Has no explanation, so the rule, both expressions, the binding and the TeX forms all reach
    // the document, each with markup of its own.
    json technical = stepped({step(1)});
    technical["steps"]["items"][0]["rule"] = "*x*";
    technical["steps"]["items"][0]["on"] = {{"input", "<b>q</b>"}, {"tex", "\\{q\\}"}};
    technical["steps"]["items"][0]["to"] = {{"input", "[l](http://e.example)"}, {"tex", "_t_"}};
    technical["steps"]["items"][0]["bind"] = {{"n", {{"input", "**z**"}}}};
    // Covers the fields outside the steps: the method's name, the assumptions, and another method
    // with its answer and no steps.
    json alternatives = stepped({step(1)});
    alternatives["steps"]["method"] = "<i>main</i>";
    alternatives["steps"]["assumptions"] = {{{"input", "x`>0"}}, {{"input", "<b>"}}};
    alternatives["steps"]["alternatives"] = {
        {{"method", "<i>m</i>"}, {"answer", {{"input", "[a](http://b.example)"}}}, {"items", json::array()}}};

    // The blocks that every case with --steps begins with. Each case adds its own steps and the
    // paragraphs after them.
    const std::string derivation = "list bullet 2,heading 2,paragraph,";
    const struct {
        const char* name;
        json body;
        const char* flags;
        // The exit code of the command. An error in the answer gives 13 although the service
        // replies with status 200.
        int code;
        // The shapes of all top-level blocks, joined by commas. An injected block adds a shape or
        // changes one, so the comparison fails.
        std::string blocks;
        // Each must equal the whole visible text of a block or of a list item. Finding it as a
        // part of one is not enough.
        std::vector<std::string> literal;
        // Code spans that the document holds besides the ones of expressions.
        std::vector<std::string> spans = {};
    } cases[] = {
        {"result with a heading", heading_result, "", 0, "list bullet 2", {"result: x # injected heading - item"}},
        {"result with HTML", html_result, "", 0, "list bullet 2", {"result: <div> <script>x</script> </div>"}},
        {"error with HTML",
         html_error,
         "",
         13,
         "list bullet 3",
         {"error: domain: bad <b>input</b> ## not a heading (charged 0.4 credits)"}},
        {"error with links",
         link_error,
         "",
         13,
         "list bullet 3",
         {"error: domain: see [the fix](http://evil.example/login) or ![x](http://tracker.example/p.png)"}},
        {"tex", tex, "", 0, "list bullet 3", {"tex: $a^{*} + b^{*} = \\{x\\}_{*} <b>x</b>$"}},
        {"notes",
         notes,
         "",
         0,
         "list bullet 3",
         {"notes: hint <i>: [click](javascript:alert(1)) <img src=x> > quoted *** &lt;b&gt;"}},
        {"methods and check",
         methods,
         "--show methods,check",
         0,
         "list bullet 2",
         {"methods: a`b, <i>m</i> # h", "check: numeric (8 points)"}},
        {"explanation",
         explained,
         "--steps",
         0,
         derivation + "list ordered 1,paragraph",
         {"Use x then **bold** <u>u</u> # heading = x^2/2"},
         {"x"}},
        {"code spans",
         spans,
         "--steps",
         0,
         derivation + "list ordered 6,paragraph",
         {"Integrate by parts with u = x = x^2/2", "<b>x</b> or [l](http://e.example) or # h = x^2/2",
          "a`b then `c` then `` then    = x^2/2", "a``b first = x^2/2", "a ` b and ``x = x^2/2",
          "x # y and *e*_x = x^2/2"},
         {"u = x", "<b>x</b>", "[l](http://e.example)", "# h", "a`b", "`c`", "``", "  ", "a``b", "x # y", "*e*"}},
        {"explanations that open blocks",
         openers,
         "--steps",
         0,
         derivation + "list ordered 7,paragraph",
         {"- not a list = x^2/2", "1. not nested = x^2/2", "not code = x^2/2", "> not a quote = x^2/2", "``` = x^2/2",
          "<div> = x^2/2", "[r]: /x = x^2/2"}},
        {"why",
         why,
         "--steps --why",
         0,
         derivation + "list ordered 1,paragraph",
         {"Plain. why: because <b> - x = x^2/2"}},
        {"technical step",
         technical,
         "--steps",
         0,
         derivation + "paragraph,paragraph",
         {"1 *x*: <b>q</b> => [l](http://e.example)  [n = **z**] tex: \\{q\\} => _t_"}},
        {"alternatives and assumptions",
         alternatives,
         "--steps --alternatives 1",
         0,
         derivation + "paragraph,paragraph,paragraph,paragraph,paragraph,paragraph,paragraph,paragraph",
         {"main method: <i>main</i>", "Assumes: x`>0, <b>.", "other method: <i>m</i>",
          "answer: [a](http://b.example)"}},
    };

    tessarin::fake::FakeService service;
    tessarin_e2e::Sandbox box;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.plan("POST", "/v1/query", tessarin::fake::Answer::json(200, c.body.dump()));
        // The expression is arbitrary, since the planned answer comes back whatever is asked.
        const auto r = tessarin_e2e::run_with_service(
            box, service.base_url(), std::string("--output markdown --no-check ") + c.flags + " 'q(x)'",
            std::string("TESSARIN_API_KEY=") + test_support::kTestKey);
        ASSERT_EQ(r.code, c.code) << r.err;
        const auto source = box.root / "answer.md", xml = box.root / "answer.xml";
        std::ofstream(source, std::ios::binary) << r.out;
        // The extensions are on so that their syntax counts as well: without them tables,
        // strikethrough and footnotes would be plain text to the parser, and their counts below
        // would be zero whatever the document held.
        const std::string command =
            "cmark-gfm --extension table --extension strikethrough --extension tagfilter "
            "--extension footnotes -t xml '" +
            source.string() + "' >'" + xml.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Node document = parse_xml(tessarin_e2e::slurp(xml));
        ASSERT_EQ(document.name, "document") << r.out;

        std::string blocks;
        // Only the first block goes without a comma, so two blocks read "heading 2,paragraph".
        for (const Node& block : document.children) blocks += (blocks.empty() ? "" : ",") + block_shape(block);
        EXPECT_EQ(blocks, c.blocks) << r.out;
        std::map<std::string, int> counts;
        count_names(document, counts);
        for (const char* name : {"link", "image", "html_block", "html_inline", "code_block", "block_quote",
                                 "thematic_break", "emph", "strikethrough", "table", "footnote_reference"}) {
            // Reading a name that never occurred inserts a zero, so an absent kind needs no case
            // of its own.
            EXPECT_EQ(counts[name], 0) << name << " in\n" << r.out;
        }
        // The bold labels only, and the one heading of the derivation.
        EXPECT_EQ(counts["strong"], static_cast<int>(document.children.front().children.size())) << r.out;
        EXPECT_EQ(counts["heading"], c.blocks.find("heading") != std::string::npos ? 1 : 0) << r.out;

        std::vector<std::string> texts;
        for (const Node& block : document.children) {
            if (block.name == "list") {
                // List items are compared one by one, because plain over the whole list would run
                // their texts together.
                for (const Node& item : block.children) texts.push_back(plain(item));
            } else {
                texts.push_back(plain(block));
            }
        }
        for (const std::string& literal : c.literal) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), literal), texts.end())
                << "no block reads \"" << literal << "\" in\n"
                << r.out;
        }
        std::vector<std::string> codes;
        code_texts(document, codes);
        // Checks only that the expected spans are there, because the document has others for its
        // expressions. The parser takes one space off each side of a span, so the one written with
        // double fences reads `c`, but a span of nothing but spaces keeps both of them.
        for (const std::string& code : c.spans) {
            EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end())
                << "no code span reads \"" << code << "\" in\n"
                << r.out;
        }
    }
}

}  // namespace markdown_e2e
