#include <gtest/gtest.h>

#include <QDebug>

#include "app/core/debug_print.h"

namespace casoru {
namespace {

TEST(DebugPrint, SilencedHookDropsLinesButCaptureStillSeesThem)
{
    QStringList seenByHook;
    DebugPrintHook previous = setDebugPrintHook([&](const QString& l) { seenByHook << l; });
    {
        ScopedDebugCapture capture;
        debugPrint(QStringLiteral("[App] one"));
        silenceDebugPrint();
        debugPrint(QStringLiteral("[App] two"));
        EXPECT_EQ(capture.lines(), (QStringList{"[App] one", "[App] two"}));
        EXPECT_TRUE(capture.contains(QStringLiteral("two")));
    }
    EXPECT_EQ(seenByHook, QStringList{"[App] one"});
    setDebugPrintHook(previous);
}

TEST(DebugPrint, NestedCapturesRestoreTheOuterOne)
{
    ScopedDebugCapture outer;
    {
        ScopedDebugCapture inner;
        debugPrint(QStringLiteral("inner"));
        EXPECT_EQ(inner.lines(), QStringList{"inner"});
    }
    debugPrint(QStringLiteral("outer"));
    EXPECT_EQ(outer.lines(), QStringList{"outer"});
}

}  // namespace
}  // namespace casoru

namespace casoru {
namespace {

TEST(DebugPrint, QtDebugMessagesGoThroughTheHook)
{
    ScopedDebugCapture capture;
    DebugPrintHook previous = setDebugPrintHook({});
    qDebug().noquote() << "[AppLink] from qDebug";
    qInfo().noquote() << "[AppLink] from qInfo";
    setDebugPrintHook(previous);
    EXPECT_TRUE(capture.contains("[AppLink] from qDebug"));
    EXPECT_TRUE(capture.contains("[AppLink] from qInfo"));
}

TEST(DebugPrint, HookThatUsesQDebugDoesNotLoop)
{
    ScopedDebugCapture capture;
    int calls = 0;
    DebugPrintHook previous = setDebugPrintHook([&](const QString& l) {
        ++calls;
        qDebug().noquote() << "echo" << l;
    });
    debugPrint("[App] once");
    setDebugPrintHook(previous);
    EXPECT_EQ(calls, 2);  // the line, then its echo once; no more
}

}  // namespace
}  // namespace casoru
