#pragma once
// A D-Bus session bus of the test's own: dbus-daemon on a socket in a
// temporary folder, without service activation (nothing of the user's
// desktop starts on it), stopped by its process id when the object goes.
// Child processes reach it through environment(), code in this process
// through connect().
//
//   PrivateSessionBus bus;
//   ASSERT_TRUE(bus.start()) << bus.error().toStdString();
//   ChildResult r = runSelf("Suite_Child.Case", bus.environment());
//   DBusDesktopNotifier notifier(bus.connect("code-under-test"));

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace casoru::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool start();
    QString error() const { return error_; }
    QString address() const { return address_; }
    // The system environment with DBUS_SESSION_BUS_ADDRESS and
    // XDG_RUNTIME_DIR pointing here.
    QProcessEnvironment environment() const;
    // A connection of its own to the bus, named after `name`; closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
    QStringList names_;
};

}  // namespace casoru::testing
