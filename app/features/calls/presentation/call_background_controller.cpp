/*
 * Holds the background effect in force and tells the views when it changes. The setters derive the
 * next state with copyWith and hand it to set, the one place that writes state_ and emits the
 * signal. instance creates the controller inside the current registry and ties it to the call
 * engine found there, whose reset signal runs setNone.
 */
#include "app/features/calls/presentation/call_background_controller.h"

#include <QFileInfo>
#include <QImageReader>
#include <QQmlEngine>

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"

namespace casoru {

CallBackgroundController::CallBackgroundController(QObject* parent) : QObject(parent) {}

CallBackgroundController& CallBackgroundController::instance()
{
    ServiceRegistry& registry = ServiceRegistry::current();
    if (CallBackgroundController* controller = registry.tryGet<CallBackgroundController>())
        return *controller;
    auto made = std::make_unique<CallBackgroundController>();
    // Done only at creation. If the registry has no engine yet, nothing is connected, and later
    // calls to instance return early without trying again.
    made->follow(registry.tryGet<CallManager>());
    registry.provide<CallBackgroundController>(std::move(made));
    return registry.get<CallBackgroundController>();
}

void CallBackgroundController::follow(CallManager* engine)
{
    // The old connection goes first, so at most one engine can reset the effect; a null engine
    // leaves none.
    disconnect(followed_);
    if (engine)
        followed_ = connect(engine, &CallManager::backgroundEffectResetDue, this, &CallBackgroundController::setNone);
}

QUrl CallBackgroundController::sourceOf(const QString& path)
{
    if (path.startsWith(QLatin1String("assets/")))
        return QUrl(QStringLiteral("qrc:/") + path);
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QUrl CallBackgroundController::imageSource() const
{
    if (!state_.imageAsset)
        return {};
    return sourceOf(*state_.imageAsset);
}

void CallBackgroundController::set(const CallBackgroundState& next)
{
    if (next == state_)
        return;
    state_ = next;
    emit stateChanged();
}

void CallBackgroundController::setNone()
{
    set(state_.copyWith({.mode = CallBackgroundMode::none, .clearImage = true}));
}

// Takes up the strength kept in the state: after setBlurSigma(20) and setNone, this blurs at 20
// again.
void CallBackgroundController::setBlur()
{
    set(state_.copyWith({.mode = CallBackgroundMode::blur, .blurSigma = state_.blurSigma}));
}

void CallBackgroundController::setBlurSigma(double sigma)
{
    set(state_.copyWith({.blurSigma = sigma}));
}

bool CallBackgroundController::setImage(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QUrl source = sourceOf(path);
    // The reader wants a file name, not a URL, so "qrc:/assets/a.jpg" becomes ":/assets/a.jpg",
    // Qt's path form for bundled resources.
    QImageReader reader(source.isLocalFile() ? source.toLocalFile() : QLatin1Char(':') + source.path());
    // Format and size are checked before the state is touched, so a refused picture leaves the
    // earlier effect standing.
    if (!reader.canRead() || reader.size().isEmpty())
        return false;
    set(state_.copyWith({.mode = CallBackgroundMode::image, .imageAsset = path}));
    return true;
}

QCoro::Task<> CallBackgroundController::applyToSession()
{
    co_return;
}

CallBackgroundController* CallBackgroundControllerSingleton::create(QQmlEngine*, QJSEngine*)
{
    CallBackgroundController* controller = &CallBackgroundController::instance();
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

}  // namespace casoru
