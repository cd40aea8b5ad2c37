#pragma once
// A one-time completion signal that any number of coroutines can wait on
// (the refresh in flight, the saved-accounts write chain). Waiting never
// fails; a time-out answers false.
//
//   auto done = std::make_shared<Completion>();
//   ... elsewhere: co_await waitFor(done, 15000);
//   done->finish();

#include <QObject>

#include <memory>

#include <qcoro/qcorotask.h>

namespace casoru {

class Completion : public QObject {
    Q_OBJECT
public:
    bool isFinished() const { return finished_; }
    // Completes once; later calls do nothing.
    void finish();

signals:
    void done();

private:
    bool finished_ = false;
};

// Waits until completion finishes (true) or timeoutMs passes on the
// application clock (false); a negative time-out waits for ever.
QCoro::Task<bool> waitFor(std::shared_ptr<Completion> completion, qint64 timeoutMs = -1);

}  // namespace casoru
