#pragma once
// Blocking and reporting through the service. Both answer the envelope's
// success flag; since the REST client raises ApiException for every
// unsuccessful answer, a call that returns at all answers true.

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

class ModerationApi {
public:
    // POST "/Report/block" {"userId": userId}
    static QCoro::Task<bool> block(QString userId);
    // POST "/Report" {"targetType", "targetId" (when given), "reason",
    // "details" (when not empty), "reportedText" (when not empty)}
    static QCoro::Task<bool> report(QString targetType, std::optional<QString> targetId, QString reason,
                                    QString details, QString reportedText);
};

}  // namespace casoru
