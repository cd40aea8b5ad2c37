#pragma once
// One row of the dashboard's device grid: the tiles [first, first + count)
// of the grid model, with the grid model's roles. The grid is a list of
// such rows, so only the rows on screen have tiles; a row delegate that is
// reused for another row keeps its tiles, which read their new values.
//
//   DashboardDeviceGridRow { source: tiles; first: index * perRow; count: perRow }

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class DashboardDeviceGridRow : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY firstChanged)
    Q_PROPERTY(int count READ capacity WRITE setCount NOTIFY countChanged)
public:
    explicit DashboardDeviceGridRow(QObject* parent = nullptr);

    QAbstractItemModel* source() const { return source_; }
    void setSource(QAbstractItemModel* source);
    int first() const { return first_; }
    void setFirst(int first);
    int capacity() const { return count_; }
    void setCount(int count);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void firstChanged();
    void countChanged();

private:
    // The rows the source has for this slice now.
    int available() const;
    // Brings the shown rows to `available()`, the kept ones read again.
    void follow();
    void onSourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<QAbstractItemModel> source_;
    int first_ = 0;
    int count_ = 0;
    int shown_ = 0;
};

}  // namespace casoru
