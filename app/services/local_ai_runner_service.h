#pragma once
// The local AI runner: the helper process that serves this computer's AI
// detector jobs. The splash starts it once a session is usable.

#include <QObject>

#include <qcoro/qcorotask.h>

namespace casoru {

class LocalAiRunnerService : public QObject {
    Q_OBJECT
public:
    static LocalAiRunnerService& instance();

    // Starts the runner once per process; force starts it again.
    QCoro::Task<> startIfNeeded(bool force = false);
    int startCount() const { return starts_; }

private:
    using QObject::QObject;
    bool started_ = false;
    int starts_ = 0;
};

}  // namespace casoru
