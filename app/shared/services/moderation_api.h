#pragma once
// Blocking, unblocking and reporting through the service, and the list of
// users the signed-in user blocked. block, unblock and report answer the
// envelope's success flag; since the REST client raises ApiException for
// every unsuccessful answer, a call that returns at all answers true.

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

// One row of the blocked list; every field empty when missing.
struct BlockedUser {
    QString userId;
    QString name;
    QString email;
    QString pictureUrl;

    // The trimmed name; else the trimmed e-mail; else the user id, cut to
    // its first 8 characters and "…" when longer.
    QString label() const;
};

class ModerationApi {
public:
    // POST "/Report/block" {"userId": userId}
    static QCoro::Task<bool> block(QString userId);
    // DELETE "/Report/block/<userId>", the id as one encoded segment.
    static QCoro::Task<bool> unblock(QString userId);
    // GET "/Report/blocked": the rows under the data object's "value", else
    // "items"; an element that is not an object is a user id; rows without
    // an id are dropped.
    static QCoro::Task<QList<BlockedUser>> blocked();
    // POST "/Report" {"targetType", "targetId" (when given), "reason",
    // "details" (when not empty), "reportedText" (when not empty)}
    static QCoro::Task<bool> report(QString targetType, std::optional<QString> targetId, QString reason,
                                    QString details, QString reportedText);
};

}  // namespace casoru
