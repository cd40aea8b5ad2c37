#pragma once
// The tiles of the cameras grid, one row per camera in the order shown. Rows
// are kept by their key across updates (a row whose key stays is changed in
// place, not rebuilt), so a tile's viewer keeps its video or frames while
// other cameras come and go.

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "app/shared/models/camera_item.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

struct CameraTile {
    // "local_<id>_<device id>", "remote_<id>" or "network_<id>".
    QString key;
    int kind = 0;  // CamerasScreenState::TileKind
    CameraItem camera;
    QPointer<CallVideoRenderer> renderer;
    QVariantList faces;
    bool unavailable = false;
    bool operator==(const CameraTile& o) const
    {
        return key == o.key && kind == o.kind && camera.name == o.camera.name &&
            camera.cameraType == o.camera.cameraType && camera.localDeviceId == o.camera.localDeviceId &&
            camera.isAlive == o.camera.isAlive && camera.hostDeviceName == o.camera.hostDeviceName &&
            camera.hostDeviceId == o.camera.hostDeviceId && renderer == o.renderer && faces == o.faces &&
            unavailable == o.unavailable;
    }
};

class CameraTileModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        CameraIdRole,
        NameRole,
        CameraTypeRole,
        IsLocalRole,
        DeviceIdRole,
        RendererRole,
        FacesRole,
        StatusRole,
        HostDeviceIdRole,
        HostDeviceNameRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(tiles_.size()); }
    const QList<CameraTile>& tiles() const { return tiles_; }
    // Removes the rows whose key is gone, changes those that stay, inserts the new.
    void setTiles(const QList<CameraTile>& tiles);
    // The status line of a tile without its own viewer yet.
    static QString statusOf(const CameraTile& tile);

signals:
    void countChanged();

private:
    QList<CameraTile> tiles_;
};

}  // namespace casoru
