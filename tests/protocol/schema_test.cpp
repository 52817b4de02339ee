// The JSON Schema documents of the wire types, and the generator's rules on
// small test-only records.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "protocol/json_writer.hpp"
#include "protocol/schema.hpp"
#include "protocol/schema_context.hpp"

using namespace tessarin::protocol;

namespace {

// Gives the names in the order the object holds them, without sorting, so a comparison checks
// order as well as presence.
std::vector<std::string> keys(const JsonValue& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

/// A part of a document as compact text: key order shows.
std::string part(SchemaRoot root, const std::string& pointer) {
    const JsonValue doc = schema_document(root);
    const JsonValue::json_pointer at(pointer);
    // A pointer that leads nowhere gives a text that cannot equal an expected schema. The failure
    // then names the pointer and the other rows still run, where at() would throw.
    if (!doc.contains(at)) return "(nothing at " + pointer + ")";
    return to_json_text(doc.at(at));
}

TEST(SchemaDocuments, DefinitionsComeInOrderOfFirstUseDepthFirst) {
    // A definition is listed before those its own fields need, and these come before the next
    // field of its parent. So CheckKind follows Check at once, and Effort follows EffortReport,
    // ahead of Steps. A type met again, such as Check inside Steps, is not listed a second time.
    // Moving a field in a record can therefore change the order here.
    const std::vector<std::pair<SchemaRoot, std::vector<std::string>>> cases{
        {SchemaRoot::request, {"EffortChoice", "Format"}},
        {SchemaRoot::response,
         {"Status", "Rendered", "MethodRef", "Check", "CheckKind", "EffortReport", "Effort", "Steps", "Step",
          "Explanation", "Why", "Alternative", "EngineMessage", "QueryError", "Usage", "LimitSource", "UsageNotice"}},
        {SchemaRoot::error, {"ApiError", "ErrorCode"}},
        {SchemaRoot::me,
         {"PlanId", "SubscriptionInfo", "SubscriptionStatus", "BillingInterval", "ScheduledChange", "LegacyPrice",
          "Balances", "PrepaidPack", "ChannelLimits", "Limits", "Effort", "Allowed", "CallerLimits", "Surface",
          "CallerToday"}},
    };
    for (const auto& [root, expected] : cases) {
        // A scoped enum has no stream output of its own, so the root is printed as its number.
        EXPECT_EQ(keys(schema_document(root).at("$defs")), expected) << static_cast<int>(root);
    }
}

TEST(SchemaDocuments, RootHoldsItsSchemaThenTitleSchemaAndDefs) {
    const std::vector<std::pair<SchemaRoot, std::string>> roots{
        {SchemaRoot::request, "QueryRequest"},
        {SchemaRoot::response, "QueryResponse"},
        {SchemaRoot::error, "ErrorBody"},
        {SchemaRoot::me, "Me"},
    };
    for (const auto& [root, title] : roots) {
        const JsonValue doc = schema_document(root);
        const auto names = keys(doc);
        // The range below starts three names before the end, which needs at least three names to
        // be valid.
        ASSERT_GE(names.size(), 3u);
        // Checks the tail alone: whatever members the record's own schema has must come before
        // these three.
        EXPECT_EQ(std::vector(names.end() - 3, names.end()), (std::vector<std::string>{"title", "$schema", "$defs"}))
            << title;
        EXPECT_EQ(doc.at("title"), title);
        EXPECT_EQ(doc.at("$schema"), "https://json-schema.org/draft/2020-12/schema");
        // A definition is a schema of its own, never a document.
        for (const auto& [name, definition] : doc.at("$defs").items()) {
            EXPECT_FALSE(definition.contains("title") || definition.contains("$schema")) << title << " " << name;
        }
    }
    const auto request = keys(schema_document(SchemaRoot::request));
    // Here additionalProperties comes right after the type. The record Flat further down has no
    // such member, so it is not something an object schema gets by itself.
    EXPECT_EQ(std::vector(request.begin(), request.begin() + 5),
              (std::vector<std::string>{"type", "additionalProperties", "properties", "required", "description"}));
}

// Each line: the document, a JSON pointer into it, and what stands there.
TEST(SchemaDocuments, DetailsThatAreEasyToGetWrong) {
    // `expected` is compact JSON text, so the order of members inside a schema is part of what a
    // row checks.
    struct Case {
        SchemaRoot root;
        std::string pointer;
        std::string expected;
    };
    // Enum names without a description share one `enum`, which comes first in `oneOf`; each
    // described name follows as a `const` of its own. So index 11 of ErrorCode is the eleventh
    // described code, and PlanId has "lite" after the group although it is one plan among the
    // others. With no described name there is no `oneOf` at all, as in BillingInterval. A notice
    // is a `oneOf` of objects, told apart by a constant `kind` that is required.
    const std::vector<Case> cases{
        {SchemaRoot::error, "/$defs/ApiError/properties/details", "true"},
        {SchemaRoot::error, "/$defs/ApiError/required", R"(["code","message"])"},
        {SchemaRoot::error, "/$defs/ErrorCode/oneOf/0",
         R"({"type":"string","enum":["invalid_request","payload_too_large","unauthenticated","forbidden",)"
         R"("insufficient_credits","effort_not_allowed","upgrade_required","rate_limited","concurrency_limited",)"
         R"("overloaded","not_found","conflict","internal","unknown"]})"},
        {SchemaRoot::error, "/$defs/ErrorCode/oneOf/11",
         R"({"type":"string","const":"expired_token","description":"Device login: the code expired; start again."})"},
        {SchemaRoot::error, "/properties/error", R"({"$ref":"#/$defs/ApiError"})"},
        {SchemaRoot::error, "/description", R"("`{\"error\": {...}}`")"},
        {SchemaRoot::response, "/properties/check", R"({"anyOf":[{"$ref":"#/$defs/Check"},{"type":"null"}]})"},
        {SchemaRoot::response, "/properties/methods", R"({"type":"array","items":{"$ref":"#/$defs/MethodRef"}})"},
        {SchemaRoot::response, "/required", R"(["id","status","effort","usage"])"},
        {SchemaRoot::response, "/$defs/Step/properties/bind",
         R"({"type":"object","additionalProperties":{"$ref":"#/$defs/Rendered"},)"
         R"("description":"The rule's data: `u`, `dv`, `du`, `v` for parts; `u`, `du` for substitution…"})"},
        {SchemaRoot::response, "/$defs/Step/properties/id", R"({"type":"integer","format":"uint32","minimum":0})"},
        {SchemaRoot::response, "/$defs/Step/properties/parent",
         R"({"type":["integer","null"],"format":"uint32","minimum":0,)"
         R"("description":"The step whose sub-expression this one works on."})"},
        {SchemaRoot::response, "/$defs/CheckKind/oneOf/0", R"({"type":"string","enum":["unknown"]})"},
        {SchemaRoot::response, "/$defs/Status/oneOf/5",
         R"({"type":"string","const":"unknown","description":"A status this client does not know yet."})"},
        {SchemaRoot::response, "/$defs/Rendered",
         R"({"type":"object","properties":{"input":{"type":["string","null"]},"tex":{"type":["string","null"]}},)"
         R"("description":"One expression in the renderings the request asked for."})"},
        {SchemaRoot::response, "/$defs/Steps/required", R"(["verified","items"])"},
        {SchemaRoot::response, "/$defs/UsageNotice/oneOf/0/required",
         R"(["kind","below_percent","left","allowance","resets_at"])"},
        {SchemaRoot::response, "/$defs/UsageNotice/oneOf/0/properties/kind",
         R"({"type":"string","const":"credits_low"})"},
        {SchemaRoot::response, "/$defs/UsageNotice/oneOf/3",
         R"({"type":"object","properties":{"kind":{"type":"string","const":"unknown"}},"required":["kind"],)"
         R"("description":"A notice this client does not know yet."})"},
        {SchemaRoot::response, "/$defs/Effort",
         R"({"oneOf":[{"type":"string","enum":["quick","standard","deep","exhaustive"]},)"
         R"({"type":"string","const":"unknown","description":"An effort this client does not know yet. Only )"
         R"(responses carry it:\na request that names one is refused."}],"description":"How far the engine's )"
         R"(searches may go, and with [`Effort::credits`] what a question may spend.\nThe credits stay the only )"
         R"(runtime limit; effort bounds the shape of the searches (degrees,\ncandidates, dimensions)."})"},
        {SchemaRoot::response, "/$defs/Usage/properties/limited_by/anyOf/0", R"({"$ref":"#/$defs/LimitSource"})"},
        {SchemaRoot::request, "/properties/alternatives/maximum", "2"},
        {SchemaRoot::request, "/properties/alternatives/type", R"(["integer","null"])"},
        {SchemaRoot::request, "/$defs/EffortChoice",
         R"({"description":"A level, or a whole number of credits: the limit, at the first level whose credits )"
         R"(reach it.","oneOf":[{"type":"string","enum":["quick","standard","deep","exhaustive"]},)"
         R"({"type":"integer","minimum":2,"maximum":4294967295}]})"},
        {SchemaRoot::request, "/properties/steps",
         R"({"type":"boolean","description":"Also return the verified )"
         R"(derivation when the query supports it."})"},
        {SchemaRoot::me, "/$defs/PlanId",
         R"({"oneOf":[{"type":"string","enum":["free","plus","pro","unknown"]},)"
         R"({"type":"string","const":"lite","description":"Engine only, for personal use: no ask."}]})"},
        {SchemaRoot::me, "/$defs/BillingInterval", R"({"type":"string","enum":["month","year","unknown"]})"},
        {SchemaRoot::me, "/$defs/SubscriptionStatus",
         R"({"type":"string","enum":["active","trialing","past_due","canceled","paused","unknown"],)"
         R"("description":"Mirrors Paddle's subscription status."})"},
        {SchemaRoot::me, "/properties/api_tier",
         R"({"type":"integer","format":"uint8","minimum":0,"maximum":255,)"
         R"("description":"0 without purchases; grows with lifetime purchases (API rate limits)."})"},
        {SchemaRoot::me, "/$defs/LegacyPrice/properties/amount_cents/format", R"("int64")"},
        {SchemaRoot::me, "/$defs/LegacyPrice/required", R"(["plan","interval","amount_cents"])"},
        {SchemaRoot::me, "/$defs/Limits/required",
         R"(["max_effort","requests_per_minute","concurrency","max_credits"])"},
        {SchemaRoot::me, "/$defs/Balances/properties/packs/items", R"({"$ref":"#/$defs/PrepaidPack"})"},
    };
    // Rows are independent, and a mismatch does not stop the loop, so one run shows all that
    // differ.
    for (const auto& c : cases) EXPECT_EQ(part(c.root, c.pointer), c.expected) << c.pointer;
}

// The texts keep their line breaks, backticks and link brackets as written.
TEST(SchemaDocuments, DescriptionsAreTheExactTexts) {
    // `text` is compared with the string itself and not with its JSON form, so quotes and line
    // breaks are not escaped a second time.
    struct Case {
        SchemaRoot root;
        std::string pointer;
        std::string_view text;
    };
    // Only a written \n is a line break in the description. Where a literal just ends and the next
    // one goes on, the line continues, so rewrapping these literals must not add or drop a \n.
    const std::vector<Case> cases{
        {SchemaRoot::request, "/properties/format/description",
         "Renderings of every returned expression; `[\"input\"]` when absent."},
        {SchemaRoot::response, "/$defs/MethodRef/description",
         "A method or rule that contributed to the result; ids come from\n[`crate::catalog::METHODS`]."},
        {SchemaRoot::response, "/$defs/Steps/properties/method/description",
         "The method of this derivation, as a rule id of the catalog (`integrate.parts`): the\n"
         "technique it took at the first choice point of the problem. It titles the main derivation\n"
         "beside its [`alternatives`](Steps::alternatives). Absent when the problem splits before any\n"
         "choice (a sum), has one route, or the derivation is not verified."},
        {SchemaRoot::response, "/$defs/Explanation/properties/tex/description",
         "The same sentences with math as `$…$` (TeX). Present when TeX was requested."},
        {SchemaRoot::response, "/$defs/UsageNotice/description",
         "A notice of a charge ([`Usage::notice`], [`crate::AskUsage::notice`]): each client words it itself. A "
         "mark is\ncrossed by exactly one charge of a period (charges of an account are settled one at a time), so "
         "a client shows what\nit is given and keeps nothing to show it only once."},
        {SchemaRoot::error, "/$defs/ErrorCode/oneOf/6/description",
         "The API, or the identity service behind it, is down or not reachable. Only the edge\n"
         "answers it (with a `503` or a `502`), never\nthe API itself. Retry later."},
        {SchemaRoot::me, "/$defs/Balances/properties/granted/description",
         "What the plan's month and the month's free credits granted, spent or not: `interactive` is what is left "
         "of them\n(with any other credits the web and the CLI spend). After a plan changed within the month it is "
         "less than a\nmonth of the new plan. `None` for a payload that lacks it."},
        {SchemaRoot::me, "/description", "`GET /v1/me`"},
    };
    for (const auto& c : cases) {
        const JsonValue doc = schema_document(c.root);
        const JsonValue::json_pointer at(c.pointer);
        // Ends the test at a pointer that leads nowhere, because the at() that follows would
        // throw.
        ASSERT_TRUE(doc.contains(at)) << c.pointer;
        EXPECT_EQ(doc.at(at).get<std::string>(), c.text) << c.pointer;
    }
}

// Every "default" in the four documents, by the record that holds it; and
// a member with a default is never required.
TEST(SchemaDocuments, DefaultsShowOnlyWhereDeclaredAndAreNeverRequired) {
    // Holds entries of the form `Record.member=value`. As a set it counts a definition that occurs
    // in two documents, such as Effort, once, and the order of the walk does not matter.
    std::set<std::string> shown;
    // Looks at the direct properties of one schema. Named records inside it are references, and
    // the loop below reaches them through `$defs`. A schema without properties at its top, such as
    // an enum, is passed over.
    const auto walk = [&](const std::string& where, const JsonValue& record) {
        if (!record.contains("properties")) return;
        for (const auto& [key, member] : record.at("properties").items()) {
            // A member's schema can be a plain `true`, as for ApiError.details, so it is checked
            // to be an object before its default is looked up.
            if (!member.is_object() || !member.contains("default")) continue;
            shown.insert(where + "." + key + "=" + to_json_text(member.at("default")));
            if (record.contains("required")) {
                for (const auto& name : record.at("required")) EXPECT_NE(name, key) << where;
            }
        }
    };
    for (const auto root : {SchemaRoot::request, SchemaRoot::response, SchemaRoot::error, SchemaRoot::me}) {
        const JsonValue doc = schema_document(root);
        // The root is not among its own definitions here, so it is walked separately, under its
        // title.
        walk(doc.at("title").get<std::string>(), doc);
        for (const auto& [name, definition] : doc.at("$defs").items()) walk(name, definition);
    }
    // Values are compact JSON, which is why "usd" keeps its quotes. steps_available is written in
    // each response, even when false, yet it is not required, since a reader fills in false when
    // it is missing. A new default in a record must be added here.
    EXPECT_EQ(shown, (std::set<std::string>{"QueryResponse.steps_available=false", "Me.ask=false",
                                            "Limits.requests_per_second=0", "Balances.free_claimed_elsewhere=false",
                                            "LegacyPrice.currency=\"usd\""}));
    // A default comes after the description.
    EXPECT_EQ(keys(schema_document(SchemaRoot::me)
                       .at(JsonValue::json_pointer("/$defs/Limits/properties/requests_per_second"))),
              (std::vector<std::string>{"type", "format", "minimum", "description", "default"}));
}

TEST(SchemaDocuments, EachBuildGivesTheSameText) {
    for (const auto root : {SchemaRoot::request, SchemaRoot::response, SchemaRoot::error, SchemaRoot::me}) {
        // Builds the document twice and compares text, so an order that came from addresses, or
        // state left over from the first build, would show as a difference.
        EXPECT_EQ(to_json_text(schema_document(root)), to_json_text(schema_document(root)));
    }
}

// ---- the generator's rules on test-only records ------------------------------

/// Refers to itself through a list.
struct Tree {
    std::optional<std::string> label;
    // A vector may name the type that is still being defined; a plain or optional Tree member
    // would not compile here. That makes a list the simplest way to a record that refers to
    // itself.
    std::vector<Tree> children;

    // The name serves as the title when the record is the root and as its key under `$defs` when
    // it is not.
    static constexpr std::string_view json_name = "Tree";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("label", &Tree::label, codec::optional),
                          codec::field("children", &Tree::children, codec::defaulted)};
    }
};

// Holds Tree as a plain member and as an optional one. Together with Tree's own list that makes
// three references to one type, which is not the root this time.
struct Forest {
    Tree first;
    std::optional<Tree> second;

    static constexpr std::string_view json_name = "Forest";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("first", &Forest::first),
                          codec::field("second", &Forest::second, codec::optional)};
    }
};

namespace left {
// Shares its json_name with the Node in the other namespace, while the fields differ (a bool here,
// a number there), so a mix-up of the two shows in the definitions.
struct Node {
    bool on = false;
    static constexpr std::string_view json_name = "Node";
    static constexpr auto json_fields() { return std::tuple{codec::field("on", &Node::on)}; }
};
}  // namespace left
namespace right {
struct Node {
    double weight = 0;
    static constexpr std::string_view json_name = "Node";
    static constexpr auto json_fields() { return std::tuple{codec::field("weight", &Node::weight)}; }
};
}  // namespace right

// The name has a slash and a tilde, which a JSON pointer must escape, and a space, which a URI
// fragment must escape.
struct Slashed {
    std::string text;
    static constexpr std::string_view json_name = "a/b~c d";
    static constexpr auto json_fields() { return std::tuple{codec::field("text", &Slashed::text)}; }
};

// The order of the members matters. `a` brings in the left Node, which gets the plain name; `b`
// brings in the right one, which must take another. `c` and `d` then meet both again in reverse,
// so a lookup by name, or by the last type seen, would give a wrong reference.
struct Pair {
    left::Node a;
    right::Node b;
    right::Node c;
    left::Node d;
    Slashed odd;

    static constexpr std::string_view json_name = "Pair";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("a", &Pair::a), codec::field("b", &Pair::b), codec::field("c", &Pair::c),
                          codec::field("d", &Pair::d), codec::field("odd", &Pair::odd)};
    }
};

/// Nothing named inside.
struct Flat {
    // Strings and numbers are written in place, so this record needs no definitions.
    std::string name;
    std::optional<double> size;
    static constexpr std::string_view json_name = "Flat";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("name", &Flat::name), codec::field("size", &Flat::size, codec::optional)};
    }
};

TEST(SchemaGenerator, TheRootReferredToFromWithinIsHash) {
    const JsonValue doc = schema::root_document<Tree>();
    // The root has no entry under `$defs`; the whole document is its schema, and `#` points to
    // that. With no other named type inside, `$defs` is left out.
    EXPECT_EQ(to_json_text(doc.at("properties").at("children")), R"({"type":"array","items":{"$ref":"#"}})");
    EXPECT_FALSE(doc.contains("$defs"));
}

TEST(SchemaGenerator, ATypeThatRefersToItselfIsDefinedOnce) {
    const JsonValue doc = schema::root_document<Forest>();
    EXPECT_EQ(keys(doc.at("$defs")), std::vector<std::string>{"Tree"});
    // The same field gave `#` when Tree was the root. Under Forest it must point to Tree's
    // definition, since `#` would now mean a Forest. Tree has to count as known before its own
    // fields are visited, or the walk through its children would never end.
    EXPECT_EQ(to_json_text(doc.at("$defs").at("Tree").at("properties").at("children")),
              R"({"type":"array","items":{"$ref":"#/$defs/Tree"}})");
    // A reference has no `type` to which null could be added, so the optional member wraps it in
    // `anyOf`.
    EXPECT_EQ(to_json_text(doc.at("properties").at("second")),
              R"({"anyOf":[{"$ref":"#/$defs/Tree"},{"type":"null"}]})");
}

TEST(SchemaGenerator, ASecondTypeUnderAUsedNameTakesASuffix) {
    const JsonValue doc = schema::root_document<Pair>();
    // The suffix starts at 2, and the definition keeps the raw name "a/b~c d" as its key; escaping
    // applies to the references alone.
    EXPECT_EQ(keys(doc.at("$defs")), (std::vector<std::string>{"Node", "Node2", "a/b~c d"}));
    const auto& properties = doc.at("properties");
    EXPECT_EQ(properties.at("a").at("$ref"), "#/$defs/Node");
    EXPECT_EQ(properties.at("b").at("$ref"), "#/$defs/Node2");
    EXPECT_EQ(properties.at("c").at("$ref"), "#/$defs/Node2");
    EXPECT_EQ(properties.at("d").at("$ref"), "#/$defs/Node");
    // Two layers of escaping: the pointer turns `/` into `~1` and `~` into `~0`, then the fragment
    // turns the space into `%20`. Decoded in reverse, this leads to the raw key.
    EXPECT_EQ(properties.at("odd").at("$ref"), "#/$defs/a~1b~0c%20d");
    // `weight` belongs to the right Node, so this shows that the suffixed name holds the second
    // type and not a copy of the first.
    EXPECT_EQ(doc.at("$defs").at("Node2").at("required"), JsonValue::array({"weight"}));
}

TEST(SchemaGenerator, NamesAreWrittenAsPointersInAFragment) {
    // The tilde must be escaped before the slash: in the other order `a/b` would become `a~1b` and
    // then `a~01b`. The name `~1` gives `~01`, which decodes to the name and not to a slash.
    // Percent codes go byte by byte, so é, two bytes in UTF-8, gives `%C3%A9`. A percent sign in a
    // name is escaped as well, or it would be taken for the start of a code.
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"Check", "#/$defs/Check"},
        {"snake_case9", "#/$defs/snake_case9"},
        {"a/b", "#/$defs/a~1b"},
        {"a~b", "#/$defs/a~0b"},
        {"~1", "#/$defs/~01"},
        {"50%", "#/$defs/50%25"},
        {"a b", "#/$defs/a%20b"},
        {"x#y", "#/$defs/x%23y"},
        {"q?:@!$&'()*+,;=-.", "#/$defs/q?:@!$&'()*+,;=-."},
        {"\"<>[]{}|\\^`", "#/$defs/%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60"},
        {"é", "#/$defs/%C3%A9"},
    };
    for (const auto& [name, ref] : cases) EXPECT_EQ(schema::definition_ref(name), ref) << name;
}

TEST(SchemaGenerator, NoDefinitionsMeansNoDefsMember) {
    const JsonValue doc = schema::root_document<Flat>();
    // A record without a doc text has no description member, so `required` is followed directly by
    // the title.
    EXPECT_EQ(keys(doc), (std::vector<std::string>{"type", "properties", "required", "title", "$schema"}));
    // Only the type changes for an optional number; its format stays as it is.
    EXPECT_EQ(to_json_text(doc.at("properties").at("size")), R"({"type":["number","null"],"format":"double"})");
}

TEST(SchemaGenerator, OptionalFormsAndLimits) {
    struct Case {
        std::string inner;
        std::string optional;
    };
    // Three shapes of schema, three ways to admit null: a `type` becomes a pair with "null" and
    // keeps its place, a reference is wrapped in `anyOf`, and `true` stays as it is because it
    // already accepts anything.
    const std::vector<Case> cases{
        {R"({"type":"string","description":"d"})", R"({"type":["string","null"],"description":"d"})"},
        {R"({"$ref":"#/$defs/X"})", R"({"anyOf":[{"$ref":"#/$defs/X"},{"type":"null"}]})"},
        {"true", "true"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_json_text(schema::optional_schema(JsonValue::parse(c.inner))), c.optional) << c.inner;
    }
    // A limit replaces the one in place, and only a number schema takes one.
    JsonValue number = JsonValue::parse(R"({"type":["integer","null"],"minimum":0,"maximum":255,"description":"d"})");
    // 255 becomes 7 where it stands. The member does not move behind the description, and the
    // minimum is not touched.
    schema::set_limit(number, "maximum", 7);
    EXPECT_EQ(to_json_text(number), R"({"type":["integer","null"],"minimum":0,"maximum":7,"description":"d"})");
    JsonValue text = JsonValue::parse(R"({"type":"string"})");
    // The schema must come out unchanged, since `maximum` says nothing about a string.
    schema::set_limit(text, "maximum", 7);
    EXPECT_EQ(to_json_text(text), R"({"type":"string"})");
}

}  // namespace
