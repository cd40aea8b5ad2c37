#pragma once
// Installs, checks, deletes and opens the model catalog's entries, each by
// its kind: the whisper engine through its setup, Piper, ONNX and neural
// voices through their engines, the system's built-in engines need nothing,
// and every other entry is a file of the on-device runtime, which refuses
// it (OnDeviceAiUnavailableException).
//
//   ModelManager manager(tokens);                         // a HfTokenStorage
//   ProgressStream s = manager.install(entry);            // 0..100, then done or one error
//   s.listen(onPercent, onError, onDone);
//   const bool there = co_await manager.isInstalled(entry);
//   co_await manager.open(entry);                         // always throws here
//
// Installs run once per model id for the whole root, whichever manager
// started them: a second install of an id that is installing follows the
// running one's events (from its first) instead of writing the same files
// again, and a delete of it waits for the install to end, so no half-written
// voice is left. A gated runtime model without the user's own hub token
// asks the backend's default token once; it stays in memory for the run,
// never stored or logged. Copying a stranded model file to another volume
// runs on a worker thread.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "app/local_ai/model_entry.h"
#include "app/local_ai/on_device_llm_runtime.h"
#include "app/local_ai/progress_stream.h"

namespace casoru {

class HfTokenStorage;

// "Not enough free memory … Free now: <free> MB, this model needs about ~<need> MB."
class MemoryTooLowException : public std::runtime_error {
public:
    MemoryTooLowException(qint64 freeMb, qint64 neededMb);
    qint64 freeMb() const { return freeMb_; }
    qint64 neededMb() const { return neededMb_; }

private:
    qint64 freeMb_;
    qint64 neededMb_;
};

// A gated model without any hub token; names the hub's host.
class GatedModelMissingTokenException : public std::runtime_error {
public:
    explicit GatedModelMissingTokenException(const QString& hubHost);
};

// A failure whose text form is "Bad state: " and the message.
class ModelStateError : public std::runtime_error {
public:
    explicit ModelStateError(const QString& message);
};

enum class ModelKind { whisperCli, piperVoice, onnxVoice, neuralVoice, platformEngine, runtimeModel };

class ModelManager {
public:
    // Below this much free memory (or this much left after the model) a
    // model is not opened.
    static constexpr qint64 kMemoryReserveMb = 1024;
    // A file this size or smaller on disk is no model worth taking over.
    static constexpr qint64 kTakeOverAboveBytes = 1048576;
    static constexpr const char* kRuntimeSubfolder = "local_ai_models";

    using FreeMemorySource = std::function<std::optional<qint64>()>;
    using WhisperSetupRun = std::function<QCoro::Task<bool>(std::function<void(const QString&)> onError,
                                                            std::function<void(double)> onProgress,
                                                            std::function<void(const QString&)> onStage)>;
    // The backend's default hub token ("" when there is none).
    using DefaultTokenSource = std::function<QCoro::Task<QString>()>;

    struct Deps {
        FreeMemorySource freeMemory;   // empty: the system's (MemoryWatchdog::readAvailableMb)
        WhisperSetupRun whisperSetup;  // empty: the root's WhisperCliSetup
    };

    explicit ModelManager(HfTokenStorage& tokens, Deps deps = {});

    static ModelKind kindOf(const ModelEntry& entry);
    // The runtime's file name: the address's last path segment, else the id.
    static QString fileNameOf(const ModelEntry& entry);

    ProgressStream install(const ModelEntry& entry);
    // The events of the install of modelId running in this root (from its
    // first), or none when that model is not installing.
    static std::optional<ProgressStream> followRunning(const QString& modelId);
    QCoro::Task<bool> isInstalled(ModelEntry entry);
    QCoro::Task<> deleteModel(ModelEntry entry);
    [[nodiscard]] QCoro::Task<InferenceModel> open(ModelEntry entry);

    // Start-up hands over the backend's default-token request.
    static void setDefaultTokenSource(DefaultTokenSource source);

private:
    HfTokenStorage& tokens_;
    Deps deps_;
};

}  // namespace casoru
