#pragma once
// Background work of the messages screen whose failure changes nothing on
// screen (cache writes, read marks, outbox flushes): it runs on its own and
// a failure only reaches the debug log, as "<what>: <reason>".
//
//   quietly([&db, id] { return db.deleteMessage(me, id); }, "Failed to drop the row");
//   quietly(outbox.flush(me), "Outbox flush failed");

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace casoru::messages {

void quietly(std::function<QCoro::Task<>()> work, QString what);
// For a task already running.
void quietly(QCoro::Task<> task, QString what);

}  // namespace casoru::messages
