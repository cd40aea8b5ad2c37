#pragma once
// The time window of a log or report screen: two local date-times, the
// presets, the two day pickers and the query that sends the window.
//
// A screen owns one and connects `applied` to its load: choosing a preset
// and pressing the apply control both emit it; picking a day only moves
// that end. Nothing keeps `from` before `to`; both are sent as they are.
//
//   auto* range = new LogTimeRange(LogRangeSettings::coverLogs(), this);
//   connect(range, &LogTimeRange::applied, this, &CoverLogsScreenState::reload);
//   o.query = range->query();   // {"from", "2024-03-04T08:04:09.000Z"}, {"to", ...}
//
// What differs between screens is their LogRangeSettings.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/shared/services/api_client.h"

namespace casoru {

struct LogRangeSettings {
    enum class PresetControl { dropdown, chips };
    enum class ToPick { keepTime, endOfDay };

    PresetControl presetControl = PresetControl::dropdown;
    QString fromPrefix;  // "From: " or "From "
    QString toPrefix;
    ToPick toPick = ToPick::keepTime;
    QString applyLabel;

    static LogRangeSettings coverLogs();
    static LogRangeSettings detectorLogs();
    static LogRangeSettings temperatureLogs();
    static LogRangeSettings voiceHubLogs();
    static LogRangeSettings reports();
};

class LogTimeRange : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a screen state owns its range")
    Q_PROPERTY(QDateTime from READ from NOTIFY changed)
    Q_PROPERTY(QDateTime to READ to NOTIFY changed)
    Q_PROPERTY(QString fromText READ fromText NOTIFY changed)
    Q_PROPERTY(QString toText READ toText NOTIFY changed)
    // The days of each end as "yyyy-MM-dd", for the pickers.
    Q_PROPERTY(QString fromDay READ fromDay NOTIFY changed)
    Q_PROPERTY(QString toDay READ toDay NOTIFY changed)
    Q_PROPERTY(QString applyLabel READ applyLabel CONSTANT)
    Q_PROPERTY(bool presetChips READ presetChips CONSTANT)
    // [{value, label, days}] in order; the chips' labels on the reports.
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    // What the preset dropdown shows, whatever was chosen.
    Q_PROPERTY(QString presetShown READ presetShown CONSTANT)
    // The chip shown selected (reports); "" for none.
    Q_PROPERTY(QString selectedChip READ selectedChip NOTIFY changed)
public:
    static constexpr qint64 kDaySecs = 86'400;
    static constexpr int kPresetLimitDays = 90;
    static constexpr int kPickerDays = 365;

    explicit LogTimeRange(LogRangeSettings settings, QObject* parent = nullptr);

    QDateTime from() const { return from_; }
    QDateTime to() const { return to_; }
    QString fromText() const;
    QString toText() const;
    QString fromDay() const;
    QString toDay() const;
    QString applyLabel() const { return settings_.applyLabel; }
    bool presetChips() const { return settings_.presetControl == LogRangeSettings::PresetControl::chips; }
    QVariantList presets() const;
    QString presetShown() const { return QStringLiteral("Last day"); }
    QString selectedChip() const;
    const LogRangeSettings& settings() const { return settings_; }

    // The first and last day the pickers offer (local days, by the clock).
    Q_INVOKABLE QString firstPickDay() const;
    Q_INVOKABLE QString lastPickDay() const;

    // From = now − days × 24 h, never before now − 90 days; to = now; then applied.
    Q_INVOKABLE void preset(int days);
    // The picked day ("yyyy-MM-dd") at the previous end's hour and minute
    // (to: 23:59:59 where the screen asks for it). An unreadable day changes nothing.
    Q_INVOKABLE void pickFrom(const QString& day);
    Q_INVOKABLE void pickTo(const QString& day);
    Q_INVOKABLE void apply();

    void setRange(const QDateTime& from, const QDateTime& to);

    // {"from", …}, {"to", …} in UTC.
    ApiQuery query() const;

signals:
    void changed();
    void applied();

private:
    LogRangeSettings settings_;
    QDateTime from_;
    QDateTime to_;
};

}  // namespace casoru
