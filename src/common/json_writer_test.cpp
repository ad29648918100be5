/*
 * Checks the JSON writer's layout, string escaping, number formatting, non-finite errors and key
 * sorting against exact expected text. Most tests build a `JsonValue` tree and write it through
 * `written`, which calls `write_json` and so runs the same streaming `JsonWriter` that other tests
 * drive by hand. StreamingMatchesTree checks that the two paths give identical output. The escape
 * cases also check that `json_string_size_bound` never falls short of what `append_json_string`
 * actually wrote.
 */
#include "common/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dovo {
namespace {

// Fails the test when `write_json` reports an error, which only a non-finite number causes. It
// then returns an empty string, so the comparison that follows also fails instead of reading an
// error result.
std::string written(const JsonValue& value) {
    auto text = write_json(value);
    EXPECT_TRUE(text.ok());
    return text ? *text : std::string();
}

TEST(JsonWriterLayout, NestedContainersOneMemberPerLine) {
    JsonValue inner = JsonValue::object();
    // The elements of `JsonArray{1, 2}` take the signed-integer constructor, so they are written
    // as `1` and `2`, not `1.0`.
    inner.set("kind", "configuration").set("list", JsonArray{1, 2});
    JsonValue document = JsonValue::object();
    document.set("schema_version", 1)
        .set("empty_list", JsonValue::array())
        .set("empty_object", JsonValue::object())
        .set("error", std::move(inner))
        .set("nothing", nullptr)
        .set("flag", false);
    // An empty container's frame is never marked non-empty, so `close` writes no line break and it
    // comes out as `[]` or `{}`. Every member but the last gets a comma, and each closing bracket
    // sits at its parent's indentation.
    EXPECT_EQ(written(document),
              "{\n"
              "  \"schema_version\": 1,\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"error\": {\n"
              "    \"kind\": \"configuration\",\n"
              "    \"list\": [\n"
              "      1,\n"
              "      2\n"
              "    ]\n"
              "  },\n"
              "  \"nothing\": null,\n"
              "  \"flag\": false\n"
              "}");
}

TEST(JsonWriterLayout, TopLevelScalarsAndEmptyContainers) {
    EXPECT_EQ(written(JsonValue::array()), "[]");
    EXPECT_EQ(written(JsonValue::object()), "{}");
    EXPECT_EQ(written(JsonValue("x")), "\"x\"");
    EXPECT_EQ(written(JsonValue(true)), "true");
    EXPECT_EQ(written(JsonArray{JsonValue::array(), JsonValue::object()}), "[\n  [],\n  {}\n]");
}

TEST(JsonWriterLayout, StreamingMatchesTree) {
    JsonWriter writer;
    // After a key, `before_value` only clears `after_key_`, so the bracket or value follows the
    // `": "` on the same line.
    writer.begin_object().key("a").begin_array().string("x").integer(-3).end_array();
    writer.key("b").begin_object().end_object().end_object();
    auto streamed = std::move(writer).finish();
    ASSERT_TRUE(streamed.ok());
    JsonValue tree = JsonValue::object();
    tree.set("a", JsonArray{"x", -3}).set("b", JsonValue::object());
    EXPECT_EQ(*streamed, written(tree));
}

TEST(JsonWriterLayout, DeepNestingIndentsTwoSpacesALevel) {
    // Each array holds its depth and the next array, deeper than the
    // indentation written in one piece.
    constexpr size_t kDepth = 40;
    const auto indent = [](size_t depth) { return std::string(2 * depth, ' '); };
    JsonWriter writer;
    std::string expected = "[";
    writer.begin_array();
    for (size_t depth = 0; depth < kDepth; ++depth) {
        writer.integer(static_cast<int64_t>(depth));
        expected += "\n" + indent(depth + 1) + std::to_string(depth);
        // The innermost array holds only its depth, so the loop stops before opening another: 40
        // arrays in all, the deepest indented 80 spaces.
        if (depth + 1 == kDepth) break;
        writer.begin_array();
        expected += ",\n" + indent(depth + 1) + "[";
    }
    // Closes from the innermost array (depth 39) outward. Each `]` is indented two spaces per
    // array still open, the outermost at column 0.
    for (size_t depth = kDepth; depth-- > 0;) {
        writer.end_array();
        expected += "\n" + indent(depth) + "]";
    }
    auto text = std::move(writer).finish();
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, expected);
}

TEST(JsonWriterLayout, KeysAreEscapedWhateverTheirLength) {
    const std::string long_key(80, 'k');
    const struct {
        std::string key;
        std::string written;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"say \"hi\"\n", "\"say \\\"hi\\\"\\n\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {long_key, "\"" + long_key + "\""},
        {long_key + "\t", "\"" + long_key + "\\t\""},
    };
    // The 80-byte keys exceed the 64-byte buffer in `key` (80 + 4 > 64). The key with é is not
    // plain ASCII. Both go through `append_json_string` instead of the single append, and the
    // valid UTF-8 is kept as it is.
    for (const auto& c : cases) {
        JsonWriter writer;
        writer.begin_object().key(c.key).integer(1).end_object();
        auto text = std::move(writer).finish();
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, "{\n  " + c.written + ": 1\n}") << c.key;
    }
}

TEST(JsonWriterStrings, Escapes) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"/slash\x7f", "\"/slash\x7f\""},
        {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
        {"bad\xff", "\"bad\xef\xbf\xbd\""},
        {"\xc3\xff\xe2\x9c", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        // Texts are tested in blocks of sixteen bytes, the last one overlapping
        // the one before, a short text padded: a special byte at either end of
        // a block, and one in the last byte of a short or a longer text.
        {"abcdefg\"", "\"abcdefg\\\"\""},
        {"\x1f abcdefg hijklmn", "\"\\u001f abcdefg hijklmn\""},
        {"abcdefgh ~\x7f ijklmn\\", "\"abcdefgh ~\x7f ijklmn\\\\\""},
        {"abcdefgh\x80", "\"abcdefgh\xef\xbf\xbd\""},
        {"0123456789abcdef0123\"567", "\"0123456789abcdef0123\\\"567\""},
        {"abcdefghij\xc3\xa9klmnop", "\"abcdefghij\xc3\xa9klmnop\""},
        {"\"123456789abcde\\", "\"\\\"123456789abcde\\\\\""},
        {"abcdefghijklmn\x01", "\"abcdefghijklmn\\u0001\""},
        {"0123456789abcdef\"", "\"0123456789abcdef\\\"\""},
    };
    for (const auto& c : cases) {
        std::string out;
        // "bad\xff" traced: the bound counts 2 quotes + 3 + 3 for the high byte = 8. The output is
        // 2 quotes + "bad" + a 3-byte U+FFFD = 8, so the bound is met exactly.
        append_json_string(out, c.input);
        EXPECT_EQ(out, c.expected) << c.input;
        // Buffers are reserved from the bound; it never falls short.
        EXPECT_GE(json_string_size_bound(c.input), out.size()) << c.input;
    }
}

TEST(JsonWriterNumbers, DoublesUseShortestDigitsAndFixedLayout) {
    struct Case {
        double value;
        std::string expected;
    };
    // 100.0/3.0 and 1.0/3.0*100.0 differ in their last bit, so their shortest digits differ.
    // 0.000012 has exponent -5 and integral_digits -4, giving "0." + four zeros + "12". 1e15 pads
    // fifteen zeros after its single digit, then ".0". 1e16 has exponent 16, outside [-5, 16), so
    // it takes the exponent form. The 9007199254740993.0 literal already rounds to 2^53.
    const Case cases[] = {
        {50.0, "50.0"},
        {100.0 / 3.0, "33.333333333333336"},
        {1.0 / 3.0 * 100.0, "33.33333333333333"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e16, "1e16"},
        {-1.25e20, "-1.25e20"},
        {123456789012345680.0, "1.2345678901234568e17"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(JsonValue(c.value)), c.expected) << c.expected;
    }
}

TEST(JsonWriterNumbers, IntegersAtTheirLimits) {
    EXPECT_EQ(written(JsonValue(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(written(JsonValue(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
    // A `uint32_t` takes the unsigned constructor and is widened to `uint64_t`, so its maximum
    // stays positive.
    EXPECT_EQ(written(JsonValue(uint32_t{4294967295u})), "4294967295");
}

// Each non-finite value is written as null so the stream stays well-formed. `finish` then returns
// the remembered error, whose message is never empty.
TEST(JsonWriterNumbers, NonFiniteIsAnError) {
    for (double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        JsonValue document = JsonValue::object();
        document.set("ratio", value);
        auto text = write_json(document);
        ASSERT_FALSE(text.ok());
        EXPECT_FALSE(text.error().message().empty());
    }
}

// Byte order puts "B" (0x42) before "a" and "b", and sorts "configuration", "list", "settings".
// The object inside the array is sorted too, since `with_sorted_keys` recurses into array
// elements.
TEST(JsonWriterSorting, KeysSortedByteWiseAtEveryDepth) {
    JsonValue nested = JsonValue::object();
    nested.set("b", 1).set("B", 2).set("a", 3);
    JsonValue document = JsonValue::object();
    document.set("settings", std::move(nested))
        .set("list", JsonArray{JsonValue::object().set("z", 1).set("y", 2)})
        .set("configuration", "x");
    EXPECT_EQ(written(with_sorted_keys(std::move(document))),
              "{\n"
              "  \"configuration\": \"x\",\n"
              "  \"list\": [\n"
              "    {\n"
              "      \"y\": 2,\n"
              "      \"z\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"settings\": {\n"
              "    \"B\": 2,\n"
              "    \"a\": 3,\n"
              "    \"b\": 1\n"
              "  }\n"
              "}");
}

}  // namespace
}  // namespace dovo
