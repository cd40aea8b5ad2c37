// Every test program starts a QGuiApplication on the offscreen platform, so
// tests can create windows, QML engines and sockets on the one UI thread.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/app_wiring.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application's folders (AppPaths) never point into the real home
    // during tests; child processes started by a test share the parent's root.
    QTemporaryDir appRoot;
    if (qEnvironmentVariableIsEmpty("CASORU_TEST_APP_ROOT"))
        qputenv("CASORU_TEST_APP_ROOT", appRoot.path().toUtf8());
    QGuiApplication app(argc, argv);
    casoru::wireLayers();
    return RUN_ALL_TESTS();
}
