/*
 * Writes a JSON number by its stored type: integers as plain digits, real numbers in fixed or
 * exponent notation depending on their size.
 */
#include "app/features/devices/domain/json_number_text.h"

#include <QLocale>

#include <cmath>

namespace casoru {

QString jsonNumberText(const nlohmann::ordered_json& value)
{
    // Asked first because is_number_integer also holds for unsigned values, and those above the
    // qint64 range would not survive that branch.
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (!value.is_number_float())
        return {};
    const double d = value.get<double>();
    if (!std::isfinite(d))
        return {};
    const double magnitude = std::fabs(d);
    // Zero lies below 1e-6 but belongs to the fixed form: 0.0 gives "0.0".
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        QString text = QString::number(d, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        return text;
    }
    // "1e+21", "1.5e-7": the exponent without leading zeros.
    QString text = QString::number(d, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    const QChar sign = exponent.front();
    exponent = exponent.mid(1);
    // The last digit always stays: "1e-07" is cut into "1", "-" and "07" and comes back as "1e-7".
    while (exponent.size() > 1 && exponent.front() == QLatin1Char('0'))
        exponent.remove(0, 1);
    return mantissa + QLatin1Char('e') + sign + exponent;
}

}  // namespace casoru
