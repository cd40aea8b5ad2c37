#pragma once
// The operating system's home-screen shortcut surfaces (a launcher panel and
// a quick-settings tile) read keyed text values the application saves for
// them and redraw when asked. Every call may fail.
//
//   co_await bridge.setAppGroup("group.com.casoru.shortcuts");
//   co_await bridge.saveValue("casoru_shortcuts", json);
//   co_await bridge.refresh({"CaSORUShortcutWidgetProvider", "CaSORUWidget"});
//
// The Linux desktop has no such surface: DesktopHomeShortcutBridge fails
// every call with HomeShortcutBridgeUnavailable and keeps nothing.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace casoru {

class HomeShortcutBridgeUnavailable : public std::runtime_error {
public:
    HomeShortcutBridgeUnavailable() : std::runtime_error("no home-screen shortcut surface on this system") {}
};

class HomeShortcutBridge {
public:
    virtual ~HomeShortcutBridge() = default;
    virtual QCoro::Task<> setAppGroup(QString group) = 0;
    virtual QCoro::Task<> saveValue(QString key, QString value) = 0;
    // Asks the named panels to read their values again.
    virtual QCoro::Task<> refresh(QStringList panels) = 0;
};

class DesktopHomeShortcutBridge : public HomeShortcutBridge {
public:
    QCoro::Task<> setAppGroup(QString group) override;
    QCoro::Task<> saveValue(QString key, QString value) override;
    QCoro::Task<> refresh(QStringList panels) override;
};

}  // namespace casoru
