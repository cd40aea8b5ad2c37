#include "app/main.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/core/debug_print.h"
#include "app/my_app.h"

namespace casoru {

bool startApplication(const QStringList& args, QQuickWindow* window, engine::BinaryMessenger* messenger)
{
    Q_UNUSED(args);
    Q_UNUSED(messenger);
    silenceDebugPrint();
    auto* qml = new QQmlEngine(window);
    qml->addImportPath(QStringLiteral("qrc:/qml"));
    QString error;
    if (!MyApp::start(qml, window->contentItem(), &error)) {
        qWarning().noquote() << "root screen failed:" << error;
        return false;
    }
    return true;
}

}  // namespace casoru
