#pragma once
// The open chat's multi-select: whether it is on and the keys of the selected
// messages (dmMessageKey), in the order they were chosen. Deselecting the
// last message ends the mode.
//
//   selection.enter(key);    // the "Select" action: exactly this message
//   selection.toggle(key);   // a tap in selection mode
//   selection.exit();        // the bar's close, a closed chat, a bulk action done

#include <QObject>
#include <QString>
#include <QStringList>

namespace casoru::messages {

class MessageSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    using QObject::QObject;

    bool isActive() const { return active_; }
    int count() const { return int(keys_.size()); }
    const QStringList& keys() const { return keys_; }
    bool contains(const QString& key) const { return keys_.contains(key); }

    // An empty key changes nothing.
    void enter(const QString& key);
    void toggle(const QString& key);
    void exit();

signals:
    void changed();

private:
    bool active_ = false;
    QStringList keys_;
};

}  // namespace casoru::messages
