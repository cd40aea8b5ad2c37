#pragma once
// What the call permission guide does beyond answering: open the system's
// privacy page (the guide's "Open settings").

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CallPermissionGuideActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // False when this desktop has no such page to open.
    Q_INVOKABLE bool openSettings();
};

}  // namespace casoru
