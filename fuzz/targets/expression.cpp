// The agent's calculator over any text a model might send: it answers a
// value or a FormatException text, nothing else escapes, and a value's text
// reads back as the same value.
#include <cmath>
#include <cstdlib>

#include "app/features/edge_ai/domain/expression_parser.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(expression)
{
    casoru::fuzz::Input in(data, size);
    const QString text = in.restText();
    try {
        const casoru::ExpressionValue value = casoru::evaluateExpression(text);
        const QString written = value.text();
        CASORU_FUZZ_CHECK(!written.isEmpty());
        if (value.whole) {
            bool ok = false;
            CASORU_FUZZ_CHECK(written.toLongLong(&ok) == value.integer && ok);
        } else if (std::isfinite(value.decimal)) {
            const std::string digits = written.toStdString();
            CASORU_FUZZ_CHECK(std::strtod(digits.c_str(), nullptr) == value.decimal);
        }
    } catch (const casoru::ExpressionFormatError& e) {
        CASORU_FUZZ_CHECK(e.text().startsWith(QLatin1String("FormatException: ")));
        CASORU_FUZZ_CHECK(!e.message().isEmpty());
    }
    return 0;
}
