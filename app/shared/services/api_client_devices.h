#pragma once
// A device kind's own listing: GET "/<REST name>/getByUserId" with the
// user id, through ApiClient's by-user listing (its filters and failures).
//
//   const QList<Json> curtains = co_await fetchByUser(CoverKind::curtain, userId);
//   co_await CoverKindX::open(CoverKind::garageDoor, userId, doorId);

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/shared/models/device_kinds.h"

namespace casoru {

QCoro::Task<QList<Json>> fetchByUser(CoverKind kind, QString userId);
QCoro::Task<QList<Json>> fetchByUser(DetectorKind kind, QString userId);
QCoro::Task<QList<Json>> fetchByUser(SensorKind kind, QString userId);

// The four commands every cover control sends, each one POST of
// ApiClient::coverCommand or coverSetPosition on the kind's controller and
// id parameter; a failure is the client's exception.
enum class CoverCommand { open, close, stop, setPosition };

struct CoverKindX {
    static QCoro::Task<> open(CoverKind kind, QString userId, QString id);
    static QCoro::Task<> close(CoverKind kind, QString userId, QString id);
    static QCoro::Task<> stop(CoverKind kind, QString userId, QString id);
    static QCoro::Task<> setPosition(CoverKind kind, QString userId, QString id, int position);
    // One of the four; position is read only for setPosition.
    static QCoro::Task<> run(CoverCommand command, CoverKind kind, QString userId, QString id, int position = 0);
};

}  // namespace casoru
