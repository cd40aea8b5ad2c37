#pragma once
// The splash screen's decision. With a stored token it opens the cold-start
// grace, checks that the session is usable (refreshing it when needed),
// starts the session's services and replaces itself with "/dashboard";
// otherwise it replaces itself with "/login". Queued deep links are released
// once the way is chosen. The check runs once per splash and ends as soon as
// the splash is gone.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/shared/services/auth_storage.h"

namespace casoru {

// What the splash calls, in the order it calls them. Each defaults to the
// application's service; tests replace them.
struct SplashSteps {
    std::function<QCoro::Task<SessionRecord>()> readSession;
    std::function<void(const QString& userId)> registerPush;  // started, not awaited
    std::function<void()> openGrace;
    std::function<void()> endGrace;
    std::function<QCoro::Task<bool>()> hasUsableSession;
    std::function<void()> startLocalAiRunner;  // started, not awaited
    std::function<void()> warmCallerNames;     // started, not awaited
    std::function<void()> initCallManager;     // started, not awaited
    std::function<void()> warmRealtime;
    // Answers whether a stored call invite was found.
    std::function<QCoro::Task<bool>()> consumeStoredCallPayload;
    std::function<QCoro::Task<>()> ensureCallConsoleVisible;
    std::function<void()> markAppReady;
    // Replaces the splash's own route (`splashRoute`) with `route`.
    std::function<void(QObject* splashRoute, const QString& route)> replaceWith;

    static SplashSteps defaults();
};

class SplashState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The navigator route showing this splash.
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
public:
    explicit SplashState(QObject* parent = nullptr);

    // Runs the check once; later calls do nothing.
    Q_INVOKABLE void start();
    bool started() const { return started_; }
    QObject* route() const { return route_; }
    void setRoute(QObject* route);

    // The steps every new splash uses (tests replace them; null restores the defaults).
    static void setStepsForTesting(std::optional<SplashSteps> steps);
    static bool hasStepsForTesting();
    // Tests that open windows without caring about the splash switch its
    // check off (it would read the real session).
    static void setChecksEnabledForTesting(bool enabled);

signals:
    void routeChanged();

private:
    static QCoro::Task<> check(QPointer<SplashState> self, SplashSteps steps);
    bool started_ = false;
    QPointer<QObject> route_;
};

}  // namespace casoru
