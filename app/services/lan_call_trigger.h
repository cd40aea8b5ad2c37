#pragma once
// Switches the call engine's LAN signalling on while the connection mode is
// localOnly and off in every other mode. The switch-overs run one after
// another in the order of the mode changes, so the server and beacons of one
// LAN period are closed before the next period opens; a failing step (the
// beacon port taken) leaves LAN signalling off until the next change.
//
//   LanCallTrigger& trigger = LanCallTrigger::instance();
//   trigger.attach();                         // once, after the connectivity controller starts
//   co_await trigger.settled();               // tests: every queued step has run
//
// LAN mode announces the signed-in user with their saved account's label
// (display name, else e-mail, else the user id); signed out, it stays off.

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

#include "app/platform/conn_mode.h"

namespace casoru {

class CallManager;
class Completion;
class ConnectivityController;

class LanCallTrigger : public QObject {
    Q_OBJECT
public:
    struct Self {
        QString displayName;
        QString userId;
    };

    static LanCallTrigger& instance();
    explicit LanCallTrigger(QObject* parent = nullptr) : QObject(parent) {}
    ~LanCallTrigger() override;

    // Listens to `controller` (the app's by default) once and follows its
    // mode at once and after every change; `engine` is the app's by default.
    // A second call does nothing.
    void attach(ConnectivityController* controller = nullptr, CallManager* engine = nullptr);
    bool isAttached() const { return attached_; }
    // Completes when every step queued so far has run.
    QCoro::Task<> settled();
    // How many steps ran, and the last one's mode (tests, logs).
    int stepsRun() const { return stepsRun_; }

    // The own identity for LAN mode; nullopt when nobody is signed in.
    static QCoro::Task<std::optional<Self>> resolveSelf();

private:
    void reconcile(ConnMode mode);
    QCoro::Task<> drain();
    QCoro::Task<> enable();
    QCoro::Task<> disable();

    bool attached_ = false;
    QPointer<CallManager> engine_;
    std::deque<ConnMode> queue_;
    bool draining_ = false;
    int stepsRun_ = 0;
    std::shared_ptr<Completion> idle_;
};

}  // namespace casoru
