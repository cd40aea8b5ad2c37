#pragma once
// The live camera vision page reached from the voice sheet. This desktop
// has no live vision of its own, so the page says where it is found.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class LiveVisionScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Empty until the page opened: the page shows a spinner meanwhile.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    static constexpr const char* kNotice = "Live camera vision is available on the phone app.";

    using QObject::QObject;

    QString notice() const { return notice_; }
    Q_INVOKABLE void open();

signals:
    void noticeChanged();

private:
    QString notice_;
};

}  // namespace casoru
