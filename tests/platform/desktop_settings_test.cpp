// The desktop's look read from a portal over a real, private D-Bus bus, and
// the fallback when no portal answers.
#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QtTest/QTest>

#include "app/platform/desktop_settings.h"

using namespace casoru;

namespace {

// A private bus for one test: dbus-daemon on a socket of its own.
class PrivateBus {
public:
    // A daemon that does not start, or prints nothing in time, leaves the address empty; the
    // fixture checks for that before it connects.
    PrivateBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        // --nofork keeps the daemon our direct child, so the destructor's kill reaches it, and
        // --print-address writes the socket address to the output read below.
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address")});
        daemon_.start();
        if (!daemon_.waitForStarted(3000))
            return;
        // The address counts only once its whole line has arrived, so this waits in up to 100
        // steps of 30 ms, about 3 s in all.
        for (int i = 0; i < 100 && !daemon_.canReadLine(); ++i)
            daemon_.waitForReadyRead(30);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    QString address() const { return address_; }
    // Qt keeps connections in a process-wide table by name, and a name still in use gives back the
    // old connection. Each name must therefore be disconnected before a later test uses it on its
    // own bus.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

private:
    QProcess daemon_;
    QString address_;
};

// The portal's Settings interface with values a test sets.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QMap<QString, QVariant> values;  // "namespace/key" -> value
    // When false, ReadOne answers UnknownMethod as an older portal would, and only Read delivers
    // values.
    bool readOneKnown = true;
    // Not owned; SetUp points it at the portal's connection before the object is published.
    QDBusConnection* bus = nullptr;

public slots:
    // Qt fills the trailing QDBusMessage with the incoming call and leaves it out of the D-Bus
    // signature, so callers pass just the namespace and key.
    QDBusVariant ReadOne(const QString& ns, const QString& key, const QDBusMessage& msg)
    {
        if (!readOneKnown) {
            bus->send(
                msg.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no")));
            return {};
        }
        return lookup(ns, key, msg);
    }
    QDBusVariant Read(const QString& ns, const QString& key, const QDBusMessage& msg)
    {
        // Version 1 wraps the value in one more variant.
        QDBusVariant inner = lookup(ns, key, msg);
        // A stored 1 leaves here as variant(variant(1)), where ReadOne sends variant(1).
        return QDBusVariant(QVariant::fromValue(inner));
    }

public:
    // Stores the value for later reads and also broadcasts it, as a client that has already read
    // its settings learns of a change only from the signal.
    void change(const QString& ns, const QString& key, const QVariant& value)
    {
        values[ns + "/" + key] = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        bus->send(signal);
    }

private:
    QDBusVariant lookup(const QString& ns, const QString& key, const QDBusMessage& msg)
    {
        const QString k = ns + "/" + key;
        if (!values.contains(k)) {
            // A delayed reply stops Qt from sending the slot's return value, so the caller gets
            // just the NotFound error and the empty value returned below goes nowhere.
            msg.setDelayedReply(true);
            bus->send(
                msg.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("none")));
            return {};
        }
        return QDBusVariant(values.value(k));
    }
};

}  // namespace

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here still runs TearDown, which must therefore cope with a thread that was not
        // started and connections that were not made.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_FALSE(bus_.address().isEmpty());
        // Portal and client get separate connections, so the bus gives them different unique names
        // and calls between them really pass through the daemon.
        portalBus_ = std::make_unique<QDBusConnection>(bus_.connect(QStringLiteral("portal")));
        clientBus_ = std::make_unique<QDBusConnection>(bus_.connect(QStringLiteral("client")));
        ASSERT_TRUE(portalBus_->isConnected());
        portal_.bus = portalBus_.get();
        // The settings read the portal with blocking calls, so the portal
        // answers from a thread of its own.
        portal_.moveToThread(&portalThread_);
        portalThread_.start();
    }
    void TearDown() override
    {
        if (portalThread_.isRunning()) {
            QThread* main = QThread::currentThread();
            // An object can only be moved away by the thread it lives in, so the portal's own
            // thread hands it back. The blocking call makes sure this is done before that thread's
            // event loop ends, and the portal is then destroyed on the main thread.
            QMetaObject::invokeMethod(
                &portal_, [this, main] { portal_.moveToThread(main); }, Qt::BlockingQueuedConnection);
            portalThread_.quit();
            portalThread_.wait();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    void publish()
    {
        // The object is registered before the service name, so whoever sees the name finds the
        // interface already there. Tests set their starting values first and create the settings
        // afterwards.
        ASSERT_TRUE(portalBus_->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal_,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus_->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    // Runs events until `pred` holds (the bus is another process), at most 2 s.
    template <typename P>
    bool until(P pred)
    {
        return QTest::qWaitFor(pred, 2000);
    }

    PrivateBus bus_;
    QThread portalThread_;
    std::unique_ptr<QDBusConnection> portalBus_;
    std::unique_ptr<QDBusConnection> clientBus_;
    FakePortal portal_;
};

TEST_F(PortalTest, ReadsSchemeAndAnimationsAndFollowsChanges)
{
    // The scheme is an unsigned number: 1 is dark, 2 is light and 0 is no preference. The
    // animations key has the opposite sense to reduceMotion, so false here must read as true
    // there.
    portal_.values["org.freedesktop.appearance/color-scheme"] = QVariant::fromValue(uint(1));
    portal_.values["org.gnome.desktop.interface/enable-animations"] = false;
    publish();
    PortalDesktopSettings settings(*clientBus_);
    EXPECT_TRUE(settings.portalAvailable());
    EXPECT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::dark);
    EXPECT_TRUE(settings.reduceMotion());

    // The spies start after the first read, so they count only changes that arrive as signals.
    QSignalSpy scheme(&settings, &DesktopSettings::colorSchemeChanged);
    QSignalSpy motion(&settings, &DesktopSettings::reduceMotionChanged);
    portal_.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));
    ASSERT_TRUE(until([&] { return scheme.count() == 1; }));
    EXPECT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::light);
    portal_.change("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(until([&] { return motion.count() == 1; }));
    EXPECT_FALSE(settings.reduceMotion());
    portal_.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(0)));
    ASSERT_TRUE(until([&] { return scheme.count() == 2; }));
    EXPECT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::noPreference);
}

TEST_F(PortalTest, IgnoresSettingChangesFromOtherSenders)
{
    portal_.values["org.freedesktop.appearance/color-scheme"] = QVariant::fromValue(uint(2));
    publish();
    PortalDesktopSettings settings(*clientBus_);
    ASSERT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::light);
    // A third connection has a unique name of its own. Path, interface and member match the
    // portal's signal exactly, which leaves the sender as the only difference.
    QDBusConnection other = bus_.connect(QStringLiteral("other"));
    QDBusMessage forged =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                   QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    forged << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1))));
    other.send(forged);
    // The real portal's change after it shows the forged one was dropped.
    QSignalSpy scheme(&settings, &DesktopSettings::colorSchemeChanged);
    portal_.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(0)));
    ASSERT_TRUE(until([&] { return scheme.count() >= 1; }));
    // Accepting the forged 1 would have given two changes, light to dark and then to no
    // preference.
    EXPECT_EQ(scheme.count(), 1);
    EXPECT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::noPreference);
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

TEST_F(PortalTest, OlderPortalWithReadOnly)
{
    // With ReadOne refused, the value has to come through Read. Getting dark shows that both
    // variant layers were taken off, not just the outer one.
    portal_.readOneKnown = false;
    portal_.values["org.freedesktop.appearance/color-scheme"] = QVariant::fromValue(uint(1));
    publish();
    PortalDesktopSettings settings(*clientBus_);
    EXPECT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::dark);
    EXPECT_FALSE(settings.reduceMotion());  // key not found: animations stay on
}

TEST_F(PortalTest, NoPortalFallsBack)
{
    // Without publish() the bus works but nobody owns the portal's name.
    PortalDesktopSettings settings(*clientBus_);
    EXPECT_FALSE(settings.portalAvailable());
    EXPECT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::noPreference);
    EXPECT_FALSE(settings.reduceMotion());
}

TEST(DesktopSettings, NoBusFallsBack)
{
    // Nothing listens at this path, so the settings start with a connection that is not open at
    // all, one step worse than a bus without a portal.
    PortalDesktopSettings settings(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
    EXPECT_FALSE(settings.portalAvailable());
    EXPECT_EQ(settings.colorScheme(), DesktopSettings::ColorScheme::noPreference);
    EXPECT_FALSE(settings.reduceMotion());
    QDBusConnection::disconnectFromBus("none");
}

#include "desktop_settings_test.moc"
