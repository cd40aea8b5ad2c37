#pragma once
// The dashboard's tiles cut into the rows a wrapping grid would show, so a
// list view can build only the rows on screen and reuse their delegates.
//
//   DashboardGridRows { id: rows; tiles: gridModel; width: view.width
//                       minTile: Ko.s.minTileWidth; maxTile: Ko.s.maxTileWidth }
//   ListView { model: rows; delegate: Row { required property int first
//                                           required property int tileCount
//                                           Repeater { model: DashboardGridRange { source: gridModel
//                                                      first: ...; count: ... } } } }
//
// Every tile has the width dashboardTileWidth gives for the width; a row
// holds as many as fit with kTileGap between them. A width that changes the
// number a row holds changes the rows in place (and adds or drops rows at the
// end), so the row delegates stay and only show other tiles; relayoutStarted
// and relayoutFinished let the view keep the keyboard on the tile it was on.
//
// DashboardGridRange is one row's tiles: the rows first .. first + count - 1
// of the tile model, with its roles, following its changes while active (a
// row kept hidden for reuse does not follow them, so a reading for a tile
// no one sees redraws nothing; active again, it shows the tiles as they are).
// A row that is built but out of sight (in the list's reach beyond the view)
// keeps its tiles but holds their changes while `following` is off, and
// shows them all at once when it comes into sight.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class DashboardGridModel;

// How many tiles of tileWidth one row of width holds, at least one.
int dashboardTilesPerRow(qreal width, qreal tileWidth);

class DashboardGridRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::DashboardGridModel* tiles READ tiles WRITE setTiles NOTIFY tilesChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal minTile READ minTile WRITE setMinTile NOTIFY geometryChanged)
    Q_PROPERTY(qreal maxTile READ maxTile WRITE setMaxTile NOTIFY geometryChanged)
    // Without it the grid shows no rows (the page shows something else).
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(qreal tileWidth READ tileWidth NOTIFY geometryChanged)
    Q_PROPERTY(int perRow READ perRow NOTIFY geometryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { FirstRole = Qt::UserRole + 1, TileCountRole };

    explicit DashboardGridRows(QObject* parent = nullptr);

    DashboardGridModel* tiles() const { return tiles_; }
    void setTiles(DashboardGridModel* tiles);
    qreal width() const { return width_; }
    void setWidth(qreal width);
    qreal minTile() const { return minTile_; }
    void setMinTile(qreal v);
    qreal maxTile() const { return maxTile_; }
    void setMaxTile(qreal v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    qreal tileWidth() const { return tileWidth_; }
    int perRow() const { return perRow_; }
    int count() const { return rowCount_; }

    // The row that shows the tile of key, -1 when no row does.
    Q_INVOKABLE int rowOfTile(const QString& key) const;
    // The first item named name under root (root included), depth first.
    Q_INVOKABLE QObject* findItem(QObject* root, const QString& name) const;
    // Puts the children of the view's content item in the order of their
    // `index` (header first, footer last), which is the order Tab walks
    // them: a reused delegate keeps its old place among its siblings.
    Q_INVOKABLE void arrangeTabOrder(QObject* view) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void tilesChanged();
    void geometryChanged();
    void enabledChanged();
    void countChanged();
    void relayoutStarted();
    void relayoutFinished();

private:
    void sync();

    QPointer<DashboardGridModel> tiles_;
    qreal width_ = 0;
    qreal minTile_ = 0;
    qreal maxTile_ = 0;
    bool enabled_ = true;
    qreal tileWidth_ = 0;
    int perRow_ = 1;
    int tileCount_ = 0;
    int rowCount_ = 0;
};

class DashboardGridRange : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::DashboardGridModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY rangeChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY rangeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool following READ following WRITE setFollowing NOTIFY followingChanged)
public:
    explicit DashboardGridRange(QObject* parent = nullptr);

    DashboardGridModel* source() const { return source_; }
    void setSource(DashboardGridModel* source);
    int first() const { return first_; }
    void setFirst(int first);
    int count() const { return count_; }
    void setCount(int count);
    bool active() const { return active_; }
    void setActive(bool active);
    bool following() const { return following_; }
    void setFollowing(bool following);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void rangeChanged();
    void activeChanged();
    void followingChanged();

private:
    // Brings the rows shown in line with the source and the range; the rows
    // that stay report their values as changed, from the one that shows the
    // source's row fromSourceRow on (the source changed there).
    void sync(int fromSourceRow = 0);

    QPointer<DashboardGridModel> source_;
    QList<QMetaObject::Connection> connections_;
    int first_ = 0;
    int count_ = 0;
    int shown_ = 0;
    bool active_ = true;
    bool following_ = true;
    // Rows of this range whose values changed while it was not following.
    int heldFrom_ = -1;
    int heldTo_ = -1;
};

}  // namespace casoru
