#pragma once
// One item of the local model catalog: a language or vision model for the
// on-device runtime, the whisper command-line engine, a downloadable voice or
// one of the operating system's own speech engines.
//
//   const ModelEntry e = ModelEntry::fromJson(element, CatalogSource::bundled);   // CatalogReadError
//   if (e.supports(ModelTask::chat)) ... e.estimatedRuntimeMb() ...
//   const QList<ModelEntry> all = readCatalogDocument(text, CatalogSource::remote); // CatalogReadError
//
// The reader is strict: a required key that is missing or any key of the
// wrong JSON type makes the element unreadable, and one unreadable element
// voids the whole document it came in (the caller drops that source), so a
// catalog that half-parses never mixes into the list.
//
// Which installer an entry goes to follows from its id and type: "whisper-cli"
// is the whisper engine; ids beginning "piper-", "onnxtts-" and "sherpa-" are
// voices; `CatalogModelType::platform` is an engine built into the system;
// anything else is a model file for the on-device runtime, whose file name is
// the last path segment of `url`.

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace casoru {

// Declaration order matters: the first value is what an unknown name in a
// list falls back to.
enum class ModelTask {
    chat,
    askImage,
    audioScribe,
    promptLab,
    agentSkills,
    stt,
    tts,
    faceDetection,
    objectDetection,
};

enum class ModelModality { text, image, audio, functionCalling, thinking };

enum class ModelFormat {
    task,      // a file ending ".task"
    litertlm,  // a file ending ".litertlm"
};

enum class CatalogSource {
    bundled,  // the shipped asset
    remote,   // the remote catalog and the model hub discovery
};

enum class CatalogModelType { general, gemmaIt, deepSeek, qwen, qwen3, llama, hammer, functionGemma, platform };

// Every value of each enumeration, in declaration order.
const QList<ModelTask>& allModelTasks();

// The value's own name ("askImage"): the JSON form, and the suffix of the
// default-prompt preference keys.
QString modelTaskName(ModelTask task);
QString modelModalityName(ModelModality modality);
QString modelFormatName(ModelFormat format);
QString catalogModelTypeName(CatalogModelType type);
// The task's key word ("ask_image"): the suffix of the active-model
// preference keys, and the task key the pages pass around.
QString modelTaskKey(ModelTask task);
// The text form: "ModelTask.askImage".
QString modelTaskText(ModelTask task);

std::optional<ModelTask> modelTaskFromName(const QString& name);
std::optional<ModelTask> modelTaskFromKey(const QString& key);
std::optional<ModelModality> modelModalityFromName(const QString& name);
std::optional<ModelFormat> modelFormatFromName(const QString& name);
std::optional<CatalogModelType> catalogModelTypeFromName(const QString& name);

// An element of a catalog document that cannot be read (what() says which key).
class CatalogReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ModelEntry {
    QString id;
    QString name;
    QString publisher;  // empty when not known
    QString description;
    QList<ModelTask> tasks;           // never empty
    QList<ModelModality> modalities;  // never empty
    QString url;                      // download address of the file or archive
    qint64 sizeMb = 0;                // megabytes of 1,048,576 bytes
    qint64 minRamMb = 0;              // 0: not stated
    ModelFormat format = ModelFormat::task;
    CatalogModelType modelType = CatalogModelType::gemmaIt;
    QStringList platforms;  // "android", "ios", "windows", "macos", "linux", "web"
    bool gated = false;     // needs a hub token and an accepted licence
    QString licenseName;
    std::optional<QString> licenseUrl;
    CatalogSource source = CatalogSource::bundled;  // not part of the JSON form

    // Reads one element of a catalog document, stamping it with source.
    // Throws CatalogReadError when it is not an object, a required key is
    // missing or a key holds another JSON type than it may.
    static ModelEntry fromJson(const nlohmann::ordered_json& object, CatalogSource source);
    // The element again, keys in the document's order; the source is left out.
    nlohmann::ordered_json toJson() const;

    bool supports(ModelTask task) const { return tasks.contains(task); }
    // Memory needed while running: 1.5 × the download size (halves away from
    // zero), never below minRamMb; minRamMb alone for an entry under 1 MB.
    qint64 estimatedRuntimeMb() const;
    bool isPlatformEngine() const { return modelType == CatalogModelType::platform; }

    bool operator==(const ModelEntry&) const = default;
};

// Reads a catalog document (a JSON array; elements that are not objects are
// skipped). Throws CatalogReadError when the text is not JSON, nests too
// deeply, is not an array, or holds an unreadable element.
QList<ModelEntry> readCatalogDocument(std::string_view text, CatalogSource source);
QList<ModelEntry> readCatalogDocument(const QByteArray& text, CatalogSource source);

// The entries as a catalog document (JSON text).
QByteArray writeCatalogDocument(const QList<ModelEntry>& entries);

}  // namespace casoru
