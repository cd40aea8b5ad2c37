#pragma once
// A list a view shows, as a list model with one role per field. The owner
// builds its rows (one map per row, the same keys in each) and hands them
// over with setRows(); rows that kept their key stay where they are and
// only their changed fields are announced, so a delegate keeps its state
// (focus, a running animation) across a refresh.
//
//   RowListModel sessions({"sessionId", "title", "current"}, "sessionId");
//   sessions.setRows({QVariantMap{{"sessionId", "s1"}, {"title", "Laptop"}, {"current", true}}});
//
// In QML a delegate declares the roles it reads:
//   delegate: Item { required property string title }

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // roles: the fields of a row; key: the field that names a row (empty:
    // rows are matched by position).
    RowListModel(QStringList roles, QString key = {}, QObject* parent = nullptr);

    int count() const { return static_cast<int>(rows_.size()); }
    const QList<QVariantMap>& rows() const { return rows_; }
    void setRows(QList<QVariantMap> rows);
    // One row as a map (an empty map out of range), for views and tests.
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    // Moves one row from `from` to `to` (both positions in the list before
    // the move), announced as a move so that a view keeps the row's
    // delegate. False, and nothing changes, when either is out of range or
    // they are equal.
    bool moveRowTo(int from, int to);

private:
    QStringList roles_;
    QString key_;
    QList<QVariantMap> rows_;
};

}  // namespace casoru
