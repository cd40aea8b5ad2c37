/*
 * Drives the hands-free loop: listen, get an answer, speak it, listen again, until stop(), a
 * failure or dispose(). start() fetches the voice profile, checks the provider and enters
 * listenTurn(), which takes one of two roads: the speech engine, ask callback and spoken reply
 * through onHeard(), or recorded clips posted to the backend through backendLoop(), which falls
 * back to the first road when the backend fails. Each start takes a new number from run_; steps
 * carry it and test alive(run) after their waits. They also hold a QPointer, because the
 * controller may be destroyed while they wait.
 */
#include "app/features/voice_ai/domain/voice_conversation_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/support/data/support_link.h"
#include "app/features/voice_ai/data/voice_turn_answer.h"
#include "app/platform/app_config.h"
#include "app/platform/audio_player.h"
#include "app/platform/preferences_store.h"
#include "app/platform/private_audio_files.h"
#include "app/services/voice_recorder_service.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/url_builder.h"
#include "app/voice_assist/voice_stt_service.h"
#include "app/voice_assist/voice_tts_service.h"

namespace casoru {

namespace {

const QString kNoProviderSentence = QStringLiteral("No working AI provider. Set one up in Settings → AI Provider.");
const QString kNoSpeechSentence = QStringLiteral(
    "Speech recognition isn't available here. Install/allow a speech engine, or pick Whisper in Voice settings.");

// Removes a clip or a spoken answer whichever way its turn ends.
class TurnFile {
public:
    TurnFile() = default;
    explicit TurnFile(QString path) : path_(std::move(path)) {}
    // A copy would delete the file a second time, or while the other still needs it.
    TurnFile(const TurnFile&) = delete;
    TurnFile& operator=(const TurnFile&) = delete;
    ~TurnFile() { remove(); }
    void remove()
    {
        // The path is cleared as the file goes, so an early remove() leaves nothing for the
        // destructor to do.
        if (!path_.isEmpty())
            QFile::remove(std::exchange(path_, QString()));
    }

private:
    QString path_;
};

QString failureText(const std::exception_ptr& failure)
{
    const QString text = describeException(failure);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// The provider check: none when the loop may begin, else the sentence to show.
QCoro::Task<std::optional<QString>> providerProblemOrThrow()
{
    // A failure here or in the test below is left to providerProblem(), which turns it into the
    // general sentence.
    const AiProviderConfig config = co_await AiProviderApi::getConfig();
    const QString& id = config.provider;
    // These three ids are tested with a call; any other provider passes as soon as its settings
    // could be read.
    if (id != QLatin1String("local") && id != QLatin1String("hub") && id != QLatin1String("computer"))
        co_return std::nullopt;
    const auto given = [](const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    AiProviderApi::TestOptions options;
    options.baseUrl = given(config.baseUrl);
    options.hostDeviceId = given(config.hostDeviceId);
    options.backend = given(config.backend);
    const AiTestResult result = co_await AiProviderApi::test(id, given(config.model), options);
    if (result.ok)
        co_return std::nullopt;
    const QString name = config.providerName.isEmpty() ? id : config.providerName;
    co_return QStringLiteral("Your AI provider \"") + name + QStringLiteral("\" isn't reachable: ") + result.message +
        QStringLiteral(". Open AI Provider settings to pick a working one.");
}

QCoro::Task<std::optional<QString>> providerProblem()
{
    // Two layers: the outer one stays empty if the check threw, the inner one is empty if the
    // provider is fine.
    std::optional<std::optional<QString>> problem;
    try {
        problem.emplace(co_await providerProblemOrThrow());
    } catch (...) {
    }
    if (!problem)
        co_return kNoProviderSentence;
    const std::optional<QString> answer = *problem;
    co_return answer;
}

QCoro::Task<std::unique_ptr<VoiceProfile>> fetchProfile()
{
    // Stays null on failure, which useBackendVoice() reads as the local road.
    std::unique_ptr<VoiceProfile> profile;
    try {
        profile = std::make_unique<VoiceProfile>(co_await AiProviderApi::getVoiceProfile());
    } catch (...) {
    }
    co_return profile;
}

QCoro::Task<bool> readyQuietly(QPointer<VoiceSttService> stt)
{
    bool ready = false;
    try {
        if (stt)
            ready = co_await stt->ensureReady([](const QString&) {});
    } catch (...) {
    }
    co_return ready;
}

QCoro::Task<> chooseKindQuietly(QPointer<VoiceSttService> stt, SttEngineKind kind)
{
    try {
        if (stt)
            co_await stt->setEngineKind(kind);
    } catch (...) {
    }
}

// Carries the failure as a value, so that postVoiceTurn() can clear upload_ before it looks at the
// outcome.
struct VoiceTurnExchange {
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
};

// http is held by reference: the caller must keep the client alive until this task ends, as
// postVoiceTurn() does in its own frame.
QCoro::Task<VoiceTurnExchange> voiceTurnExchange(PinnedHttpClient& http, HttpRequest request,
                                                 std::shared_ptr<RequestAbort> abort)
{
    VoiceTurnExchange out;
    try {
        out.response =
            co_await support_link::send(http, std::move(request), VoiceConversationController::kTurnTimeoutMs,
                                        VoiceConversationController::kMaxAnswerBytes, std::move(abort));
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// The voice turn's address under the API base; none unless that is HTTPS.
std::optional<QUrl> voiceTurnUrl()
{
    const QUrl base(apiBaseUrl(), QUrl::StrictMode);
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty())
        return std::nullopt;
    // Trailing slashes are cut because the path added next brings its own.
    QString text = apiBaseUrl();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return UrlBuilder(text).path(QStringLiteral("/Speech/voiceTurn")).build();
}

}  // namespace

VoiceConversationController::VoiceConversationController(Ask ask, QObject* parent)
    : VoiceConversationController(std::move(ask), ServiceRegistry::current().get<SpeechRecorderMaker>().make(), parent)
{}

VoiceConversationController::VoiceConversationController(Ask ask, std::unique_ptr<SpeechRecorder> recorder,
                                                         QObject* parent)
    : QObject(parent),
      ask_(std::move(ask)),
      stt_(std::make_unique<VoiceSttService>()),
      tts_(std::make_unique<VoiceTtsService>()),
      recorder_(std::move(recorder))
{}

VoiceConversationController::~VoiceConversationController()
{
    dispose();
}

bool VoiceConversationController::useBackendVoice() const
{
    return profile_ && profile_->usesBridge();
}

void VoiceConversationController::setPhase(VoicePhase phase)
{
    // After dispose() nothing is changed or signalled, and an equal value is not signalled again;
    // the other setters keep the same rule.
    if (disposed_ || phase_ == phase)
        return;
    phase_ = phase;
    emit phaseChanged();
}

void VoiceConversationController::setHeard(const QString& text)
{
    if (disposed_ || heard_ == text)
        return;
    heard_ = text;
    emit heardChanged();
}

void VoiceConversationController::setReply(const QString& text)
{
    if (disposed_ || reply_ == text)
        return;
    reply_ = text;
    emit replyChanged();
}

void VoiceConversationController::setErrorText(const QString& text)
{
    if (disposed_ || errorText_ == text)
        return;
    errorText_ = text;
    emit errorTextChanged();
}

void VoiceConversationController::fail(const QString& message)
{
    // The sentence is set before the phase, so a listener to phaseChanged() already finds it.
    setErrorText(message);
    setPhase(VoicePhase::error);
    running_ = false;
}

AudioPlayer* VoiceConversationController::player()
{
    // Made on the first spoken answer: a conversation on this computer's
    // road never opens the output.
    if (!player_ && !disposed_)
        player_ = ServiceRegistry::current().get<AudioPlayerMaker>().make();
    // Null once disposed, so callers must test it.
    return player_.get();
}

QCoro::Task<> VoiceConversationController::start()
{
    if (running_ || disposed_)
        co_return;
    // Set before the first wait, so a second start() during the checks returns at once.
    running_ = true;
    const quint64 run = ++run_;
    setErrorText(QString());
    QPointer<VoiceConversationController> self(this);
    co_await ensureProfile();
    // self comes first: alive() may not be called on a destroyed controller. The same order holds
    // after the later waits.
    if (!self || !alive(run))
        co_return;
    const bool ready = co_await providerReady();
    if (!self || !alive(run))
        co_return;
    if (!ready) {
        running_ = false;
        co_return;
    }
    co_await listenTurn(run);
}

QCoro::Task<> VoiceConversationController::ensureProfile()
{
    if (profileLoaded_)
        co_return;
    // Set before the fetch: the profile is asked for once in this controller's life, and a failed
    // fetch is not repeated.
    profileLoaded_ = true;
    QPointer<VoiceConversationController> self(this);
    std::unique_ptr<VoiceProfile> profile = co_await fetchProfile();
    if (self)
        profile_ = std::move(profile);
}

QCoro::Task<bool> VoiceConversationController::providerReady()
{
    QPointer<VoiceConversationController> self(this);
    const std::optional<QString> problem = co_await providerProblem();
    if (!self)
        co_return false;
    if (problem) {
        fail(*problem);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> VoiceConversationController::silence()
{
    // Uses player_ directly, since player() would make one just to stop it.
    if (player_)
        player_->stop();
    QPointer<VoiceTtsService> tts = tts_.get();
    if (tts)
        co_await ignoreFailure(tts->stop());
}

QCoro::Task<> VoiceConversationController::listenTurn(quint64 run)
{
    if (!alive(run))
        co_return;
    QPointer<VoiceConversationController> self(this);
    // Playback ends before the microphone opens, or it could pick up the previous answer.
    co_await silence();
    if (!self || !alive(run))
        co_return;
    // Asked on each entry, so clearing profile_ is enough to move the conversation to the local
    // road.
    if (useBackendVoice()) {
        co_await backendLoop(run);
        co_return;
    }
    const bool ready = co_await ensureSttReady();
    if (!self || !alive(run))
        co_return;
    if (!ready) {
        fail(kNoSpeechSentence);
        co_return;
    }
    setPhase(VoicePhase::listening);
    setHeard(QString());
    // The loop is driven by final results: the controller never stops
    // listening by itself.
    // The turn goes on from the event loop, not from inside the engine's
    // delivery of its result: the next turn hands that engine a new handler.
    const VoiceSttService::TextHandler onFinal = [self, run](const QString& text) {
        if (!self || !self->alive(run))
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, run, text] {
                // Tested a second time, since stop() may run between the result's delivery and
                // this queued call.
                if (self && self->alive(run))
                    spawnGuarded(self->onHeard(run, text), QStringLiteral("voice.conversation.heard"));
            },
            Qt::QueuedConnection);
    };
    const VoiceSttService::TextHandler onPartial = [self, run](const QString& text) {
        if (self && self->alive(run))
            self->setHeard(text);
    };
    bool started = false;
    QString why;
    QPointer<VoiceSttService> stt = stt_.get();
    // listen() can fail by throwing or by returning false; why stays empty in the second case and
    // the message gets a fixed reason.
    try {
        if (stt)
            started = co_await stt->listen(onFinal, onPartial);
    } catch (...) {
        why = failureText(std::current_exception());
    }
    if (!self || !alive(run))
        co_return;
    if (!started)
        fail(QStringLiteral("Microphone error: ") +
             (why.isEmpty() ? QStringLiteral("the microphone did not start listening") : why));
}

QCoro::Task<bool> VoiceConversationController::ensureSttReady()
{
    QPointer<VoiceConversationController> self(this);
    QPointer<VoiceSttService> stt = stt_.get();
    const bool ready = co_await readyQuietly(stt);
    if (ready)
        co_return true;
    // The fallback search runs once per controller; later turns that find no ready engine fail
    // straight away.
    if (!self || !stt || whisperTried_)
        co_return false;
    whisperTried_ = true;
    // The user's stored choice changes only to a kind that gets ready.
    const QString engineKey = QString::fromLatin1(VoiceSttService::kEngineKey);
    const QString priorityKey = QString::fromLatin1(VoiceSttService::kPriorityKey);
    // Read before the first change, so that a search that finds nothing can put both stored values
    // back.
    const std::optional<QString> storedEngine = PreferencesStore::instance().getString(engineKey);
    const std::optional<QStringList> storedPriority = PreferencesStore::instance().getStringList(priorityKey);
    const QList<SttEngineKind> priorityBefore = co_await stt->priority();
    if (!self || !stt)
        co_return false;
    std::optional<SttEngineKind> readyOther;
    const SttEngineKind fallbackKinds[] = {SttEngineKind::whisper, SttEngineKind::whisperCli};
    for (const SttEngineKind kind : fallbackKinds) {
        co_await chooseKindQuietly(stt, kind);
        if (!self || !stt)
            co_return false;
        const bool up = co_await readyQuietly(stt);
        if (!self || !stt)
            co_return false;
        // The service walks its whole priority: another kind may be the one
        // that got ready, and only the kind that did is kept as the choice.
        if (up && stt->preferredKind() == kind)
            co_return true;
        // Say whisper was chosen but a different kind came up: that kind is remembered while
        // whisperCli still gets its try.
        if (up)
            readyOther = stt->preferredKind();
    }
    if (readyOther) {
        // The loop left its last try as the choice, so the kind that came up is chosen again and
        // checked again.
        co_await chooseKindQuietly(stt, *readyOther);
        if (!self || !stt)
            co_return false;
        const bool up = co_await readyQuietly(stt);
        co_return up;
    }
    // Nothing got ready. The service's priority goes back first and the stored values after it, so
    // the preferences end as they were read, whatever the service wrote.
    co_await ignoreFailure(stt->setPriority(priorityBefore));
    if (!self)
        co_return false;
    PreferencesStore& prefs = PreferencesStore::instance();
    // A key that was absent is removed again instead of being stored with a value.
    if (storedEngine)
        prefs.setString(engineKey, *storedEngine);
    else
        prefs.remove(engineKey);
    if (storedPriority)
        prefs.setStringList(priorityKey, *storedPriority);
    else
        prefs.remove(priorityKey);
    co_return false;
}

QCoro::Task<> VoiceConversationController::onHeard(quint64 run, QString text)
{
    if (!alive(run))
        co_return;
    QPointer<VoiceConversationController> self(this);
    const QString said = text.trimmed();
    if (said.isEmpty()) {
        // A blank result is not sent to the callback; the turn just starts over.
        co_await listenTurn(run);
        co_return;
    }
    setHeard(said);
    setPhase(VoicePhase::thinking);
    // The frame keeps the callback, and what it captures, alive while it runs.
    const auto ask = std::make_shared<Ask>(ask_);
    QString answer;
    std::exception_ptr failure;
    try {
        // Without a callback the answer stays empty, speak() returns at once and the loop listens
        // again.
        if (*ask) {
            QCoro::Task<QString> asked = (*ask)(said);
            answer = co_await asked;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopped meanwhile: the answer, or the failure, is dropped unseen.
    if (!self || !alive(run))
        co_return;
    if (failure) {
        fail(QStringLiteral("AI error: ") + failureText(failure));
        co_return;
    }
    setReply(answer);
    setPhase(VoicePhase::speaking);
    co_await speak(answer);
    if (!self || !alive(run))
        co_return;
    // The next final result spawns a new onHeard(), so turns do not nest within one another.
    co_await listenTurn(run);
}

QCoro::Task<> VoiceConversationController::speak(QString text)
{
    if (text.trimmed().isEmpty())
        co_return;
    QPointer<VoiceTtsService> tts = tts_.get();
    // A failed voice does not end the conversation: the reply is already shown and the loop goes
    // on.
    try {
        if (tts)
            co_await tts->speakFor(text, std::nullopt);
    } catch (...) {
    }
}

QCoro::Task<> VoiceConversationController::backendLoop(quint64 run)
{
    QPointer<VoiceConversationController> self(this);
    while (self && alive(run)) {
        // An end of next repeats the loop, ended leaves it, and local and broken both change the
        // road.
        const BackendOutcome outcome = co_await backendTurn(run);
        if (!self)
            co_return;
        if (outcome.end == TurnEnd::ended)
            co_return;
        if (outcome.end == TurnEnd::local || outcome.end == TurnEnd::broken) {
            // For the rest of this controller's life.
            profile_.reset();
            // profile_ is gone, so listenTurn() now takes the local road within the same run.
            if (alive(run)) {
                co_await listenTurn(run);
                co_return;
            }
            // This run is over; the error is shown only if no newer run is going, whose phase it
            // would overwrite.
            if (outcome.end == TurnEnd::broken && !running_)
                fail(QStringLiteral("Voice error: ") + outcome.failure);
            co_return;
        }
    }
}

QCoro::Task<VoiceConversationController::BackendOutcome> VoiceConversationController::backendTurn(quint64 run)
{
    QPointer<VoiceConversationController> self(this);
    if (!recorder_ || !recorder_->hasPermission()) {
        // Reported as ended, not broken, so the loop does not go on to the local road.
        fail(QStringLiteral("Microphone permission not granted."));
        co_return BackendOutcome{TurnEnd::ended, {}};
    }
    setPhase(VoicePhase::listening);
    setHeard(QString());

    const std::optional<QString> path = PrivateAudioFiles::create(QStringLiteral("voice_turn_"), QStringLiteral("wav"));
    if (!path)
        co_return BackendOutcome{TurnEnd::broken, QStringLiteral("the recording file could not be made")};
    // Owns the clip from here, so each return below also deletes it from disk.
    TurnFile clipFile(*path);
    QString problem;
    try {
        co_await recorder_->startAsync(*path);
    } catch (...) {
        problem = failureText(std::current_exception());
    }
    if (!self)
        co_return BackendOutcome{TurnEnd::ended, {}};
    if (!problem.isEmpty())
        co_return BackendOutcome{TurnEnd::broken, problem};

    // A fixed window: the road has no voice-activity detection.
    for (qint64 waited = 0; waited < kClipMs && alive(run); waited += kClipStepMs) {
        // Sleeping in short steps lets the turn notice a stop() after about one step instead of
        // the whole window.
        co_await Clock::sleep(kClipStepMs);
        if (!self)
            co_return BackendOutcome{TurnEnd::ended, {}};
    }
    // Stopped meanwhile: stop() has stopped the recorder, which may already
    // record for a new start.
    if (!alive(run) || !recorder_)
        co_return BackendOutcome{TurnEnd::ended, {}};
    std::optional<QString> stopped;
    try {
        stopped = recorder_->stop();
    } catch (...) {
        problem = failureText(std::current_exception());
    }
    if (!problem.isEmpty())
        co_return BackendOutcome{TurnEnd::broken, problem};
    if (!stopped)
        co_return BackendOutcome{TurnEnd::next, {}};
    // The recorder may name a file other than the one asked for. It is deleted too, but only if
    // PrivateAudioFiles owns it; otherwise this guard holds an empty path and does nothing.
    TurnFile recorded(*stopped != *path && PrivateAudioFiles::owns(*stopped) ? *stopped : QString());
    QFile in(*stopped);
    // A missing or too small clip is not posted; the loop records the next one.
    if (!in.exists() || in.size() < kMinClipBytes)
        co_return BackendOutcome{TurnEnd::next, {}};
    if (!in.open(QIODevice::ReadOnly))
        co_return BackendOutcome{TurnEnd::broken, QStringLiteral("the recording could not be read")};
    const QByteArray clip = in.readAll();
    // Closed first, because some systems refuse to delete an open file.
    in.close();
    // Examined: the clip leaves the disk before it travels.
    clipFile.remove();
    recorded.remove();

    setPhase(VoicePhase::thinking);
    const std::optional<VoiceTurnAnswer> answer = co_await postVoiceTurn(clip);
    if (!self || !alive(run))
        co_return BackendOutcome{TurnEnd::ended, {}};
    // No usable answer, whether from a missing address, a failed request or a refused status.
    if (!answer)
        co_return BackendOutcome{TurnEnd::local, {}};
    if (answer->empty)
        co_return BackendOutcome{TurnEnd::next, {}};
    setHeard(answer->transcript);
    setReply(answer->reply);
    setPhase(VoicePhase::speaking);
    // The backend's own audio comes first; without it the reply text goes to speak().
    if (!answer->audio.isEmpty())
        co_await playWav(run, answer->audio);
    else if (!answer->reply.trimmed().isEmpty())
        co_await speak(answer->reply);
    co_return BackendOutcome{TurnEnd::next, {}};
}

QCoro::Task<std::optional<VoiceTurnAnswer>> VoiceConversationController::postVoiceTurn(QByteArray clip)
{
    const std::optional<QUrl> url = voiceTurnUrl();
    if (!url)
        co_return std::nullopt;
    QPointer<VoiceConversationController> self(this);
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("audio/wav")});
    request.body = clip;
    auto abort = std::make_shared<RequestAbort>();
    // Shared with haltMedia(), which aborts the request through it when the conversation stops.
    upload_ = abort;
    PinnedHttpClient http;
    const VoiceTurnExchange sent = co_await voiceTurnExchange(http, std::move(request), abort);
    // Cleared only if it is still this turn's: a newer run may have put its own request there.
    if (self && upload_ == abort)
        upload_.reset();
    if (sent.failure || !sent.response) {
        debugPrint(QStringLiteral("[VoiceTurn] no answer: ") + failureText(sent.failure));
        co_return std::nullopt;
    }
    const HttpResponse& response = *sent.response;
    std::optional<VoiceTurnAnswer> answer = readVoiceTurnAnswer(response.status, response.header("x-transcript"),
                                                                response.header("x-reply"), response.body);
    if (!answer)
        debugPrint(QStringLiteral("[VoiceTurn] refused with HTTP %1").arg(response.status));
    else if (!answer->empty && answer->audio.isEmpty() && !response.body.isEmpty())
        debugPrint(QStringLiteral("[VoiceTurn] the spoken answer is not a WAV file"));
    co_return answer;
}

QCoro::Task<> VoiceConversationController::playWav(quint64 run, QByteArray audio)
{
    QPointer<VoiceConversationController> self(this);
    const std::optional<QString> path =
        PrivateAudioFiles::write(QStringLiteral("voice_reply_"), QStringLiteral("wav"), audio);
    if (!path)
        co_return;
    // The file must last until playback has ended, so its guard lives to the end of this
    // coroutine.
    TurnFile replyFile(*path);
    AudioPlayer* out = alive(run) ? player() : nullptr;
    if (!out)
        co_return;
    auto done = std::make_shared<Completion>();
    playback_ = done;
    const auto finish = [done] { done->finish(); };
    // Connected before playFile(), so an end reported at once is not missed. A failure counts as
    // an end, or the loop would sit out the full bound.
    const QMetaObject::Connection ended = connect(out, &AudioPlayer::finished, done.get(), finish);
    const QMetaObject::Connection failed = connect(out, &AudioPlayer::failed, done.get(), finish);
    out->playFile(*path);
    // An answer that never reports its end holds the loop for a minute at most.
    co_await waitFor(done, kPlaybackBoundMs);
    // The player is reused for later answers, and each handler holds a reference to done; left
    // connected, they would pile up and keep it alive.
    QObject::disconnect(ended);
    QObject::disconnect(failed);
    if (self && playback_ == done)
        playback_.reset();
}

void VoiceConversationController::haltMedia()
{
    if (recorder_) {
        // A recorder that throws must not keep the player, the wait and the upload below from
        // being stopped.
        try {
            recorder_->stop();
        } catch (const std::exception&) {
        }
    }
    if (player_)
        player_->stop();
    // The steps waiting on these wake now and see the loop has ended.
    if (const auto playing = std::exchange(playback_, nullptr))
        playing->finish();
    // The member is emptied before abort(), so a step that wakes inside it finds upload_ no longer
    // its own.
    if (const auto upload = std::exchange(upload_, nullptr))
        upload->abort();
}

void VoiceConversationController::stop()
{
    // Off before anything is halted, so that steps woken by haltMedia() see the end.
    running_ = false;
    // The engines are stopped in spawned tasks that this call does not wait for.
    if (stt_)
        spawnGuarded(ignoreFailure(stt_->stop()), QStringLiteral("voice.conversation.stop"));
    if (tts_)
        spawnGuarded(ignoreFailure(tts_->stop()), QStringLiteral("voice.conversation.stop"));
    haltMedia();
    // An error stays on view after a stop; the next start() clears its sentence.
    if (phase_ != VoicePhase::error)
        setPhase(VoicePhase::idle);
}

void VoiceConversationController::dispose()
{
    // The destructor calls this too, so a second call must do nothing.
    if (disposed_)
        return;
    running_ = false;
    if (stt_)
        spawnGuarded(ignoreFailure(stt_->dispose()), QStringLiteral("voice.conversation.dispose"));
    if (tts_)
        spawnGuarded(ignoreFailure(tts_->dispose()), QStringLiteral("voice.conversation.dispose"));
    haltMedia();
    // From here the setters are mute and player() makes no new one, so the releases below are
    // final.
    disposed_ = true;
    recorder_.reset();
    player_.reset();
}

}  // namespace casoru
