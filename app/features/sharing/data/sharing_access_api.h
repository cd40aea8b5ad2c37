#pragma once
// The sharing client's access operations: the preview and decline of an
// invitation, the user's homes, and a person's level and validity window on
// one device. Every failure of a request reaches the caller as ApiException;
// a token or device id that cannot stand as one path segment fails with
// std::invalid_argument before anything is sent.
//
//   const Invitation inv = co_await SharingAccessApi::previewInvitation(token);
//   co_await SharingAccessApi::setAccessLevel(deviceId, "view", userId, email);

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/sharing/data/access_records.h"

namespace casoru {

class SharingAccessApi {
public:
    // GET "/invitations/<token>".
    static QCoro::Task<Invitation> previewInvitation(QString token);
    // POST "/invitations/<token>/decline", no body.
    static QCoro::Task<> declineInvitation(QString token);
    // GET "/homes".
    static QCoro::Task<QList<Home>> myHomes();
    // PUT "/Sharing/access-level" {"sharedUserId"?, "sharedEmail"?, "deviceId",
    // "accessLevel": "view" | "control"}; the person's keys only when not empty.
    static QCoro::Task<> setAccessLevel(QString deviceId, QString level, QString userId, QString email);
    // PUT "/Sharing/expiry" {"sharedUserId"?, "sharedEmail"?, "deviceId",
    // "validFromUtc", "expiresAtUtc"}: both bounds always sent, null when not
    // set, so that two nulls make the share permanent again.
    static QCoro::Task<> setExpiry(QString deviceId, QString userId, QString email, std::optional<QDateTime> validFrom,
                                   std::optional<QDateTime> expiresAt);

    // "/invitations/<token><suffix>", the token as one encoded segment;
    // std::invalid_argument for an empty token, "." or "..".
    static QString invitationPath(const QString& token, const QString& suffix = {});
};

}  // namespace casoru
