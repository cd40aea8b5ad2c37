#include "app/platform/home_shortcut_bridge.h"

namespace casoru {

QCoro::Task<> DesktopHomeShortcutBridge::setAppGroup(QString)
{
    throw HomeShortcutBridgeUnavailable();
    co_return;
}

QCoro::Task<> DesktopHomeShortcutBridge::saveValue(QString, QString)
{
    throw HomeShortcutBridgeUnavailable();
    co_return;
}

QCoro::Task<> DesktopHomeShortcutBridge::refresh(QStringList)
{
    throw HomeShortcutBridgeUnavailable();
    co_return;
}

}  // namespace casoru
