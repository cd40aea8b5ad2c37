#pragma once
// The logic of IRLogsScreen.qml ("IR Devices Log"): the infrared key sends
// ("IR_SEND" events) of the hub log over a range typed as local time, of one
// device ("irId") or of all, newest first.
//
// The range fields open on the last seven days ("2025-03-07T09:05"). A text
// that does not read as a date and time falls back (From: seven days before
// the load, To: the load's moment) without changing the field. The whole
// hub log of the range is asked for; sends and the device are picked here.
// Payloads are shown as plain text.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

class QDateTime;

namespace casoru {

class LogRowsModel;

class IRLogsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString fromText READ fromText WRITE setFromText NOTIFY rangeChanged)
    Q_PROPERTY(QString toText READ toText WRITE setToText NOTIFY rangeChanged)
    // [{summary, dateTime}] as roles
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    explicit IRLogsScreenState(QObject* parent = nullptr);
    ~IRLogsScreenState() override;

    // "yyyy-MM-ddTHH:mm" of a time in local time.
    static QString toLocal(const QDateTime& time);
    // A range field's text read as a date and time (its first space as "T");
    // none when it does not read.
    static std::optional<QDateTime> readRangeText(const QString& text);
    // What a hub-log record shows: none when it is not an infrared send or,
    // with a device id, not one of that device. A device that names holds
    // (device id -> the user's own name for it) is shown by that name
    // instead of its brand and type.
    static std::optional<Json> rowOf(const Json& record, const std::optional<QString>& irId,
                                     const QHash<QString, QString>& names = {});

    bool loading() const { return loading_; }
    QString errorText() const { return errorText_; }
    QString fromText() const { return fromText_; }
    void setFromText(const QString& text);
    QString toText() const { return toText_; }
    void setToText(const QString& text);
    std::optional<QString> irId() const { return irId_; }
    LogRowsModel* rows() const { return rows_; }
    QObject* rowsObject() const;

    // Reads "irId" (once), then loads.
    Q_INVOKABLE void open(const QVariant& arguments);
    QCoro::Task<> openNow(const QVariant& arguments);
    // "Refresh"; nothing while a load runs.
    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();

signals:
    void changed();
    void rangeChanged();

private:
    static QCoro::Task<> doLoad(QPointer<IRLogsScreenState> self);

    bool opened_ = false;
    bool loading_ = false;
    QString errorText_;
    QString fromText_;
    QString toText_;
    std::optional<QString> irId_;
    LogRowsModel* rows_;
};

}  // namespace casoru
