#include "app/main.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/core/qml_registry.h"

namespace casoru {

bool startApplication(const QStringList& args, QQuickWindow* window, engine::BinaryMessenger* messenger)
{
    Q_UNUSED(args);
    Q_UNUSED(messenger);
    QmlRegistry::registerAll();
    auto* qml = new QQmlEngine(window);
    qml->addImportPath(QStringLiteral("qrc:/qml"));
    QQmlComponent component(qml, QUrl(QStringLiteral("qrc:/qml/RootPage.qml")));
    QObject* root = component.create();
    auto* item = qobject_cast<QQuickItem*>(root);
    if (!item) {
        qWarning().noquote() << "[App] root screen failed:" << component.errorString();
        delete root;
        return false;
    }
    item->setParent(window);
    item->setParentItem(window->contentItem());
    item->setSize(window->contentItem()->size());
    QObject::connect(window->contentItem(), &QQuickItem::widthChanged, item,
                     [item, window] { item->setWidth(window->contentItem()->width()); });
    QObject::connect(window->contentItem(), &QQuickItem::heightChanged, item,
                     [item, window] { item->setHeight(window->contentItem()->height()); });
    return true;
}

}  // namespace casoru
