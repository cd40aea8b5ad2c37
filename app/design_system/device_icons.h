#pragma once
// Turns the icon or type name the backend stores for a device or a socket
// (free text, any letter case, often with underscores or "icon_default_")
// into one of the application's device icon assets. Never fails: anything
// unknown shows the socket.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

// The asset path ("assets/icons/lamp-table.svg") for a stored name; a null
// or empty name gives the socket.
QString koIotIconAsset(const QString& name);

// QML face: CasoruDeviceIcons.asset(name).
class CasoruDeviceIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString asset(const QString& name) const { return koIotIconAsset(name); }
};

}  // namespace casoru
