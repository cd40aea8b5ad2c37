#pragma once
// One reading of a detector (temperature, gas, humidity, a yes/no state) and
// the rule that turns a raw reading into its display text.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

struct DetectorMetric {
    // Tried in order: usually the camelCase and the PascalCase spelling.
    QStringList keys;
    QString label;
    // Appended as it stands, leading space included (" °C", " ppm", "").
    QString unit;
    int decimals = 0;
    bool isBool = false;

    // The value of the first key the reading holds with a value (not null).
    std::optional<QVariant> raw(const QVariantMap& reading) const;
    // The display text, or none when the reading holds none of the keys.
    // Never fails: a value that is not a number is shown as its text,
    // without the unit.
    std::optional<QString> format(const QVariantMap& reading) const;
    // The same on a log entry as the backend sent it: a JSON number is a
    // number, a JSON text is parsed; the boolean true or the text "true" in
    // any letter case is "Yes".
    std::optional<QString> format(const nlohmann::ordered_json& entry) const;
};

// QML face: DetectorMetrics.format(metric, reading) with metric as
// {keys, label, unit, decimals, isBool}; an empty text when there is nothing.
class DetectorMetricsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DetectorMetrics)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString format(const QVariantMap& metric, const QVariantMap& reading) const;
};

}  // namespace casoru
