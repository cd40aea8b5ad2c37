#pragma once
// The logic of VoiceHubLogsScreen.qml ("Voice Hub Logs"): the spoken
// interactions the user's voice hubs logged over a range, of all active
// hubs or one: what was heard, the reply, the language, how long it took
// and whether it ended in an error; "Errors only" narrows the list without
// a request.
//
// Opening (open(arguments), once): "deviceId" preselects an active hub;
// the hubs load, then the logs. A failed request shows no message and goes
// to the error guard, the chooser and list keeping what they had.
//
// A load asked for while one runs (a hub chosen, a preset, "Apply", a pull)
// is not lost: when the running load ends, one more runs with the latest
// choices, so the list never stays with another hub's interactions.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

class LogRowsModel;
class LogTimeRange;

class VoiceHubLogsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loadingDevices READ loadingDevices NOTIFY changed)
    Q_PROPERTY(bool loadingLogs READ loadingLogs NOTIFY changed)
    // [{id, name}] with "All" first.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QVariantMap selectedDevice READ selectedDevice NOTIFY changed)
    Q_PROPERTY(bool errorsOnly READ errorsOnly WRITE setErrorsOnly NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QObject* range READ rangeObject CONSTANT)
    // transcript (or "(no speech recognized)"), reply, time, language,
    // duration ("1.5 s") and errored, as roles
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    struct Hub {
        QString id;
        QString name;
        bool active = true;
    };

    explicit VoiceHubLogsScreenState(QObject* parent = nullptr);
    ~VoiceHubLogsScreenState() override;

    // A chooser entry from a hub row: id "id" else "Id"; name "voiceHubName"
    // else "VoiceHubName", the id when empty; active only for the JSON true
    // or when absent.
    static Hub hubOf(const Json& row);
    // A log object as the list keeps it: "transcript", "reply", "language"
    // (texts), "durationMs" (whole milliseconds or null), "errored" (bool)
    // and "timeMs" (milliseconds since the epoch or null).
    static Json entryOf(const Json& log);
    // "1.5 s" of a duration in milliseconds.
    static QString durationText(qint64 ms);

    bool loadingDevices() const { return loadingDevices_; }
    bool loadingLogs() const { return loadingLogs_; }
    QVariantList devices() const;
    const QList<Hub>& hubList() const { return hubs_; }
    QString selectedId() const { return selectedId_; }
    QVariantMap selectedDevice() const;
    bool errorsOnly() const { return errorsOnly_; }
    void setErrorsOnly(bool on);
    QString emptyText() const;
    LogTimeRange* range() const { return range_; }
    LogRowsModel* rows() const { return rows_; }
    QObject* rangeObject() const;
    QObject* rowsObject() const;

    Q_INVOKABLE void open(const QVariant& arguments);
    QCoro::Task<> openNow(QVariant arguments);
    Q_INVOKABLE void selectDevice(const QString& id);
    Q_INVOKABLE void reload();
    QCoro::Task<> reloadNow();

signals:
    void changed();

private:
    static QCoro::Task<> doOpen(QPointer<VoiceHubLogsScreenState> self, QVariant arguments);
    static QCoro::Task<> runLoads(QPointer<VoiceHubLogsScreenState> self);

    bool opened_ = false;
    bool loadingDevices_ = true;
    bool loadingLogs_ = false;
    bool reloadPending_ = false;
    bool errorsOnly_ = false;
    QList<Hub> hubs_;
    QString selectedId_ = QStringLiteral("all");
    LogTimeRange* range_;
    LogRowsModel* rows_;
};

}  // namespace casoru
