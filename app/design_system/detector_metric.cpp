/*
 * Turns a detector value into display text along two parallel paths, one for QVariant maps and one
 * for JSON entries. Both take the first key that has a value, then answer Yes or No for a boolean
 * metric, or find a number and add the unit. Text that does not parse comes back unchanged. The
 * QML method builds a temporary metric from a map and uses the QVariant path.
 */
#include "app/design_system/detector_metric.h"

#include <QQmlEngine>

#include <cmath>

#include "app/shared/utils/number_format.h"

namespace casoru {
namespace {

// Bool and text types are not in the list, although QVariant could convert them: true would
// otherwise read as 1.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

// The text form a reading shows when it is not a number.
QString textOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isNumber(v))
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

}  // namespace

std::optional<QVariant> DetectorMetric::raw(const QVariantMap& reading) const
{
    for (const QString& key : keys) {
        const auto it = reading.constFind(key);
        // A null under an earlier key does not end the search: with the keys gas and Gas, a null
        // gas and a Gas of 12 give 12.
        if (it != reading.constEnd() && it->isValid() && !it->isNull())
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> DetectorMetric::format(const QVariantMap& reading) const
{
    const std::optional<QVariant> v = raw(reading);
    if (!v)
        return std::nullopt;
    if (isBool) {
        // Numbers are not truth values here: 1 has the text "1" and gives No. The text is not
        // trimmed either, so " true" is No as well.
        const bool yes = (v->typeId() == QMetaType::Bool && v->toBool()) ||
            (v->typeId() != QMetaType::Bool && textOf(*v).toLower() == QLatin1String("true"));
        return yes ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    double number = 0;
    if (isNumber(*v)) {
        number = v->toDouble();
    } else {
        bool ok = false;
        number = textOf(*v).trimmed().toDouble(&ok);
        // "nan" and "inf" parse, but are no reading.
        if (!ok || !std::isfinite(number))
            return textOf(*v);
    }
    return fixedHalfAway(number, std::max(0, decimals)) + unit;
}

std::optional<QString> DetectorMetric::format(const nlohmann::ordered_json& entry) const
{
    if (!entry.is_object())
        return std::nullopt;
    const nlohmann::ordered_json* v = nullptr;
    for (const QString& key : keys) {
        const auto it = entry.find(key.toStdString());
        if (it != entry.end() && !it->is_null()) {
            v = &*it;
            break;
        }
    }
    if (!v)
        return std::nullopt;
    // dump() would put quotes around a string, and then "21.5" would not parse, so strings are
    // taken directly. Objects and arrays become their JSON text, which fails the parse below and
    // is shown as it is.
    const QString text =
        v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString::fromStdString(v->dump());
    if (isBool) {
        const bool yes = v->is_boolean() ? v->get<bool>() : text.toLower() == QLatin1String("true");
        return yes ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    double number = 0;
    if (v->is_number()) {
        number = v->get<double>();
    } else {
        bool ok = false;
        number = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return text;
    }
    return fixedHalfAway(number, std::max(0, decimals)) + unit;
}

QString DetectorMetricsQml::format(const QVariantMap& metric, const QVariantMap& reading) const
{
    DetectorMetric m;
    m.keys = metric.value(QStringLiteral("keys")).toStringList();
    m.label = metric.value(QStringLiteral("label")).toString();
    m.unit = metric.value(QStringLiteral("unit")).toString();
    m.decimals = metric.value(QStringLiteral("decimals")).toInt();
    m.isBool = metric.value(QStringLiteral("isBool")).toBool();
    // Missing map entries have become an empty list, empty text, 0 or false. Without keys nothing
    // is found, and value_or() turns that into an empty string.
    return m.format(reading).value_or(QString());
}

}  // namespace casoru
