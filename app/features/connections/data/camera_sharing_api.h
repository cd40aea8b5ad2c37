#pragma once
// What the user shares with a connected person: the complete list of device
// ids shared with each person, read from "/Sharing/my-shares" and replaced
// whole with "/Sharing/share".
//
//   const QStringList shared = co_await CameraSharingApi::sharedWith(userId);
//   co_await CameraSharingApi::setShared(userId, {plugId, cameraId});

#include <QString>
#include <QStringList>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class CameraSharingApi {
public:
    // The device ids of the first share with that person (none shared: an
    // empty list). Fails with ApiException, or with JsonTypeError when the
    // share list or its device ids are not lists.
    static QCoro::Task<QStringList> sharedWith(QString sharedUserId);
    // PUT "/Sharing/share" {"sharedUserId", "deviceIds"}: these and no others.
    static QCoro::Task<> setShared(QString sharedUserId, QStringList deviceIds);
    // DELETE "/Sharing/share" {"sharedUserId"}: everything shared with that person.
    static QCoro::Task<> revokeAll(QString sharedUserId);

    // The shares of a my-shares answer's data: "value", else "data", "Data", "items".
    static QStringList deviceIdsIn(const std::optional<nlohmann::ordered_json>& data, const QString& sharedUserId);
};

}  // namespace casoru
