#pragma once
// Notices on the desktop: the freedesktop notification service
// (org.freedesktop.Notifications on the session bus) where the desktop runs
// one. Whether one answers is asked once; without one every show fails with
// NotificationsUnavailableError, which callers treat as "not shown".
//
//   DesktopNotifier& n = ServiceRegistry::current().get<DesktopNotifier>();
//   if (n.available()) n.show({.id = 42, .title = "Missed voice call", .body = "From Mia"});
//   n.cancel(42);

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>

namespace casoru {

class NotificationsUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DesktopNotice {
    // The caller's own identifier: a notice with the same id replaces the
    // earlier one, and cancel(id) removes it.
    int id = 0;
    QString title;
    QString body;
    // Handed back by the notification service on a click (as the hint
    // "x-casoru-payload").
    QString payload;
    // An incoming call: shown as critical, so it stays until it is handled.
    bool urgent = false;
    // The freedesktop category ("call.incoming", "im.received"...).
    QString category;
};

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual bool available() = 0;
    // Throws NotificationsUnavailableError when no notification service answers.
    virtual void show(const DesktopNotice& notice) = 0;
    // Removes a shown notice; unknown ids do nothing.
    virtual void cancel(int id) = 0;
};

class DBusDesktopNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr int kCallTimeoutMs = 5000;

    explicit DBusDesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    bool available() override;
    void show(const DesktopNotice& notice) override;
    void cancel(int id) override;

private:
    void close(uint serverId);

    QDBusConnection bus_;
    std::optional<bool> available_;
    // Our ids to the service's, once it answered.
    QHash<int, uint> serverIds_;
    // Shown and not yet answered; cancelled ones are closed when the answer comes.
    QHash<int, quint64> inFlight_;
    QSet<quint64> cancelledShows_;
    quint64 shows_ = 0;
};

}  // namespace casoru
