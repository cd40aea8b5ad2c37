#include "app/features/calls/presentation/call_engine_screen_share.h"

#include <exception>
#include <functional>

#include "app/core/service_registry.h"
#include "app/features/calls/presentation/screen_source_picker_state.h"
#include "app/services/call_manager.h"

namespace casoru {

namespace call_engine_screen_share {

CallManager* shareEngine()
{
    ServiceRegistry* registry = ServiceRegistry::currentOrNull();
    return registry ? registry->tryGet<CallManager>() : nullptr;
}

constexpr const char* kNeedsVideoSender = "Screen sharing needs an active video sender";

// The engine's refusals are sentences for the user; the stack's own
// failures are not, and the screens give their general text for them.
QCoro::Task<> shareThroughEngine(std::function<QCoro::Task<>(CallManager&)> step)
{
    CallManager* engine = shareEngine();
    if (!engine)
        throw ScreenShareFailure(QString::fromLatin1(CallScreenShareActions::kNotAvailable));
    std::exception_ptr failure;
    QString text;
    try {
        co_await step(*engine);
    } catch (const ScreenShareError& refused) {
        text = QString::fromUtf8(refused.what());
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!text.isEmpty())
        throw ScreenShareFailure(text);
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace call_engine_screen_share

using call_engine_screen_share::kNeedsVideoSender;
using call_engine_screen_share::shareEngine;
using call_engine_screen_share::shareThroughEngine;

// The share entries start or switch only while the call can carry a share;
// a running share can always be changed or stopped.
bool CallEngineScreenShare::canShareScreen() const
{
    CallManager* engine = shareEngine();
    return engine && (engine->isScreenSharing() || engine->canShareScreen());
}

QString CallEngineScreenShare::refusal() const
{
    CallManager* engine = shareEngine();
    if (!engine || !engine->callsAvailable())
        return QString::fromLatin1(kNotAvailable);
    return QString::fromLatin1(kNeedsVideoSender);
}

std::optional<QString> CallEngineScreenShare::screenSourceId() const
{
    CallManager* engine = shareEngine();
    return engine ? engine->screenSourceId() : std::nullopt;
}

QCoro::Task<std::optional<QString>> CallEngineScreenShare::chooseSource(std::optional<QString> currentSourceId,
                                                                        QString title)
{
    ScreenSourcePickerState* picker = ServiceRegistry::current().tryGet<ScreenSourcePickerState>();
    if (!picker || !shareEngine())
        co_return std::nullopt;
    auto load = []() -> QCoro::Task<std::vector<ScreenSource>> {
        CallManager* engine = shareEngine();
        if (!engine)
            throw std::runtime_error("the call has ended");
        co_return co_await engine->listScreenSources();
    };
    co_return co_await picker->show(load, std::move(currentSourceId), std::move(title));
}

// Each step is built in its own statement: GCC 12 destroys a lambda that is
// a temporary inside a co_await expression twice, and the second release of
// the captured source id freed it under the picker and the engine.
QCoro::Task<> CallEngineScreenShare::startScreenShare(QString sourceId)
{
    std::function<QCoro::Task<>(CallManager&)> step = [sourceId](CallManager& engine) {
        return engine.startScreenShare(sourceId);
    };
    QCoro::Task<> share = shareThroughEngine(std::move(step));
    co_await share;
}

QCoro::Task<> CallEngineScreenShare::switchScreenSource(QString sourceId)
{
    std::function<QCoro::Task<>(CallManager&)> step = [sourceId](CallManager& engine) {
        return engine.switchScreenSource(sourceId);
    };
    QCoro::Task<> share = shareThroughEngine(std::move(step));
    co_await share;
}

QCoro::Task<> CallEngineScreenShare::toggleScreenShare()
{
    std::function<QCoro::Task<>(CallManager&)> step = [](CallManager& engine) { return engine.toggleScreenShare(); };
    QCoro::Task<> share = shareThroughEngine(std::move(step));
    co_await share;
}

}  // namespace casoru
