#pragma once
// QML's `DesktopTray` singleton: whether the desktop has a tray that the
// views may add an entry to (see TrayAvailability). A view makes its tray
// entry only while `available` holds, so a desktop without a tray sees no
// entry and the log no errors.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/platform/tray_availability.h"

namespace casoru {

class DesktopTray : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
public:
    explicit DesktopTray(QObject* parent = nullptr);
    bool available() const { return source_ && source_->available(); }

signals:
    void availableChanged();

private:
    QPointer<TrayAvailability> source_;
};

}  // namespace casoru
