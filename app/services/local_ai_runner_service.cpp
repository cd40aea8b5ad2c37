#include "app/services/local_ai_runner_service.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

LocalAiRunnerService& LocalAiRunnerService::instance()
{
    return ServiceRegistry::current().get<LocalAiRunnerService>();
}

QCoro::Task<> LocalAiRunnerService::startIfNeeded(bool force)
{
    if (started_ && !force)
        co_return;
    started_ = true;
    ++starts_;
    // The runner's program and its installer come with the face recognition
    // and detector features; until they are installed there is nothing to run.
    debugPrint(QStringLiteral("[LocalAiRunner] no local runner installed"));
}

}  // namespace casoru
