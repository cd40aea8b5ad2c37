#pragma once
// The logic of HubLogsScreen.qml: the events and readings the user's hubs
// logged, newest first, optionally for one device id typed into the filter.
// No time range and no chooser; "Load" (disabled while loading) loads again.
//
// A failed load shows "Failed to load logs" and keeps the entries listed
// before; an answer whose list holds anything but objects is a failure.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

class LogRowsModel;

class HubLogsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    explicit HubLogsScreenState(QObject* parent = nullptr);
    ~HubLogsScreenState() override;

    bool loading() const { return loading_; }
    QString errorText() const { return errorText_; }
    QString filter() const { return filter_; }
    void setFilter(const QString& text);
    LogRowsModel* rows() const { return rows_; }
    QObject* rowsObject() const;

    // The view runs it once when it is created, and again from "Load".
    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();

    // An answer element as the list keeps it: exactly hubId, temperatureC,
    // humidityPercent, createdDate and event.
    static Json normalise(const Json& element);
    // "21.3 °C  46%": either half empty when its value is none or no number.
    static QString readingLine(const Json& entry);
    // The entry's time in local time with milliseconds, or its text
    // unchanged when that does not parse.
    static QString timeText(const Json& entry);
    // Newest first; entries without a readable time after all the others.
    static void sortNewestFirst(QList<Json>& entries);

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<HubLogsScreenState> self);

    bool loading_ = true;
    bool running_ = false;
    QString errorText_;
    QString filter_;
    LogRowsModel* rows_;
};

}  // namespace casoru
