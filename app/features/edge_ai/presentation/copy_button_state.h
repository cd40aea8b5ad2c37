#pragma once
// The logic of CopyButton: the text onto the system clipboard, then the
// notice "Copied to clipboard" for a second in place of whatever notice was
// showing.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CopyButtonState : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qint64 kCopiedNoticeMs = 1000;

    explicit CopyButtonState(QObject* parent = nullptr);
    // False when there is no clipboard to write to.
    Q_INVOKABLE bool copy(const QString& text);
};

}  // namespace casoru
