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

#include <QtQml/qqmlregistration.h>

#include "app/features/devices/presentation/device_logs_screen_state.h"

namespace casoru {

// The rows' roles: transcript (or "(no speech recognized)"), reply, time,
// language, duration ("1.5 s") and errored.
class VoiceHubLogsScreenState : public casoru::DeviceLogsScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool errorsOnly READ onlyFilter WRITE setOnlyFilter NOTIFY changed)
public:
    using Hub = Device;

    explicit VoiceHubLogsScreenState(QObject* parent = nullptr);

    QString title() const override { return QStringLiteral("Voice Hub Logs"); }
    QString onlyLabel() const override { return QStringLiteral("Errors only"); }
    bool errorsOnly() const { return onlyFilter(); }
    void setErrorsOnly(bool on) { setOnlyFilter(on); }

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

protected:
    void readKind(const QVariantMap&) override {}
    QString restName() const override { return QStringLiteral("VoiceHub"); }
    QString idParam() const override { return QStringLiteral("voiceHubId"); }
    QString nameKey() const override { return QStringLiteral("voiceHubName"); }
    QCoro::Task<QList<Json>> fetchDevices(QString userId) const override;
    bool passesOnly(const Json& entry) const override;
    QString onlyEmptyText() const override { return QStringLiteral("No errored interactions"); }
    QVariantMap rowOf(const Json& entry) const override;
    Device chooserEntryOf(const Json& record) const override { return hubOf(record); }
    // Every log read through entryOf, newest first by its time, those
    // without one last, in the answer's order.
    void arrange(QList<Json>& entries) const override;
    QString noLogsText() const override { return QStringLiteral("No conversations"); }
    QString workName() const override { return QStringLiteral("voiceHubLogs"); }
};

}  // namespace casoru
