// casoru: the host program. It opens the window, loads the application
// library from its own folder and serves the remote-input channel.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTextStream>

#include <memory>
#include <string>
#include <vector>

#include "engine/messenger.h"
#include "runner/app_loader.h"
#include "runner/main_window.h"
#include "runner/remote_input_injector.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("casoru"));
    QGuiApplication::setOrganizationName(QStringLiteral("casoru"));

    // Every argument after the program's own path, as UTF-8.
    std::vector<std::string> args;
    const QStringList qtArgs = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i)
        args.push_back(qtArgs[i].toStdString());
    std::vector<const char*> argPtrs;
    for (const auto& a : args)
        argPtrs.push_back(a.c_str());

    const runner::LoadedApp loaded = runner::loadApplicationLibrary(QCoreApplication::applicationDirPath());
    if (!loaded.start) {
        QTextStream(stderr) << "casoru: " << loaded.error << '\n';
        return 1;
    }

    engine::BinaryMessenger messenger;
    std::unique_ptr<QQuickWindow> window(runner::createMainWindow());
    auto injector = runner::RegisterRemoteInputInjector(&messenger);

    CasoruAppStartInfo info{int(argPtrs.size()), argPtrs.data(), window.get(), &messenger};
    if (const int rc = loaded.start(&info); rc == CASORU_APP_HANDED_OVER) {
        return 0;  // the instance already running took this launch
    } else if (rc != 0) {
        QTextStream(stderr) << "casoru: the application failed to start (" << rc << ")\n";
        return 1;
    }
    runner::showWhenContentReady(window.get());
    QObject::connect(window.get(), &QWindow::visibleChanged, &app, [&](bool visible) {
        if (!visible)
            QCoreApplication::quit();
    });
    const int rc = app.exec();
    injector.reset();
    window.reset();
    return rc;
}
