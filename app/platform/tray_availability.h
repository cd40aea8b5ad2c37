#pragma once
// Whether the desktop shows tray entries that this program can add to. On
// Linux a tray is a StatusNotifierItem host: a watcher owns
// org.kde.StatusNotifierWatcher on the session bus and says a host is
// registered. Qt's own tray (Qt.labs.platform's SystemTrayIcon, drawn by the
// generic Unix theme that the X11 and Wayland platforms use) registers its
// item there; where there is no such watcher, making one only prints errors,
// so the views ask here first and make their entry only while this says yes.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <memory>

namespace casoru {

class TrayAvailability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool available() const = 0;

signals:
    void availableChanged();
};

// Never a tray: the fallback where there is no session bus or the window
// platform has no D-Bus tray (offscreen).
class NoTrayAvailability : public TrayAvailability {
    Q_OBJECT
public:
    using TrayAvailability::TrayAvailability;
    bool available() const override { return false; }
};

// Follows the watcher on a bus: available while it is there and answers that
// a host is registered; it comes and goes with the watcher and its host.
class StatusNotifierTrayAvailability : public TrayAvailability {
    Q_OBJECT
public:
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

    explicit StatusNotifierTrayAvailability(QDBusConnection bus, QObject* parent = nullptr);
    bool available() const override { return available_; }

    // Whether Qt draws a D-Bus tray on this window platform ("xcb",
    // "wayland"...).
    static bool platformHasDBusTray(const QString& platformName);
    // The application's: the session bus on a platform with a D-Bus tray,
    // else never.
    static std::unique_ptr<TrayAvailability> makeDefault();

private slots:
    void check();

private:
    void setAvailable(bool available);

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    bool available_ = false;
    quint64 checkSerial_ = 0;
};

}  // namespace casoru
