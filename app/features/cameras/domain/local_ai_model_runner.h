#pragma once
// One run of a catalog detector model on this computer: the model file, the
// runner scripts published for this platform and the labelled training
// pictures are fetched into a folder of the model under the user's home, and
// the scripts then run one after the other under PythonExecutor, each handed
// the model file, the pictures folder and the camera sources.
//
//   LocalAiModelRunner runner(model, {"rtsp://cam/1", "0"}, {"face::Alice"}, onStatus, onOutput, confirm);
//   co_await runner.runDetectorRunners();   // throws with the run's failure text
//   runner.cancel();                        // from a button, while it runs
//
// Layout: <home>/casoru/<model folder>/{model,runners,pictures/<label folder>}.
// Files already there are reused while they still match: their SHA-256 when
// the catalog gives one, else their length (catalog size or the answer to a
// HEAD). Every download is https and streams into a temporary file that only
// replaces the target once complete, so a transfer cut short leaves nothing
// that a later run would take.
//
// Downloaded code is checked: every file of a runner (scripts and the files
// beside them) needs its catalog SHA-256 and is fetched only with one; a
// download that does not match it is never written into the runners folder,
// and every runner file is checked again before each runner starts ("Runner
// \"<name>\" failed its integrity check" refuses the run). The model file
// is checked the same way when the catalog gives its digest; one without a
// digest is used only once the user agreed through `confirm`, an answer kept
// per user and file digest, so a changed file is asked about again.
//
// Camera sources that carry credentials (a user name or password, or a query
// such as a stream token) never reach a command line, which every local user
// can read: the child gets "env:CASORU_CAMERA_SOURCE_<n>" in their place and
// the address itself in that environment variable; CASORU_CAMERA_SOURCES
// holds every source in order as a JSON list.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/open_work.h"
#include "app/features/cameras/data/ai_models_service.h"

class QProcess;

namespace casoru {

struct FaceWaitSlot;

// The options a runner script declares with add_argument that the run fills.
struct RunnerArgumentProfile {
    std::optional<QString> modelFlag;
    std::optional<QString> picturesFlag;
    std::optional<QString> cameraFlag;
    bool operator==(const RunnerArgumentProfile&) const = default;
};

// A downloaded runner script, ready to run.
struct RunnerExecution {
    QString name;
    QString scriptFile;
    qint64 order = 0;
    std::optional<QString> sampleArgs;
    std::optional<QString> sha256;
};

class LocalAiModelRunner : public QObject, public OpenWork {
    Q_OBJECT
public:
    using TextCallback = std::function<void(const QString&)>;
    // Asked before a file the catalog gives no checksum for runs; the text
    // is the question to put to the user. Answers whether to run it.
    using ConfirmCallback = std::function<QCoro::Task<bool>(QString question)>;

    // A runner that does not end on the terminate request is killed after this.
    static constexpr qint64 kCancelGraceMs = 3000;

    LocalAiModelRunner(AiModelDto model, QStringList cameraSources, QStringList labelKeys, TextCallback onStatus,
                       TextCallback onOutput, ConfirmCallback confirm = {});
    ~LocalAiModelRunner() override;

    // Completes when every runner ended with exit code 0 or the run was
    // cancelled; otherwise throws std::runtime_error with the failure's text.
    QCoro::Task<> runDetectorRunners();
    // Ends the current runner (terminate, then kill after the grace time);
    // no later runner starts. Downloads under way run to their end.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    // The running script's process id, 0 when none runs.
    qint64 currentProcessId() const;

    int endOpenWork() override;

    // The pieces of a run, for the screen and for tests.
    static QString safeName(const QString& text);
    // <home>/casoru, or <documents>/casoru when the home cannot hold it.
    static QString modelRoot();
    static QString modelFolderName(const AiModelDto& model);
    static QString fileNameFromUrl(const QString& url, const QString& fallback);
    // The last segment of a name from outside; empty when that is empty, "." or "..".
    static QString bareFileName(const QString& name);
    static QStringList splitSampleArgs(const QString& sample);
    // The value of one placeholder name, or none.
    static std::optional<QString> placeholderValue(const QString& name, const QString& modelPath,
                                                   const QString& picturesPath, const QStringList& sources);
    static QString replacePlaceholders(const QString& token, const QString& modelPath, const QString& picturesPath,
                                       const QStringList& sources);
    static RunnerArgumentProfile argumentProfileOf(const QString& scriptText);
    // The preference that remembers a user's yes for a file digest.
    static QString trustKey(const QString& userId, const QString& sha256);

    // Sources as the command line carries them, and the environment that
    // holds the ones kept off it.
    struct CameraArguments {
        QStringList argv;
        QHash<QString, QString> environment;
    };
    static CameraArguments cameraArguments(const QStringList& sources);
    static bool sourceCarriesSecret(const QString& source);

    QStringList buildRunnerArgs(const RunnerExecution& run, const QString& modelPath, const QString& picturesPath);

private:
    // what: how a failed integrity check names the file ("Runner \"x\"").
    QCoro::Task<bool> downloadWithProgress(QString label, QString url, QString target,
                                           std::optional<qint64> expectedLength, std::optional<QString> sha256,
                                           QString what);
    QCoro::Task<> checkRunnerFiles();
    QCoro::Task<bool> isLocalFileMatching(QString target, QUrl url, std::optional<qint64> expectedLength,
                                          std::optional<QString> sha256);
    QCoro::Task<std::optional<QString>> downloadModel(QString folder);
    QCoro::Task<QList<RunnerExecution>> downloadPlatformRunners(QString folder);
    QCoro::Task<> downloadPictures(QString folder, QString userId);
    QCoro::Task<> fetchPicture(QUrl address, QString file);
    QCoro::Task<> checkFileMayRun(QString path, std::optional<QString> sha256, QString what, QString userId);
    QCoro::Task<> runPythonRunners(QList<RunnerExecution> runs, QString modelPath, QString picturesPath);
    QCoro::Task<int> runOne(RunnerExecution run, QStringList args, QHash<QString, QString> environment);
    RunnerArgumentProfile profileFor(const QString& scriptPath);
    void readOutput(bool standardError);
    void status(const QString& text);
    void endProcess(QProcess* process);

    AiModelDto model_;
    QStringList cameraSources_;
    QStringList labelKeys_;
    TextCallback onStatus_;
    TextCallback onOutput_;
    ConfirmCallback confirm_;
    bool cancelled_ = false;
    QPointer<QProcess> current_;
    std::shared_ptr<FaceWaitSlot> exitSlot_;
    QStringDecoder stdoutDecoder_{QStringDecoder::Utf8};
    QStringDecoder stderrDecoder_{QStringDecoder::Utf8};
    bool badOutput_ = false;
    QHash<QString, RunnerArgumentProfile> profiles_;
    // Every runner file of this run, with the digest it must keep.
    struct RunnerFile {
        QString what;
        QString path;
        QString sha256;
    };
    QList<RunnerFile> runnerFiles_;
    // Downloads refused for their checksum, as the run's failure texts.
    QStringList integrityFailures_;
};

}  // namespace casoru
