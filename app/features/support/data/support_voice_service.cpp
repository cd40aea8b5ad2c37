/*
 * Runs one voice turn at a time: startRecording() opens a private file, stopAndSend() posts it and
 * reads the answer, and play() gives the reply out. recording_ holds the open recording's path,
 * and conversationId_ links one turn to the next until hangUp() closes the conversation. files_
 * lists what dispose() must delete, while afterPlayback_ marks files that go as soon as they have
 * played. The object may be destroyed or disposed while a coroutine waits, so members are touched
 * after a wait only once that has been checked.
 */
#include "app/features/support/data/support_voice_service.h"

#include <QFile>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/features/support/data/support_ai_service.h"
#include "app/features/support/data/support_link.h"
#include "app/platform/audio_player.h"
#include "app/platform/private_audio_files.h"
#include "app/services/voice_recorder_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

using VoiceJson = nlohmann::ordered_json;

const QString kSupportVoiceTag = QStringLiteral("support_ai_voice");

// A missing key and a null both read as empty text; any other type throws, which makes the whole
// answer unreadable.
QString voiceTextOf(const VoiceJson& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw SupportAnswerError(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

// Lowercasing first makes the match ignore case, so "Busy right now" counts as well.
bool voiceBodyLooksBusy(const QString& body)
{
    const QString lower = body.toLower();
    return SupportAiService::looksLikeProvidersBusy(lower) || lower.contains(QLatin1String("busy right now"));
}

}  // namespace

SupportVoiceAnswer SupportVoiceService::readTurnAnswer(const QByteArray& body)
{
    const VoiceJson doc = parseJsonBounded(body);
    if (doc.is_discarded() || !doc.is_object())
        throw SupportAnswerError("the answer is not a JSON object");
    SupportVoiceAnswer answer;
    const QString id = voiceTextOf(doc, "conversation_id");
    // An empty id stays unset, so that no later turn or close request is built with an empty one.
    if (!id.isEmpty())
        answer.conversationId = id;
    const QString audio = voiceTextOf(doc, "audio_base64");
    if (!audio.isEmpty()) {
        // Without the abort option Qt skips illegal characters and would return damaged audio.
        // Letters outside Latin-1 become "?" in toLatin1(), which is not Base64 either, so they
        // fail here too.
        const auto decoded = QByteArray::fromBase64Encoding(audio.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw SupportAnswerError("\"audio_base64\" is not Base64");
        answer.audio = *decoded;
    }
    answer.transcript = voiceTextOf(doc, "transcript");
    answer.replyText = voiceTextOf(doc, "reply_text");
    answer.detectedLanguage = voiceTextOf(doc, "detected_language");
    answer.gateAction = voiceTextOf(doc, "gate_action");
    return answer;
}

// The order decides: 401 and 403 win whatever the body says, and 503 is busy without looking at
// it. A 500 whose body contains "busy right now" gives the busy sentence, any other 500 the
// general one.
QString SupportVoiceService::voiceUserMessageFor(int status, const QString& body)
{
    if (status == 401 || status == 403)
        return QStringLiteral("Support sign-in failed — please sign out and back in.");
    if (status == 503 || voiceBodyLooksBusy(body))
        return SupportAiService::busySentence();
    return QStringLiteral("Support is temporarily unavailable — please try again shortly.");
}

SupportVoiceService::SupportVoiceService(QObject* parent)
    : SupportVoiceService(ServiceRegistry::current().get<SpeechRecorderMaker>().make(), parent)
{}

SupportVoiceService::SupportVoiceService(std::unique_ptr<SpeechRecorder> recorder, QObject* parent)
    : QObject(parent), recorder_(std::move(recorder))
{}

// Returns null after dispose(), or when the maker supplies no player; play() then does nothing.
AudioPlayer* SupportVoiceService::player()
{
    // Made on first play: a screen that never plays never opens the output.
    if (!player_ && !disposed_) {
        player_ = ServiceRegistry::current().get<AudioPlayerMaker>().make();
        if (player_) {
            // Finishing and failing share this handler, so a reply that cannot be played is
            // deleted as well. Files not marked in afterPlayback_ stay for another play.
            const auto ended = [this] {
                const QString done = std::exchange(playing_, QString());
                if (afterPlayback_.removeAll(done) > 0)
                    forget(done);
            };
            connect(player_.get(), &AudioPlayer::finished, this, ended);
            connect(player_.get(), &AudioPlayer::failed, this, ended);
        }
    }
    return player_.get();
}

SupportVoiceService::~SupportVoiceService()
{
    dispose();
}

bool SupportVoiceService::hasPermission()
{
    return recorder_ && recorder_->hasPermission();
}

// Takes the path off both lists along with the file, so dispose() does not try it again. A file
// that is already gone does no harm.
void SupportVoiceService::forget(const QString& path)
{
    files_.removeAll(path);
    afterPlayback_.removeAll(path);
    QFile::remove(path);
}

void SupportVoiceService::removeAfterPlayback(const QString& path)
{
    if (!afterPlayback_.contains(path))
        afterPlayback_ << path;
}

QCoro::Task<> SupportVoiceService::startRecording()
{
    if (!support_link::base())
        throw SupportVoiceException(SupportAiService::cannotStartSentence());
    QPointer<SupportVoiceService> self(this);
    // Never record the user's voice for a turn that could not be sent.
    const bool in = co_await support_link::signedIn();
    if (!self || disposed_)
        co_return;
    if (!in)
        throw SupportVoiceException(SupportAiService::signInSentence());
    // Returns without an error, so a caller must ask isRecording() to learn whether recording
    // began. recording_ is set only after the recorder has started; until then
    // CallSupportScreenState keeps a second press out with its own starting_ flag.
    if (!recorder_ || recording_)
        co_return;
    const std::optional<QString> path = PrivateAudioFiles::create(QStringLiteral("call_"), QStringLiteral("wav"));
    if (!path)
        throw SupportVoiceException(QStringLiteral("The recording could not be started."));
    // Listed before the wait, so a dispose() during the start finds the file.
    files_ << *path;
    QString problem;
    try {
        co_await recorder_->startAsync(*path);
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // dispose() has already emptied files_, so the file is removed directly in case the recorder
    // wrote it after that.
    if (disposed_) {
        QFile::remove(*path);
        co_return;
    }
    if (!problem.isEmpty()) {
        debugPrint(QStringLiteral("[SupportVoice] the recording did not start: ") + problem);
        forget(*path);
        throw SupportVoiceException(QStringLiteral("The microphone could not be started."));
    }
    recording_ = *path;
}

namespace {

// Carries a failure as a value, because C++ forbids co_await inside a catch block and
// stopAndSend() has to await the log record after a failed send. Either response or failure is
// set.
struct VoiceExchange {
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
};

QCoro::Task<VoiceExchange> voiceExchange(PinnedHttpClient& http, HttpRequest request, qint64 timeoutMs,
                                         qint64 maxBodyBytes)
{
    VoiceExchange out;
    try {
        out.response = co_await support_link::send(http, std::move(request), timeoutMs, maxBodyBytes);
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// Rethrows to find the exception's type. failure must not be null, so callers test it first.
bool voiceSignedOut(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const support_link::SignedOut&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

QCoro::Task<std::optional<SupportVoiceReply>> SupportVoiceService::stopAndSend(bool autoPlayReply)
{
    if (!recorder_ || !recording_)
        co_return std::nullopt;
    // Cleared before the first wait, so a second call finds nothing to send and isRecording() is
    // false at once.
    const QString path = *std::exchange(recording_, std::nullopt);
    std::optional<QString> stopped;
    try {
        stopped = recorder_->stop();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[SupportVoice] the recording did not stop: ") + QString::fromUtf8(e.what()));
    }
    QByteArray wav;
    QFile in(path);
    // The recorder's returned path serves only as a sign of success; the bytes are read from the
    // path chosen at the start.
    if (stopped && in.open(QIODevice::ReadOnly))
        wav = in.readAll();
    in.close();
    // A failed stop, an unreadable file and an empty one all end here: nothing is sent and the
    // caller gets none, not an exception.
    if (wav.isEmpty()) {
        forget(path);
        co_return std::nullopt;
    }
    const std::optional<QString> base = support_link::base();
    if (!base) {
        forget(path);
        throw SupportVoiceException(SupportAiService::cannotStartSentence());
    }

    std::vector<MultipartPart> parts;
    // The first turn carries no id; later ones send the id from the previous answer.
    if (conversationId_)
        parts.push_back(MultipartPart{QStringLiteral("conversation_id"), conversationId_->toUtf8(), {}, {}});
    parts.push_back(
        MultipartPart{QStringLiteral("audio"), wav, QStringLiteral("turn.wav"), QStringLiteral("audio/wav")});
    // The same boundary must go into the header and the encoded body, or the parts cannot be told
    // apart.
    const QByteArray boundary = "casoru-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    HttpRequest request;
    request.method = "POST";
    request.url = UrlBuilder(*base).path(QStringLiteral("/voice/turn")).build();
    request.headers.append({QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    request.body = ApiClient::encodeMultipart(parts, boundary);

    // The path, base and client live in the coroutine's frame and stay usable even if the service
    // is destroyed during the wait; members do not.
    QPointer<SupportVoiceService> self(this);
    PinnedHttpClient http;
    const VoiceExchange sent = co_await voiceExchange(http, std::move(request), kTurnTimeoutMs, kMaxAnswerBytes);
    const QString endpoint = *base + QStringLiteral("/voice/turn");
    if (sent.failure) {
        if (self)
            forget(path);
        // Being signed out is told to the user but not logged; other failures are recorded before
        // the throw.
        if (voiceSignedOut(sent.failure))
            throw SupportVoiceException(SupportAiService::signInSentence());
        co_await support_link::record(kSupportVoiceTag, QStringLiteral("Support AI voice: voice/turn transport error"),
                                      endpoint, std::nullopt, std::nullopt, CapturedError(sent.failure));
        throw SupportVoiceException(QStringLiteral("Network issue — please check your connection and try again."));
    }
    const HttpResponse& answer = *sent.response;
    // Only 200 counts as answered; even a 204 takes this failure path.
    if (answer.status != 200) {
        if (self)
            forget(path);
        co_await support_link::record(
            kSupportVoiceTag, QStringLiteral("Support AI voice: voice/turn failed (HTTP %1)").arg(answer.status),
            endpoint, answer.status, answer.body, std::nullopt);
        throw SupportVoiceException(voiceUserMessageFor(answer.status, QString::fromUtf8(answer.body)));
    }
    SupportVoiceAnswer read;
    bool readable = true;
    try {
        // This runs before self is checked, which works because the reader is static and touches
        // no member.
        read = readTurnAnswer(answer.body);
    } catch (const SupportAnswerError& e) {
        debugPrint(QStringLiteral("[SupportVoice] unreadable answer: ") + QString::fromUtf8(e.what()));
        readable = false;
    }
    if (!self || disposed_) {
        QFile::remove(path);
        co_return std::nullopt;
    }
    if (!readable) {
        forget(path);
        throw SupportVoiceException(SupportAiService::unreadableSentence());
    }
    // An answer without an id clears the stored one, so the next turn sends none and hangUp() has
    // nothing to close.
    conversationId_ = read.conversationId;
    SupportVoiceReply reply;
    reply.transcript = read.transcript;
    reply.replyText = read.replyText;
    reply.detectedLanguage = read.detectedLanguage;
    reply.recordingPath = path;
    if (!read.audio.isEmpty()) {
        const std::optional<QString> saved =
            PrivateAudioFiles::write(QStringLiteral("reply_"), QStringLiteral("wav"), read.audio);
        // Failing to save the audio does not fail the turn: the caller still gets the texts, with
        // replyAudioPath unset.
        if (saved) {
            files_ << *saved;
            reply.replyAudioPath = *saved;
        } else {
            debugPrint(QStringLiteral("[SupportVoice] the reply's audio could not be saved"));
        }
    }
    // With automatic playback, recordingPath in the returned reply names a file that is already
    // deleted. The reply is marked before it is played, so the end handler finds the mark however
    // soon playback ends.
    if (autoPlayReply) {
        // Nobody plays these again: the recording goes now, the reply once heard.
        forget(path);
        if (reply.replyAudioPath) {
            removeAfterPlayback(*reply.replyAudioPath);
            play(*reply.replyAudioPath);
        }
    }
    co_return reply;
}

void SupportVoiceService::cancelRecording()
{
    if (!recorder_ || !recording_)
        return;
    // Cleared first, so the recording counts as over even when stop() throws; the file is
    // discarded in either case.
    const QString path = *std::exchange(recording_, std::nullopt);
    try {
        recorder_->stop();
    } catch (const std::exception&) {
    }
    forget(path);
}

void SupportVoiceService::play(const QString& path)
{
    AudioPlayer* out = path.isEmpty() ? nullptr : player();
    if (!out)
        return;
    out->stop();
    // Playing the same path again must not delete it: with "a.wav" marked and playing, a second
    // play of "a.wav" keeps file and mark, while a play of "b.wav" removes "a.wav".
    const QString before = std::exchange(playing_, path);
    // A reply cut off by another play is not heard out; it still goes.
    if (!before.isEmpty() && before != path && afterPlayback_.removeAll(before) > 0)
        forget(before);
    out->playFile(path);
}

// The local steps come first, so microphone and playback stop even when there is no conversation
// to close. After the wait no member is used, so no check for a destroyed service is needed.
QCoro::Task<> SupportVoiceService::hangUp()
{
    cancelRecording();
    if (player_) {
        player_->stop();
        const QString was = std::exchange(playing_, QString());
        if (afterPlayback_.removeAll(was) > 0)
            forget(was);
    }
    const std::optional<QString> id = conversationId_;
    const std::optional<QString> base = support_link::base();
    if (!id || !base)
        co_return;
    // The id is the server's: one encoded segment, and none that names another path.
    const QUrl url =
        UrlBuilder(*base).path(QStringLiteral("/conversation")).segment(*id).path(QStringLiteral("/close")).build();
    if (!url.isValid())
        co_return;
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = QByteArray();
    PinnedHttpClient http;
    const VoiceExchange closed = co_await voiceExchange(http, std::move(request), kCloseTimeoutMs, 64 * 1024);
    // The response's status is not examined; only a request that failed outright leaves a debug
    // line.
    if (closed.failure)
        debugPrint(QStringLiteral("[SupportVoice] the close was not delivered"));
}

// May run twice, since CallSupportScreenState calls it and the destructor calls it again. The flag
// is set first, so coroutines that resume later see it and player() makes no new output.
void SupportVoiceService::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    if (recorder_ && recording_) {
        try {
            recorder_->stop();
        } catch (const std::exception&) {
        }
    }
    recording_.reset();
    if (player_) {
        // Disconnected before stopping, so the end handler cannot run and change the file lists
        // during the teardown.
        player_->disconnect(this);
        player_->stop();
    }
    for (const QString& f : std::as_const(files_))
        QFile::remove(f);
    files_.clear();
    afterPlayback_.clear();
    recorder_.reset();
    player_.reset();
}

}  // namespace casoru
