/*
 * Exports this object's slots on its own named bus connection and appends what arrives to public
 * vectors that a test reads. serveOn() has to succeed before calls can arrive, and the destructor
 * drops the connection by the name stored there.
 */
#include "tests/support/fake_notification_server.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace casoru::testing {

FakeNotificationServer::~FakeNotificationServer()
{
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

bool FakeNotificationServer::serveOn(const QString& busAddress)
{
    // The random suffix keeps two servers in one process from sharing a Qt connection. The name is
    // stored before connecting, so the destructor also cleans up after a failed attempt.
    connectionName_ = QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName_);
    if (!bus.isConnected())
        return false;
    // The object goes up before the name is taken, so a client that sees the name finds the object
    // already there.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots))
        return false;
    return bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints,
                                    int timeout)
{
    // A replacement keeps its id and uses up no new one: a first notice gets 1, a replacement of 1
    // returns 1, and the next new notice gets 2.
    const uint id = replacesId != 0 ? replacesId : nextId_++;
    notices.push_back({appName, replacesId, summary, body, actions, hints, timeout, id});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    closed.push_back(id);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("body"), QStringLiteral("actions")};
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("casoru-tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

}  // namespace casoru::testing
