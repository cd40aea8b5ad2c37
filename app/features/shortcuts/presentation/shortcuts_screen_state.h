#pragma once
// The logic of ShortcutsScreen.qml: the signed-in user's shortcuts, read
// again from storage when the screen opens and then following the store;
// a tap runs one, a drop stores the new order, a confirmed delete removes one.
//
//   loading --list read--> shown (rows follow every store write)
//
// Rows (QVariantList of maps): id, name, icon (Material name), color (design
// token name), accessible, summary (" · "), cardLabel, runLabel, bigLabel.

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru {

class ShortcutStore;
class ShortcutRunner;
class ShortcutOsSync;

class ShortcutsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit ShortcutsScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QVariantList rows() const;

    // A tap on a tile (or "Run now"): the runner's notice and announcement.
    Q_INVOKABLE void run(const QString& id);
    // A drop: the row at `from` now stands at `to`; the store is not waited for.
    Q_INVOKABLE void move(int from, int to);
    // After the user confirmed.
    Q_INVOKABLE void remove(const QString& id);
    // The delete dialog's title.
    Q_INVOKABLE QString deleteTitle(const QString& id) const;

    QCoro::Task<> load();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    ShortcutStore& store_;
    bool loading_ = true;
    bool started_ = false;
};

}  // namespace casoru
