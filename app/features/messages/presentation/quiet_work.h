#pragma once
// Background work of the messages screen whose failure changes nothing on
// screen (cache writes, read marks, outbox flushes): it runs on its own and
// a failure only reaches the debug log, as "<what>: <reason>".
//
//   quietly([&db, id] { return db.deleteMessage(me, id); }, "Failed to drop the row");
//   quietly(outbox.flush(me), "Outbox flush failed");

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace casoru::messages {

// How a failure shows in the debug log: an error, or a warning for what the
// screen carries on without.
enum class FailureMark { Error, Warning };

// Writes "[UnifiedMessages] <mark> <what>: <reason>" to the debug log.
void logFailure(const QString& what, const std::exception_ptr& failure, FailureMark mark = FailureMark::Error);

void quietly(std::function<QCoro::Task<>()> work, QString what);
// For a task already running.
void quietly(QCoro::Task<> task, QString what);

}  // namespace casoru::messages
