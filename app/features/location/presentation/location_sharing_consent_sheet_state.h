#pragma once
// What LocationSharingConsentSheet.qml asks of the consent gate: whether
// the explanation was seen (loaded once per run), and that it now was.

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class LocationSharingConsentSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit LocationSharingConsentSheetState(QObject* parent = nullptr);

    // Calls `then(seen)` once the gate has loaded.
    Q_INVOKABLE void ensureLoaded(const QJSValue& then);
    Q_INVOKABLE void markSeen();
};

}  // namespace casoru
