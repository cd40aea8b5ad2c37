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
    };

    static constexpr const char* kDefaultVoice = "en-US-AriaNeural";

    explicit HostSpeechJobs(AiHostSession& session, QObject* parent = nullptr);

    void setReplySink(ReplySink sink) { reply_ = std::move(sink); }
    void setLimits(Limits limits) { limits_ = limits; }

    QCoro::Task<> onTtsRequest(QString correlationId, QString backend, Json request);
    QCoro::Task<> onSttRequest(QString correlationId, Json request);

    TtsEngine chosenTtsEngine() const { return chosen_; }
    void setChosenTtsEngine(TtsEngine engine) { chosen_ = engine; }

    // The voice a request names when it is a plain voice name; the default
    // otherwise, so a voice can never become an option of the tool.
    static QString voiceOf(const Json& request);
    // The language an STT request names ("auto" when missing or not a code).
    static QString languageOf(const Json& request);

private:
    QCoro::Task<> ttsEspeak(QString correlationId, QString text);
    QCoro::Task<> ttsEdge(QString correlationId, QString bin, QString text, QString voice);
    QCoro::Task<> answer(QString method, QString correlationId, QString text);

    AiHostSession& session_;
    ReplySink reply_;
    Limits limits_;
    TtsEngine chosen_ = TtsEngine::none;
};

}  // namespace casoru
