#pragma once
// A private D-Bus session bus (its own dbus-daemon under a temporary folder)
// and a small notification service on it that speaks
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

#include <vector>

namespace casoru::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool start();
    QString address() const { return address_; }
    QString error() const { return error_; }
    // A connection of its own to the bus under that name.
    QDBusConnection connect(const QString& name) const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
    QStringList names_;
};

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
