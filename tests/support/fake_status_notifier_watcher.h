#pragma once
// The desktop's tray host as a test sees it: it owns
// org.kde.StatusNotifierWatcher on a bus (a private one, from
// dbus-daemon), says a host is present, takes the items that register with it
// and reads them back over the items' own interfaces: the StatusNotifierItem's
// Title and ToolTip, and the com.canonical.dbusmenu layout, whose entries it
// can click as a tray does (Event "clicked").
//
// It answers on a thread of its own, so an item served from the test's own
// thread can ask it questions synchronously (as Qt's tray does). The reading
// and clicking calls keep the caller's event loop turning while they wait, for
// the same reason.
//
//   FakeStatusNotifierWatcher watcher(bus.address);
//   ASSERT_TRUE(watcher.start()) << watcher.error();
//   ... show the item ...
//   ASSERT_TRUE(watcher.waitForItem(5000));
//   FakeStatusNotifierWatcher::Item item = watcher.read(watcher.items().front());

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace casoru::testing {

class FakeStatusNotifierWatcher {
public:
    struct Item {
        bool ok = false;
        QString error;
        QString title;
        QString toolTipTitle;
        QStringList menuLabels;  // the enabled and disabled entries, in order
    };

    explicit FakeStatusNotifierWatcher(QString busAddress);
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Connects to the bus and owns the watcher's name; false and error() when
    // it cannot.
    bool start();
    QString error() const { return error_; }

    // The items registered now ("<bus name><object path>"); an item whose
    // owner leaves the bus drops out, as the desktop's watcher does.
    QStringList items() const;
    // Every item that ever registered, in order.
    QStringList registrations() const;
    // Turns the caller's event loop until an item is registered (true) or the
    // time is up.
    bool waitForItem(int timeoutMs);

    // The item's title, tooltip and menu; ok is false (and error says why)
    // when the item does not answer, as once it has left the tray.
    Item read(const QString& item);
    // Clicks the menu entry with this label; false and a reason when there is
    // none or the item did not take the event.
    bool click(const QString& item, const QString& label, QString* why = nullptr);

    class Object;  // the bus object, on the watcher's thread

private:
    void runThere(const std::function<void()>& work);
    bool waitUntil(const std::function<bool()>& ready, int timeoutMs) const;

    QString address_;
    QString connectionName_;
    QString error_;
    QThread thread_;
    std::unique_ptr<QObject> context_;  // lives on thread_: work is queued to it
    Object* object_ = nullptr;
    mutable QMutex mutex_;
    QStringList items_;
    QStringList registrations_;
    friend class Object;
};

}  // namespace casoru::testing
