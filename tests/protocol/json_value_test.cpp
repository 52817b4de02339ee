/*
 * Checks the JsonValue trees that parsing builds and what comes out when they are written or
 * described. It covers repeated names, the number kind chosen from the spelling, round trips
 * through the compact and indented writers, and the wording for values in errors. The tests assert
 * that parsing succeeded before they dereference the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/json_value.hpp"
#include "protocol/json_writer.hpp"

using namespace tessarin::protocol;

TEST(JsonTree, RepeatedNameKeepsFirstPlaceAndLastValue) {
    auto v = parse_json_text(R"({"kind":"a","x":1,"kind":"b"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(to_json_text(*v), R"({"kind":"b","x":1})");

    // Large objects take the hashed path; order and replacement stay the same.
    std::string text = "{";
    // The comma left after k39 lets the next line append three members. Two of them repeat k3 and
    // k39, so the object ends with 40 + 1 = 41.
    for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k3":"three","k39":"last","new":true})";
    auto big = parse_json_text(text);
    ASSERT_TRUE(big);
    ASSERT_EQ(big->size(), 41u);
    EXPECT_EQ((*big)["k3"], "three");
    EXPECT_EQ((*big)["k39"], "last");
    EXPECT_EQ(big->begin().key(), "k0");
    EXPECT_EQ(std::prev(big->end()).key(), "new");
}

TEST(JsonTree, NumberKindsMatchTheText) {
    auto v = parse_json_text("[0, 7, -7, -0, 1.0, 1e2, 18446744073709551616]");
    ASSERT_TRUE(v);
    const auto& a = *v;
    EXPECT_TRUE(a[0].is_number_unsigned());
    EXPECT_TRUE(a[1].is_number_unsigned());
    EXPECT_TRUE(a[2].is_number_integer() && !a[2].is_number_unsigned());
    // -0 is a float because an integer would lose the sign, and 18446744073709551616 is 2^64, one
    // more than an unsigned 64-bit integer can hold.
    for (int i = 3; i < 7; ++i) EXPECT_TRUE(a[i].is_number_float()) << i;
    EXPECT_EQ(to_json_text(a), "[0,7,-7,-0.0,1.0,100.0,1.8446744073709552e19]");
}

TEST(JsonTree, ValuesRoundTripThroughTheWriter) {
    const std::string text =
        R"({"id":"q1","ok":true,"none":null,"n":[1,-2,2.5,1e-7],"s":"tab\tquote\"\u0001é","o":{}})";
    auto v = parse_json_text(text);
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_EQ(to_json_text(*v),
              R"({"id":"q1","ok":true,"none":null,"n":[1,-2,2.5,1e-7],"s":"tab\tquote\"\u0001é","o":{}})");
    // Indentation adds only whitespace between tokens, so the indented text must read back as an
    // equal tree.
    auto again = parse_json_str(to_json_pretty_text(*v));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *v);
}

TEST(JsonTree, DescribesValuesForErrors) {
    auto v = parse_json_text(R"([null,true,false,42,-3,2.0,2.5,"a\"b",[],{}])");
    ASSERT_TRUE(v);
    // Entry i belongs to array element i. 2.0 keeps its fraction, which sets it apart from an
    // integer, and arrays and objects are described by kind alone.
    const char* expected[] = {"null",
                              "boolean `true`",
                              "boolean `false`",
                              "integer `42`",
                              "integer `-3`",
                              "floating point `2.0`",
                              "floating point `2.5`",
                              R"(string "a\"b")",
                              "sequence",
                              "map"};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(describe_value((*v)[i]), expected[i]);
}
