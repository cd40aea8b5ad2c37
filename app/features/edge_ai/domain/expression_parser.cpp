/*
 * The value is computed while the text is walked, with no tree in between. Control descends from
 * expression (plus and minus) through term (times, divide, remainder) to factor (signs and
 * parentheses), which ends in number or, inside a parenthesis, starts again at expression. All of
 * them share the cursor pos_, and a level that returns leaves it on the first character it could
 * not use, for its caller to judge. A failure at any depth leaves as a thrown
 * ExpressionFormatError, so no level has to pass error results upwards.
 */
#include "app/features/edge_ai/domain/expression_parser.h"

#include "app/shared/utils/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace casoru {

namespace {

// Signed overflow is undefined in C++; the calculator promises two's-
// complement wrapping, which unsigned arithmetic gives.
std::int64_t exprWrapAdd(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t exprWrapSub(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t exprWrapMul(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
// Negating the smallest 64-bit value gives that same value back, since its positive twin does not
// fit.
std::int64_t exprWrapNeg(std::int64_t a)
{
    return static_cast<std::int64_t>(std::uint64_t{0} - static_cast<std::uint64_t>(a));
}

bool exprIsWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Never negative; the remainder of -0.0 comes out as 0.0.
double exprEuclideanRemainder(double a, double b)
{
    // fmod takes the sign of a, so a negative result is shifted up by the size of b: -7.5 and 2.0
    // give -1.5, then 0.5; with -2.0 the subtraction also gives 0.5. A zero b makes fmod return
    // NaN, which fails both tests below and is returned as NaN.
    const double r = std::fmod(a, b);
    if (r == 0.0)
        return 0.0;
    if (r > 0.0)
        return r;
    return b < 0.0 ? r - b : r + b;
}

// The position is appended directly, so `what` has to end in a blank. Positions count from 0.
QString exprFailAt(const char* what, qsizetype pos)
{
    return QString::fromLatin1(what) + QString::number(pos);
}

}  // namespace

// The base class is initialized before the member, so the text is copied for what() before the
// move empties the parameter.
ExpressionFormatError::ExpressionFormatError(QString message)
    : std::runtime_error(message.toStdString()), message_(std::move(message))
{}

QString ExpressionFormatError::text() const
{
    return QStringLiteral("FormatException: ") + message_;
}

QString ExpressionValue::text() const
{
    return whole ? QString::number(integer) : ecmaNumberText(decimal);
}

ExpressionValue ExpressionParser::evaluate()
{
    // A throw skips the decrement in factor, so a parser used again after a failure would start
    // with the old depth without this reset.
    pos_ = 0;
    depth_ = 0;
    const ExpressionValue value = expression();
    skipWhiteSpace();
    // expression stops at the first character that is no operator. "2 3" yields 2 and stops at
    // position 2, which is reported here instead of being dropped.
    if (!atEnd())
        throw ExpressionFormatError(exprFailAt("Unexpected trailing input at position ", pos_));
    return value;
}

void ExpressionParser::skipWhiteSpace()
{
    while (!atEnd() && exprIsWhiteSpace(text_.at(pos_)))
        ++pos_;
}

ExpressionValue ExpressionParser::expression()
{
    // Folding each right operand into left makes the operators left-associative: 10 - 4 - 3 is 6 -
    // 3 = 3. Long sums loop here and add no recursion depth.
    ExpressionValue left = term();
    for (;;) {
        skipWhiteSpace();
        if (atEnd())
            return left;
        const QChar op = text_.at(pos_);
        if (op != u'+' && op != u'-')
            return left;
        ++pos_;
        // Reading a whole term first lets multiplication bind tighter: in 2 + 3 * 4 the right side
        // arrives as 12.
        const ExpressionValue right = term();
        if (left.whole && right.whole) {
            left = ExpressionValue::ofWhole(op == u'+' ? exprWrapAdd(left.integer, right.integer)
                                                       : exprWrapSub(left.integer, right.integer));
        } else {
            // One decimal side turns the result decimal, and it stays so for the rest of the
            // chain. Whole numbers beyond 2^53 may be rounded by this conversion.
            left = ExpressionValue::ofDecimal(op == u'+' ? left.asDouble() + right.asDouble()
                                                         : left.asDouble() - right.asDouble());
        }
    }
}

ExpressionValue ExpressionParser::term()
{
    ExpressionValue left = factor();
    for (;;) {
        skipWhiteSpace();
        if (atEnd())
            return left;
        const QChar op = text_.at(pos_);
        if (op != u'*' && op != u'/' && op != u'%')
            return left;
        ++pos_;
        const ExpressionValue right = factor();
        if (op == u'*') {
            left = left.whole && right.whole ? ExpressionValue::ofWhole(exprWrapMul(left.integer, right.integer))
                                             : ExpressionValue::ofDecimal(left.asDouble() * right.asDouble());
        } else if (op == u'/') {
            // Tested for both kinds of number, so 1/0 and 1/0.0 fail alike. The quotient is a
            // decimal even when it comes out even: 6/2 is held as 3.0, not as the whole 3.
            if (right.isZero())
                throw ExpressionFormatError(QStringLiteral("Division by zero"));
            left = ExpressionValue::ofDecimal(left.asDouble() / right.asDouble());
        } else if (left.whole && right.whole) {
            // A whole remainder by zero would trap the process, and
            // INT64_MIN % -1 overflows: both are handled before the operator.
            if (right.integer == 0)
                throw ExpressionFormatError(QStringLiteral("Division by zero"));
            // The remainder has the sign of the left side, so a negative one is moved up by the
            // size of the divisor: -7 % 3 gives -1, then 2, and -7 % -3 also gives 2. The shift
            // cannot overflow, because r is smaller in size than the divisor.
            std::int64_t r = right.integer == -1 ? 0 : left.integer % right.integer;
            if (r < 0)
                r = right.integer < 0 ? r - right.integer : r + right.integer;
            left = ExpressionValue::ofWhole(r);
        } else {
            left = ExpressionValue::ofDecimal(exprEuclideanRemainder(left.asDouble(), right.asDouble()));
        }
    }
}

ExpressionValue ExpressionParser::factor()
{
    skipWhiteSpace();
    if (atEnd())
        throw ExpressionFormatError(QStringLiteral("Unexpected end of expression"));
    const QChar c = text_.at(pos_);
    if (c != u'+' && c != u'-' && c != u'(')
        return number();
    // Signs count as well as parentheses, since both recurse: "--(1" is three levels deep. The
    // decrement at the end makes this the current depth, not a total, so "(1)+(2)" never goes
    // beyond 1.
    if (++depth_ > kExpressionMaxDepth)
        throw ExpressionFormatError(QStringLiteral("Expression nested too deeply"));
    ++pos_;
    ExpressionValue value;
    if (c == u'(') {
        value = expression();
        skipWhiteSpace();
        if (atEnd() || text_.at(pos_) != u')')
            throw ExpressionFormatError(QStringLiteral("Expected \")\""));
        ++pos_;
    } else {
        // A sign takes just the next factor, so -7 % 3 is (-7) % 3. Signs may follow each other:
        // --5 is 5.
        value = factor();
        if (c == u'-')
            value = value.whole ? ExpressionValue::ofWhole(exprWrapNeg(value.integer))
                                : ExpressionValue::ofDecimal(-value.decimal);
    }
    --depth_;
    return value;
}

ExpressionValue ExpressionParser::number()
{
    const qsizetype start = pos_;
    bool point = false;
    while (!atEnd()) {
        const QChar c = text_.at(pos_);
        if (c == u'.') {
            // A second point ends the number instead of failing here: "1.2.3" reads 1.2, and
            // evaluate then reports trailing input at position 3. An exponent letter ends it the
            // same way.
            if (point)
                break;
            point = true;
        } else if (c < u'0' || c > u'9') {
            break;
        }
        ++pos_;
    }
    if (pos_ == start)
        throw ExpressionFormatError(exprFailAt("Expected number at position ", start));

    // Only ASCII digits and one point were taken, so Latin-1 is exact.
    const std::string digits = text_.mid(start, pos_ - start).toStdString();
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (!point) {
        std::int64_t whole = 0;
        const auto [end, ec] = std::from_chars(first, last, whole);
        // Digits too large for 64 bits fall through and are read as a decimal. The sign is not
        // part of the digits, so -9223372036854775808 becomes a decimal too.
        if (ec == std::errc() && end == last)
            return ExpressionValue::ofWhole(whole);
    }
    if (digits == ".")
        throw ExpressionFormatError(QStringLiteral("."));
    // from_chars reads neither a leading nor a trailing point on its own.
    std::string decimalText = digits;
    // The padding turns ".5" into "0.5" and "5." into "5.0". A number written with a point is a
    // decimal even if its fraction is zero.
    if (decimalText.front() == '.')
        decimalText.insert(decimalText.begin(), '0');
    if (decimalText.back() == '.')
        decimalText.push_back('0');
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(decimalText.data(), decimalText.data() + decimalText.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Without an exponent a run of digits can only overflow when it has
        // a non-zero digit before the point; otherwise it underflowed.
        const std::string intPart = decimalText.substr(0, decimalText.find('.'));
        // A 1 with 400 zeros after it becomes infinity; "0." with 400 zeros and then a 1 becomes
        // 0.0, and dividing by that fails as a division by zero.
        value = intPart.find_first_not_of('0') != std::string::npos ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != decimalText.data() + decimalText.size()) {
        throw ExpressionFormatError(QString::fromStdString(digits));
    }
    return ExpressionValue::ofDecimal(value);
}

ExpressionValue evaluateExpression(const QString& text)
{
    ExpressionParser parser(text);
    return parser.evaluate();
}

}  // namespace casoru
