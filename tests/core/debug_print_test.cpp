#include <gtest/gtest.h>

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
