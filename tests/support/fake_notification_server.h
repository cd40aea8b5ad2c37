#pragma once
// A small notification service on a private session bus
// (tests/support/private_session_bus.h) that speaks
// org.freedesktop.Notifications and keeps what it was asked, for tests of
// desktop notices. The service and the code under test use two connections
// to the same bus, as two programs would.
//
//   PrivateSessionBus bus;
//   ASSERT_TRUE(bus.start()) << bus.error().toStdString();
//   FakeNotificationServer server;
//   ASSERT_TRUE(server.serveOn(bus.address()));
//   DBusDesktopNotifier notifier(bus.connect("code-under-test"));

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include "tests/support/private_session_bus.h"

#include <vector>

namespace casoru::testing {

struct ReceivedNotice {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint id = 0;
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    ~FakeNotificationServer() override;
    // Takes the service's name on the bus; false when that fails.
    bool serveOn(const QString& busAddress);

    std::vector<ReceivedNotice> notices;
    std::vector<uint> closed;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QString connectionName_;
    uint nextId_ = 1;
};

}  // namespace casoru::testing
