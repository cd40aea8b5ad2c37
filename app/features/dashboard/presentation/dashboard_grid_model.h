#pragma once
// The dashboard's device grid as a list model: the tiles of
// buildDashboardTiles, kept in step with the dashboard state. A rebuild
// compares tiles by key, so a live reading changes its own row only and a
// device that comes or goes inserts or removes its row; the other delegates
// stay as they are.
//
//   DashboardGridModel { source: dashboardState; active: page.visible }
//
// While active, the model rebuilds itself when the first online tile of a
// timed family reaches its age limit, so a device that stops reporting
// turns offline on screen without any other change.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/features/dashboard/presentation/dashboard_grid.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"

namespace casoru {

class ClockTimer;

class DashboardGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::DashboardScreenState* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        FamilyRole,
        IconAssetRole,
        TitleRole,
        SubtitleRole,
        OnRole,
        StatusLabelRole,
        ChipsRole,
        ActionsRole,
        TapRouteRole,
        TapArgumentsRole,
        DeviceIdRole,
        SocketIdRole,
        PendingRole,
        ToggleableRole,
        CoverKindRole,
        CoverPositionRole,
    };

    explicit DashboardGridModel(QObject* parent = nullptr);
    ~DashboardGridModel() override;

    DashboardScreenState* source() const { return source_; }
    void setSource(DashboardScreenState* source);
    bool active() const { return active_; }
    void setActive(bool active);
    int count() const { return int(tiles_.size()); }

    // Replaces what the grid shows (the source's changes call it too).
    void setInput(DashboardGridInput input);
    // Builds the tiles again at the clock's now.
    void rebuild();
    static DashboardGridInput inputOf(const DashboardScreenState& state);

    const QList<DashboardTile>& tiles() const { return tiles_; }
    const QString& userId() const { return input_.userId; }

    // The tile width for QML: dashboardTileWidth.
    Q_INVOKABLE qreal tileWidthFor(qreal width, qreal minTile, qreal maxTile) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QHash<int, QByteArray> roleTable();

signals:
    void sourceChanged();
    void activeChanged();
    void countChanged();
    void userIdChanged();

private:
    // Staying tiles out of order are moved row by row up to this many;
    // beyond, the grid is laid out afresh.
    static constexpr int kMaxReorderedTiles = 64;
    void apply(QList<DashboardTile> next);
    void armAgeTimer();

    QPointer<DashboardScreenState> source_;
    QMetaObject::Connection sourceConnection_;
    DashboardGridInput input_;
    QList<DashboardTile> tiles_;
    bool active_ = true;
    ClockTimer* ageTimer_;
};

}  // namespace casoru
