#pragma once
// A home-screen shortcut bridge that keeps every call in order
// ("group <name>", "save <key> <value>", "refresh <panels>") and fails the
// calls a test names.

#include <QSet>
#include <QStringList>

#include "app/platform/home_shortcut_bridge.h"

namespace casoru::testing {

class RecordingHomeShortcutBridge : public HomeShortcutBridge {
public:
    QCoro::Task<> setAppGroup(QString group) override
    {
        calls << QStringLiteral("group ") + group;
        failIf(QStringLiteral("group"));
        co_return;
    }
    QCoro::Task<> saveValue(QString key, QString value) override
    {
        calls << QStringLiteral("save ") + key + QLatin1Char(' ') + value;
        failIf(QStringLiteral("save ") + key);
        co_return;
    }
    QCoro::Task<> refresh(QStringList panels) override
    {
        calls << QStringLiteral("refresh ") + panels.join(QLatin1Char(','));
        failIf(QStringLiteral("refresh"));
        co_return;
    }

    QStringList calls;
    // "group", "save <key>" or "refresh".
    QSet<QString> failing;

private:
    void failIf(const QString& what)
    {
        if (failing.contains(what))
            throw HomeShortcutBridgeUnavailable();
    }
};

}  // namespace casoru::testing
