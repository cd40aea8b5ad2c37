#pragma once
// The calculator the agent offers a language model: the four basic
// operations, a Euclidean remainder, unary signs, parentheses and decimal
// numbers, computed while the text is read. The text comes from a model, so
// anything it sends ends in a value or an ExpressionFormatError, never in a
// crash: overflow wraps, a whole remainder by zero fails like a division by
// zero, and nesting is capped before it can exhaust the stack.
//
//   ExpressionValue v = evaluateExpression("(12 * 7) + 3");   // v.text() == "87"
//   try { evaluateExpression("1/0"); }
//   catch (const ExpressionFormatError& e) { e.text(); }      // "FormatException: Division by zero"

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace casoru {

// Deeper nesting of parentheses and signs than any real sum needs; past it
// the reader fails instead of recursing further.
inline constexpr int kExpressionMaxDepth = 256;

// A number as the calculator keeps it: 64-bit whole numbers stay whole
// until a decimal or a division meets them.
struct ExpressionValue {
    bool whole = true;
    std::int64_t integer = 0;
    double decimal = 0.0;

    static ExpressionValue ofWhole(std::int64_t v) { return {true, v, 0.0}; }
    static ExpressionValue ofDecimal(double v) { return {false, 0, v}; }

    double asDouble() const { return whole ? static_cast<double>(integer) : decimal; }
    bool isZero() const { return whole ? integer == 0 : decimal == 0.0; }
    // Whole numbers in plain digits, decimals as ecmaNumberText (number_text.h) writes them.
    QString text() const;
};

class ExpressionFormatError : public std::runtime_error {
public:
    explicit ExpressionFormatError(QString message);
    const QString& message() const { return message_; }
    // What the calculator shows: "FormatException: " and the message.
    QString text() const;

private:
    QString message_;
};

// Reads one evaluation of `text`; positions in messages count UTF-16 units.
class ExpressionParser {
public:
    explicit ExpressionParser(QString text) : text_(std::move(text)) {}

    // Throws ExpressionFormatError.
    ExpressionValue evaluate();

private:
    ExpressionValue expression();
    ExpressionValue term();
    ExpressionValue factor();
    ExpressionValue number();
    void skipWhiteSpace();
    bool atEnd() const { return pos_ >= text_.size(); }

    QString text_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

// Throws ExpressionFormatError.
ExpressionValue evaluateExpression(const QString& text);

}  // namespace casoru
