#pragma once
// A device kind's own listing: GET "/<REST name>/getByUserId" with the
// user id, through ApiClient's by-user listing (its filters and failures).
//
//   const QList<Json> curtains = co_await fetchByUser(CoverKind::curtain, userId);

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/shared/models/device_kinds.h"

namespace casoru {

QCoro::Task<QList<Json>> fetchByUser(CoverKind kind, QString userId);
QCoro::Task<QList<Json>> fetchByUser(DetectorKind kind, QString userId);
QCoro::Task<QList<Json>> fetchByUser(SensorKind kind, QString userId);

}  // namespace casoru
