#include "app/core/json_depth.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/deep_json.h"

using namespace casoru;
using casoru::testing::kDepthCases;
using casoru::testing::nestedArrays;

TEST(JsonDepthTest, NestingIsCountedOutsideStringsOnly)
{
    struct Case {
        std::string text;
        int limit;
        bool within;
    };
    const Case cases[] = {
        {"", 1, true},
        {"17", 0, true},
        {"[]", 1, true},
        {"[[]]", 1, false},
        {R"({"a":{"b":[1]}})", 3, true},
        {R"({"a":{"b":[1]}})", 2, false},
        // Brackets and escaped quotes inside strings are text.
        {R"(["[[[[{{{{"])", 1, true},
        {R"(["a\"[[[", 1])", 1, true},
        {R"(["a\\", [[1]]])", 2, false},
        // Closers without openers cannot pay for openers that follow.
        {"]]]]][[[", 2, false},
        // An unterminated string swallows the rest, which the parser refuses.
        {R"(["[[[[)", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonDepthWithin(c.text, c.limit), c.within) << c.text << " limit " << c.limit;
}

TEST(JsonDepthTest, BoundedParseRefusesDeepDocumentsAndTellsWhy)
{
    for (const auto& c : kDepthCases) {
        const std::string text = nestedArrays(c.depth);
        QString error;
        bool tooDeep = true;
        const nlohmann::ordered_json value = parseJsonBounded(text, &error, &tooDeep);
        EXPECT_EQ(!value.is_discarded(), c.accepted) << c.depth;
        EXPECT_EQ(tooDeep, !c.accepted) << c.depth;
        if (c.accepted) {
            EXPECT_TRUE(error.isEmpty()) << c.depth;
        } else {
            EXPECT_EQ(error, "The JSON nests deeper than 64 levels and was refused.");
        }
    }
    QString error;
    bool tooDeep = true;
    EXPECT_TRUE(parseJsonBounded(std::string("[1,"), &error, &tooDeep).is_discarded());
    EXPECT_FALSE(tooDeep);
    EXPECT_EQ(error, "The text is not valid JSON.");
    EXPECT_EQ(parseJsonBounded(QByteArray(R"({"a":[1,{"b":2}]})")),
              nlohmann::ordered_json::parse(R"({"a":[1,{"b":2}]})"));
}
