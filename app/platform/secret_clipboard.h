#pragma once
// Puts a secret the user asked to copy (a device token, an access code) on
// the system clipboard, and takes it off again a minute later. Only the
// clipboard proper is written, never the X11 selection, which any window
// may read at any time; the data carries the hint clipboard managers honour
// to keep it out of their history. The clipboard is cleared only while it
// still holds the data put there: once anything else was copied, here or in
// another program, the clipboard drops that data and the clear does
// nothing. Whether the data is still there is known without reading the
// clipboard back, so the clear never waits on another program's answer.
//
//   ServiceRegistry::current().get<SecretClipboard>().copy(token);

#include <QObject>
#include <QString>

namespace casoru {

class SecretClipboard : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kClearAfterMs = 60000;

    explicit SecretClipboard(QObject* parent = nullptr);

    // Copies text; false when there is no clipboard (no display) or text is empty.
    bool copy(const QString& text);
};

}  // namespace casoru
