#pragma once
// Speech jobs the user's other devices send this computer: text to speech
// (the online edge-tts voice, else the offline espeak-ng) and speech to text
// (whisper-cli with a multilingual model, else the offline English
// recogniser). Each job answers exactly one ChatComplete or ChatError through
// the reply sink. The tools run as child processes with argument lists, each
// bounded in time, in a scratch folder of the job's own that goes with it.
//
// A job never installs or downloads anything: only the serve switches of
// this computer prepare the tools (ensureTtsReady / ensureSttReady), so a job
// lacking its tool is answered at once.
//
//   HostSpeechJobs& speech = AiHostService::instance().speechJobs();
//   co_await speech.onTtsRequest("c1", "", Json{{"text", "hello"}});
//   const bool serving = co_await speech.ensureTtsReady();

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace casoru {

class AiHostSession;
class HostDiscovery;
class HostInstallJobs;
class HostModelJobs;

class HostSpeechJobs : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    // Sends a job's answer ("ChatComplete" or "ChatError", the correlation
    // id, the text); answers whether it went out.
    using ReplySink = std::function<QCoro::Task<bool>(QString method, QString correlationId, QString text)>;

    enum class TtsEngine { none, edgeTts, espeakNg };

    // Time limits of the tools, shorter in tests.
    struct Limits {
        qint64 edgeTtsMs = 60000;
        qint64 ffmpegMs = 60000;
        qint64 espeakMs = 60000;
        qint64 whisperMs = 120000;
        // Each of the Python environment's creation and the pip run.
        qint64 installMs = 300000;
    };

    static constexpr const char* kDefaultVoice = "en-US-AriaNeural";
    // The shipped lock file of edge-tts and its dependencies, with hashes.
    static constexpr const char* kEdgeTtsLock = ":/assets/python/edge_tts_requirements.txt";

    HostSpeechJobs(AiHostSession& session, HostDiscovery& discovery, HostInstallJobs& installs, HostModelJobs& models,
                   QObject* parent = nullptr);

    void setReplySink(ReplySink sink) { reply_ = std::move(sink); }
    void setLimits(Limits limits) { limits_ = limits; }

    QCoro::Task<> onTtsRequest(QString correlationId, QString backend, Json request);
    QCoro::Task<> onSttRequest(QString correlationId, Json request);

    // The serve switches' preparation, each step reported as job progress of
    // "edge-tts" or "whisper". Text to speech: true when edge-tts or espeak-ng
    // can serve; edge-tts is installed into the application's own Python
    // environment from the lock file, once a run (a failure is remembered).
    QCoro::Task<bool> ensureTtsReady();
    // Speech to text: true when whisper-cli has a multilingual model (the
    // small one is downloaded when none is here), or, without whisper-cli,
    // when the offline English recogniser can serve.
    QCoro::Task<bool> ensureSttReady();

    // Tests hand in a lock file of their own.
    void setEdgeTtsLock(QString path) { edgeTtsLock_ = std::move(path); }
    bool edgeTtsInstallFailed() const { return edgeTtsInstallFailed_; }
    // Why a lock file cannot be installed from ("" when it can): every entry
    // pinned to one version with at least one real SHA-256, and no option
    // that would fetch from elsewhere or install anything unpinned.
    static QString lockProblem(const QByteArray& text);

    TtsEngine chosenTtsEngine() const { return chosen_; }
    void setChosenTtsEngine(TtsEngine engine) { chosen_ = engine; }

    // The voice a request names when it is a plain voice name; the default
    // otherwise, so a voice can never become an option of the tool.
    static QString voiceOf(const Json& request);
    // The language an STT request names ("auto" when missing or not a code).
    static QString languageOf(const Json& request);
    // Whether the offline English recogniser may take a job asking for it.
    static bool englishRequested(const QString& language);

private:
    QCoro::Task<> ttsEspeak(QString correlationId, QString text);
    QCoro::Task<> ttsEdge(QString correlationId, QString bin, QString text, QString voice);
    QCoro::Task<> answer(QString method, QString correlationId, QString text);
    QCoro::Task<> sttOffline(QString correlationId, Json request);
    QString edgeTtsLockProblem(QByteArray* lock) const;
    QCoro::Task<bool> pipInstallEdgeTts(QByteArray lock);
    bool pocketsphinxAvailable() const;

    AiHostSession& session_;
    HostDiscovery& discovery_;
    HostInstallJobs& installs_;
    HostModelJobs& models_;
    QString edgeTtsLock_ = QString::fromLatin1(kEdgeTtsLock);
    bool edgeTtsInstallFailed_ = false;
    ReplySink reply_;
    Limits limits_;
    TtsEngine chosen_ = TtsEngine::none;
};

}  // namespace casoru
