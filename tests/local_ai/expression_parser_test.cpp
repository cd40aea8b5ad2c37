/*
 * Feeds tables of expression texts to the parser and compares what it prints, with results and
 * errors both turned into text so that one comparison covers either outcome. The cases fix how
 * whole numbers and doubles differ, where an error is placed, and what happens at the limits of
 * size and nesting. The last test checks ecmaNumberText by itself on doubles, including the points
 * where it changes to exponents.
 */
#include <gtest/gtest.h>

#include <QString>

#include <limits>

#include "app/features/edge_ai/domain/expression_parser.h"
#include "app/shared/utils/number_text.h"

namespace casoru {
namespace {

// Only ExpressionFormatError is turned into text, so 1/0 gives "FormatException: Division by
// zero". Another exception passes through and fails the test.
QString evaluated(const QString& text)
{
    try {
        return evaluateExpression(text).text();
    } catch (const ExpressionFormatError& e) {
        return e.text();
    }
}

TEST(ExpressionParser, ComputesWithPrecedenceSignsAndKinds)
{
    struct Case {
        const char* expression;
        const char* want;
    };
    for (const Case& c : {
             // Whole results print without a point and doubles with one, and division always gives
             // a double, hence 4.0 for 8 / 2. A remainder is never negative, whatever the signs:
             // -7 % 3 and -7 % -3 are both 2. A whole number too large for 64 bits is read as a
             // double.
             Case{"(12 * 7) + 3", "87"},
             {"2 + 3 * 4", "14"},
             {"10 - 4 - 3", "3"},
             {"2 * -3", "-6"},
             {"--5", "5"},
             {"+4", "4"},
             {"7 / 2", "3.5"},
             {"8 / 2", "4.0"},
             {"-7 % 3", "2"},
             {"7 % -3", "1"},
             {"-7 % -3", "2"},
             {"7.5 % 2", "1.5"},
             {"-7.5 % 2", "0.5"},
             {"0.1 + 0.2", "0.30000000000000004"},
             {"1.", "1.0"},
             {".5", "0.5"},
             {"2 * 1.5", "3.0"},
             {" \t( 1 +\r\n2 ) \n", "3"},
             {"99999999999999999999", "100000000000000000000.0"},
             {"1.5 % 0", "NaN"},
         }) {
        EXPECT_EQ(evaluated(QString::fromUtf8(c.expression)), QString::fromUtf8(c.want)) << c.expression;
    }
}

TEST(ExpressionParser, FailuresCarryTheirPlace)
{
    struct Case {
        const char* expression;
        const char* want;
    };
    for (const Case& c : {
             // Division by zero is judged by the value of the divisor, so 2-2 and -0.0 count as
             // well. Positions start at 0 and point at the character that could not be used: in "2
             // ** 3" the first star is taken as the operator and the second, at 3, is refused.
             Case{"1/0", "FormatException: Division by zero"},
             {"1/0.0", "FormatException: Division by zero"},
             {"1/-0.0", "FormatException: Division by zero"},
             {"1/(2-2)", "FormatException: Division by zero"},
             {"2 ** 3", "FormatException: Expected number at position 3"},
             {"abc", "FormatException: Expected number at position 0"},
             {"1 2", "FormatException: Unexpected trailing input at position 2"},
             {"1.5.2", "FormatException: Unexpected trailing input at position 3"},
             {"1 2 3", "FormatException: Unexpected trailing input at position 2"},
             {"(1 + 2", "FormatException: Expected \")\""},
             {"(1 + 2 3", "FormatException: Expected \")\""},
             {"3 +", "FormatException: Unexpected end of expression"},
             {"", "FormatException: Unexpected end of expression"},
             {"   ", "FormatException: Unexpected end of expression"},
             {".", "FormatException: ."},
             {"1 % 0", "FormatException: Division by zero"},
             {"1 % (3 - 3)", "FormatException: Division by zero"},
         }) {
        EXPECT_EQ(evaluated(QString::fromUtf8(c.expression)), QString::fromUtf8(c.want)) << c.expression;
    }
}

// Positions count UTF-16 units, so a character outside the basic plane
// takes two.
TEST(ExpressionParser, PositionsCountUtf16Units)
{
    // Four units come before the character, so the error names 4, the place where it starts.
    EXPECT_EQ(evaluated(QString::fromUtf8("1 + \xF0\x9F\x98\x80")), "FormatException: Expected number at position 4");
    EXPECT_EQ(evaluated(QString::fromUtf8("\xF0\x9F\x98\x80")), "FormatException: Expected number at position 0");
    EXPECT_EQ(evaluated(QString::fromUtf8("(\xC3\xA9) 1")), "FormatException: Expected number at position 1");
    EXPECT_EQ(evaluated(QString::fromUtf8("1\xF0\x9F\x98\x80 2")),
              "FormatException: Unexpected trailing input at position 1");
}

// A model can send anything: each of these ends cleanly under the
// sanitizers, wrapping where whole numbers overflow.
TEST(ExpressionParser, HostileInputEndsCleanly)
{
    EXPECT_EQ(evaluated("9223372036854775807 + 1"), "-9223372036854775808");
    // The smallest whole number has to be reached by subtraction, since 9223372036854775808 is
    // itself read as a double, as a case below shows. Taking 1 from it wraps round to the largest.
    EXPECT_EQ(evaluated("(0-9223372036854775807-1) - 1"), "9223372036854775807");
    // The plain C++ remainder of these two values overflows, so this pair needs an answer of its
    // own.
    EXPECT_EQ(evaluated("(0-9223372036854775807-1) % -1"), "0");
    EXPECT_EQ(evaluated("(0-9223372036854775807-1) % (0-9223372036854775807-1)"), "0");
    EXPECT_EQ(evaluated("-(0-9223372036854775807-1)"), "-9223372036854775808");
    // The product is 2 to the power 64, whose low 64 bits are all 0.
    EXPECT_EQ(evaluated("4294967296 * 4294967296"), "0");
    EXPECT_EQ(evaluated("9223372036854775808"), "9223372036854776000.0");

    // Brackets and signs both count towards the depth, and the limit turns such input into an
    // error before it can use up the stack.
    EXPECT_EQ(evaluated(QString(100'000, u'(')), "FormatException: Expression nested too deeply");
    EXPECT_EQ(evaluated(QString(100'000, u'-') + u'1'), "FormatException: Expression nested too deeply");
    // Fixes the exact limit: kExpressionMaxDepth brackets still evaluate, and one more pair fails.
    const QString deepest = QString(kExpressionMaxDepth, u'(') + u'1' + QString(kExpressionMaxDepth, u')');
    EXPECT_EQ(evaluated(deepest), "1");
    EXPECT_EQ(evaluated(u'(' + deepest + u')'), "FormatException: Expression nested too deeply");

    EXPECT_EQ(evaluated(QString(1'000'000, u'9')), "Infinity");
    EXPECT_EQ(evaluated("0." + QString(1'000'000, u'0') + u'1'), "0.0");
    // Both numbers are beyond the range of a double and become Infinity, and Infinity minus
    // Infinity is NaN.
    EXPECT_EQ(evaluated(u'1' + QString(400, u'0') + " - 1" + QString(400, u'0')), "NaN");

    // The parser keeps nothing from a failed evaluation.
    ExpressionParser parser(QStringLiteral("1 +"));
    // The same parser is asked twice, and the second call must fail like the first.
    EXPECT_THROW(parser.evaluate(), ExpressionFormatError);
    EXPECT_THROW(parser.evaluate(), ExpressionFormatError);
}

TEST(NumberText, WritesShortestRoundTripWithScriptExponents)
{
    struct Case {
        double value;
        const char* want;
    };
    for (const Case& c : {
             // Exponents begin at 1e21 and at 1e-7; 1e-6 and 123456789012345680000 are still
             // written out. Whole values written out get ".0", those with an exponent do not, and
             // negative zero keeps its sign.
             Case{1e21, "1e+21"},
             {1e-7, "1e-7"},
             {1.5e-7, "1.5e-7"},
             {-2.5e300, "-2.5e+300"},
             {123456789012345680000.0, "123456789012345680000.0"},
             {1e-6, "0.000001"},
             {0.000123, "0.000123"},
             {-0.0, "-0.0"},
             {0.0, "0.0"},
             {4.0, "4.0"},
             {-0.12, "-0.12"},
             {35.0, "35.0"},
             {5e-324, "5e-324"},
             {std::numeric_limits<double>::infinity(), "Infinity"},
             {-std::numeric_limits<double>::infinity(), "-Infinity"},
             {std::numeric_limits<double>::quiet_NaN(), "NaN"},
         }) {
        EXPECT_EQ(ecmaNumberText(c.value), QString::fromUtf8(c.want)) << c.want;
    }
}

}  // namespace
}  // namespace casoru
