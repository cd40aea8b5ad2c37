#include "app/local_ai/on_device_llm_runtime.h"

#include <string>

namespace casoru {

OnDeviceAiUnavailableException::OnDeviceAiUnavailableException()
    : std::runtime_error(std::string("OnDeviceAiUnavailableException: ") + kMessage)
{}

bool OnDeviceLlmRuntime::isModelInstalled(const QString& fileName)
{
    Q_UNUSED(fileName);
    return false;
}

void OnDeviceLlmRuntime::deleteModel(const QString& fileName)
{
    Q_UNUSED(fileName);
}

InferenceModel OnDeviceLlmRuntime::getActiveModel(PreferredBackend backend)
{
    Q_UNUSED(backend);
    throw OnDeviceAiUnavailableException();
}

QCoro::Task<> ModelFileInstaller::install(QString source, std::function<void(int)> onProgress)
{
    Q_UNUSED(source);
    Q_UNUSED(onProgress);
    throw OnDeviceAiUnavailableException();
    co_return;
}

}  // namespace casoru
