#pragma once
// What the REST client, the saved accounts and the session code need from
// the session storage, the response cache, the push registration, notices,
// error reports, telemetry and the diagnostic log, in one place.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"

namespace casoru::api_deps {

using Session = SessionRecord;

QCoro::Task<Session> readSession();
QCoro::Task<> clearSession();
quint64 sessionEpoch();
void bumpSessionEpoch();
QCoro::Task<std::optional<QString>> getUserId();
QCoro::Task<> saveSession(const Session& session);
QCoro::Task<bool> saveSessionIfEpoch(quint64 epoch, const Session& session);
QCoro::Task<bool> canStoreSession();
QCoro::Task<bool> isSessionUnrecoverable();

// The refresh lock: empty when the caller now holds it, otherwise a wait for
// the holder to release it (at most timeoutMs on the clock; never fails).
std::optional<std::function<QCoro::Task<>(qint64 timeoutMs)>> beginRefreshLock();
void endRefreshLock();

QCoro::Task<std::optional<Json>> cacheRead(QString key);
QCoro::Task<> cacheWrite(QString key, Json value);

void showNotice(const QString& text);
void reportError(const QString& errorText, std::exception_ptr error, const QString& tag,
                 const std::map<QString, QString>& extras);
void logAnomaly(const QString& level, const QString& message, const QString& tag,
                const std::map<QString, QString>& extras);

QString runId();
void telemetry(const QString& event, const std::map<QString, QString>& fields);

void deregisterPushForForcedLogout(const QString& userId);

// Tests watch notices, reports, anomalies and telemetry events here, in the
// order they happen: channel ("notice", "report", "anomaly", "telemetry"),
// the text (notice text, report text, anomaly message, event name), the tag
// and the extras.
struct Tapped {
    QString channel;
    QString text;
    QString tag;
    std::map<QString, QString> extras;
};
void setTapForTests(std::function<void(const Tapped&)> tap);

}  // namespace casoru::api_deps
