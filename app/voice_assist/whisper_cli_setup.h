#pragma once
// Installs whisper.cpp's command-line program `whisper-cli` and its speech
// model into the setup folder (<support>/whisper_cli), or finds an installed
// program, and remembers both paths in the preferences. The engine of kind
// whisperCli only reads them.
//
//   WhisperCliSetup& setup = ServiceRegistry::current().get<WhisperCliSetup>();
//   const bool ok = co_await setup.runFullSetup(onError, onProgress, onStatus);
//   const WhisperCliStatus s = co_await setup.readStatus();   // both paths: installed
//
// Where the program comes from is a setting per platform (address, the
// executable's name inside the archive, the archive's SHA-256): an empty
// address means the program is looked for instead (PATH, ~/.local/bin,
// /usr/local/bin). The model's address and SHA-256 are settings too. Every
// download goes through PinnedDownload, so no partial or unverified file is
// ever taken for an installed one. A second runFullSetup while one runs
// joins it: its callbacks hear the rest of that run, and it gets its answer.
//
// Failures never reach the caller as exceptions of runFullSetup: the error
// callback hears "Whisper setup failed: …" and the answer is no.

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace casoru {

struct WhisperCliStatus {
    std::optional<QString> binaryPath;
    std::optional<QString> modelPath;
    bool installed() const { return binaryPath && modelPath; }
};

// Where one platform's program comes from.
struct WhisperCliSource {
    QString url;  // https; empty: discover an installed program instead
    QString executable;
    QString sha256;  // of the archive
};

// Settings of the installation, read from the "whisperCli" object of the
// configuration file (appConfigPath()):
//
//   "whisperCli": {"sources": {"linux-x64": {"url": "https://…/whisper-bin.zip",
//                                            "executable": "whisper-cli", "sha256": "<hex>"}},
//                  "modelUrl": "https://…/ggml-base.en.bin", "modelSha256": "<hex>",
//                  "smallModelUrl": "https://…/ggml-small.bin", "smallModelSha256": "<hex>"}
//
// The small model is the multilingual one the AI host fetches for the
// user's other devices.
//
// An invalid value keeps its default and is described in problems.
struct WhisperCliSettings {
    QMap<QString, WhisperCliSource> sources;
    QString modelUrl;
    QString modelSha256;
    QString smallModelUrl;
    QString smallModelSha256;

    static WhisperCliSettings builtInDefaults();
    static WhisperCliSettings fromConfigJson(const QByteArray& json, QStringList* problems = nullptr);
    // The configuration file's, read on first use in this root, unless installed.
    static const WhisperCliSettings& current();
    static void install(const WhisperCliSettings& settings);
};

// A failed step; text() is what runFullSetup puts after its prefix.
class WhisperSetupError : public std::runtime_error {
public:
    explicit WhisperSetupError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

class WhisperCliSetup {
public:
    using TextCallback = std::function<void(const QString&)>;
    using ProgressCallback = std::function<void(double)>;

    static constexpr const char* kBinPathKey = "voiceAssist.whisperCli.binPath";
    static constexpr const char* kModelPathKey = "voiceAssist.whisperCli.modelPath";
    static constexpr const char* kArchiveName = "whisper-bin.zip";
    static constexpr const char* kExtractedName = "extracted";
    static constexpr const char* kModelName = "ggml-base.en.bin";
    // A model copy larger than this is kept; one this size or smaller is fetched again.
    static constexpr qint64 kModelKeepAboveBytes = 104857600;

    WhisperCliSetup();
    ~WhisperCliSetup();

    // "<os>-<cpu>" of the running system: "linux-x64", "windows-x64", "macos-arm64"…
    static QString platformKey();
    // <support folder>/whisper_cli, created (private) when needed.
    static QString baseDir();
    static QString notFoundText();
    static QString notConfiguredText();

    bool autoDownloadSupported() const;
    // Yes when the program and the model are in place.
    QCoro::Task<bool> runFullSetup(TextCallback onError, ProgressCallback onProgress, TextCallback onStatus);
    // These throw WhisperSetupError.
    QCoro::Task<QString> downloadBinary(ProgressCallback onProgress);
    QCoro::Task<std::optional<QString>> tryDiscoverBinary();
    QCoro::Task<QString> downloadModel(ProgressCallback onProgress);

    QCoro::Task<std::optional<QString>> getBinaryPath();
    QCoro::Task<std::optional<QString>> getModelPath();
    QCoro::Task<> setBinaryPath(QString path);
    QCoro::Task<> setModelPath(QString path);
    QCoro::Task<WhisperCliStatus> readStatus();
    // Empties the setup folder and forgets both paths; never fails.
    QCoro::Task<> clear();

    // Where discovery looks besides PATH, in order (replaceable by tests).
    QStringList& discoveryCandidates() { return candidates_; }

    // The transcript text of whisper-cli's JSON output.
    static QString parseWhisperJson(const QString& content);

private:
    struct Flight;
    QCoro::Task<bool> runFullSetupNow(std::shared_ptr<Flight> flight);

    std::shared_ptr<Flight> flight_;
    QStringList candidates_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace casoru
