#include "app/features/cameras/presentation/camera_tile_model.h"

#include <QSet>

namespace casoru {

int CameraTileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(tiles_.size());
}

QString CameraTileModel::statusOf(const CameraTile& tile)
{
    if (tile.unavailable)
        return QStringLiteral("Stream unavailable");
    if (tile.camera.isLocal()) {
        const QString host =
            tile.camera.hostDeviceName.isEmpty() ? tile.camera.hostDeviceId : tile.camera.hostDeviceName;
        return host.isEmpty() ? QStringLiteral("Another computer") : QStringLiteral("On ") + host;
    }
    return tile.camera.isAlive ? QStringLiteral("Online") : QStringLiteral("Offline");
}

QVariant CameraTileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= tiles_.size())
        return {};
    const CameraTile& t = tiles_.at(index.row());
    switch (role) {
    case KeyRole: return t.key;
    case KindRole: return t.kind;
    case CameraIdRole: return t.camera.id;
    case NameRole:
    case Qt::DisplayRole: return t.camera.name;
    case CameraTypeRole: return t.camera.cameraType;
    case IsLocalRole: return t.camera.isLocal();
    case DeviceIdRole: return t.camera.localDeviceId;
    case RendererRole: return QVariant::fromValue(static_cast<QObject*>(t.renderer.data()));
    case FacesRole: return t.faces;
    case StatusRole: return statusOf(t);
    case HostDeviceIdRole: return t.camera.hostDeviceId;
    case HostDeviceNameRole: return t.camera.hostDeviceName;
    default: return {};
    }
}

QHash<int, QByteArray> CameraTileModel::roleNames() const
{
    return {{KeyRole, "tileKey"},
            {KindRole, "tileKind"},
            {CameraIdRole, "cameraId"},
            {NameRole, "cameraName"},
            {CameraTypeRole, "cameraType"},
            {IsLocalRole, "isLocal"},
            {DeviceIdRole, "deviceId"},
            {RendererRole, "renderer"},
            {FacesRole, "faces"},
            {StatusRole, "status"},
            {HostDeviceIdRole, "hostDeviceId"},
            {HostDeviceNameRole, "hostDeviceName"}};
}

void CameraTileModel::setTiles(const QList<CameraTile>& tiles)
{
    const int before = int(tiles_.size());
    QSet<QString> wanted;
    for (const CameraTile& t : tiles)
        wanted.insert(t.key);
    for (int i = int(tiles_.size()) - 1; i >= 0; --i) {
        if (!wanted.contains(tiles_.at(i).key)) {
            beginRemoveRows({}, i, i);
            tiles_.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < tiles.size(); ++i) {
        const CameraTile& t = tiles.at(i);
        if (i < tiles_.size() && tiles_.at(i).key == t.key) {
            if (!(tiles_.at(i) == t)) {
                tiles_[i] = t;
                emit dataChanged(index(i), index(i));
            } else {
                tiles_[i].camera = t.camera;
            }
            continue;
        }
        // A key further down moves here: taken out and put back in its place.
        for (int j = i + 1; j < tiles_.size(); ++j) {
            if (tiles_.at(j).key == t.key) {
                beginRemoveRows({}, j, j);
                tiles_.removeAt(j);
                endRemoveRows();
                break;
            }
        }
        beginInsertRows({}, i, i);
        tiles_.insert(i, t);
        endInsertRows();
    }
    if (int(tiles_.size()) != before)
        emit countChanged();
}

}  // namespace casoru
