#pragma once
// The on-device language-model runtime as this system has it: a facade that
// runs no model. Installing a model file through it and activating a model
// both fail with OnDeviceAiUnavailableException; the assistant runs on the
// user's hub or in the cloud instead.
//
//   OnDeviceLlmRuntime::getActiveModel(PreferredBackend::gpu);   // throws OnDeviceAiUnavailableException
//   co_await ModelFileInstaller::install(address, onProgress);   // throws it too

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace casoru {

// what() is the text form users see: "OnDeviceAiUnavailableException: " and the message.
class OnDeviceAiUnavailableException : public std::runtime_error {
public:
    static constexpr const char* kMessage = "On-device AI now runs on your CaSORU Hub / cloud.";
    OnDeviceAiUnavailableException();
    QString message() const { return QString::fromUtf8(kMessage); }
};

enum class PreferredBackend { cpu, gpu };

// The loaded-model handle an activation would answer; never made here.
struct InferenceModel {};

class OnDeviceLlmRuntime {
public:
    static void initialize() {}
    static bool isModelInstalled(const QString& fileName);
    static void deleteModel(const QString& fileName);
    static InferenceModel getActiveModel(PreferredBackend backend);
};

class ModelFileInstaller {
public:
    // A download address or a file already on disk; fails at once.
    static QCoro::Task<> install(QString source, std::function<void(int)> onProgress);
};

}  // namespace casoru
