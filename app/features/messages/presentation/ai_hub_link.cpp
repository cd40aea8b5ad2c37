/*
 * Receives the AI chat hub's answers, stores them in the local chat cache and plays the spoken
 * ones. connectAiSignalR hands the hub three callbacks; handleTextReply and handleVoiceReply start
 * coroutines that save the answer and then emit replyStored, while changed reports a new
 * connection state or room. Playback has two attempts, first from a private temporary file, then
 * from memory, with playAndWait telling whether sound began. The coroutines hold the link through
 * a QPointer and look at it again after a wait before they use it, since the screen may close
 * meanwhile.
 */
#include "app/features/messages/presentation/ai_hub_link.h"
#include "app/features/messages/presentation/quiet_work.h"

#include <QFile>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/chat_service.h"
#include "app/observability/message_service.h"
#include "app/platform/private_audio_files.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/chat_signalr_service.h"
#include "app/shared/utils/completion.h"

namespace casoru::messages {
namespace {

using Json = AiHubLink::Json;

// UTC with its zone: the cache and the room reader agree on the instant.
QString nowIso()
{
    return Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
}

// How long started, failed or destroyed may take to arrive; after that playAndWait reports an
// error of its own and doPlay treats the attempt as failed.
constexpr qint64 kPlayerAnswerMs = 10000;

QCoro::Task<QString> signedInUserId()
{
    const SessionRecord stored = co_await AuthStorage::read();
    co_return stored.userId.value_or(QString());
}

// Plays through `start` and waits for the player's first word: none once it
// plays, the error when it fails.
QCoro::Task<std::optional<QString>> playAndWait(QPointer<AudioPlayer> player, std::function<void()> start)
{
    auto done = std::make_shared<Completion>();
    auto error = std::make_shared<std::optional<QString>>();
    const std::weak_ptr<Completion> weak = done;
    // The first answer wins: once done is finished, later signals leave error alone. The weak
    // pointer lets a signal that comes after this coroutine has ended do nothing.
    const auto finish = [weak, error](const QString& problem) {
        if (const auto d = weak.lock(); d && !d->isFinished()) {
            if (!problem.isEmpty())
                *error = problem;
            d->finish();
        }
    };
    // Connected before start, because a player that answers inside the start call would otherwise
    // be missed. There is no receiver object to end these connections, so they are cut by handle
    // below.
    const QMetaObject::Connection connections[] = {
        QObject::connect(player, &AudioPlayer::started, [finish] { finish({}); }),
        QObject::connect(player, &AudioPlayer::failed, [finish](const QString& e) { finish(e); }),
        QObject::connect(player, &QObject::destroyed, [finish] { finish(QStringLiteral("the player went away")); }),
    };
    start();
    const bool answered = co_await waitFor(done, kPlayerAnswerMs);
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    if (!answered)
        co_return QStringLiteral("the player did not start");
    co_return *error;
}

}  // namespace

AiHubLink::AiHubLink(ChatLocalDb& db, AudioPlayerMaker players, QObject* parent)
    : QObject(parent), db_(db), players_(std::move(players)), aiHub_(new ChatSignalRService(this))
{}

AiHubLink::~AiHubLink()
{
    // The disconnect comes first so that nothing stop() emits can run the finished handler on a
    // half-destroyed link; the file goes last, once playback is stopped.
    if (aiAudioPlayer_) {
        disconnect(aiAudioPlayer_.get(), nullptr, this, nullptr);
        aiAudioPlayer_->stop();
    }
    forgetTempFile();
}

AudioPlayer& AiHubLink::player()
{
    if (!aiAudioPlayer_) {
        aiAudioPlayer_ = players_.make();
        connect(aiAudioPlayer_.get(), &AudioPlayer::finished, this, [this] { forgetTempFile(); });
    }
    return *aiAudioPlayer_;
}

void AiHubLink::forgetTempFile()
{
    if (aiVoiceTempPath_)
        QFile::remove(*aiVoiceTempPath_);
    aiVoiceTempPath_.reset();
}

// A connect that throws ends in the log, not at the awaiting caller. The callbacks test self
// because the hub may still hold them when the link is going away.
QCoro::Task<> AiHubLink::connectAiSignalR()
{
    const QPointer<AiHubLink> self(this);
    ChatSignalRService::StateCallback onState = [self](bool connected) {
        if (!self)
            return;
        self->aiHubConnected_ = connected;
        emit self->changed();
    };
    ChatSignalRService::MessageCallback onMessage = [self](const QString& roomId, const QString& message,
                                                           const std::optional<Json>& room) {
        if (self)
            self->handleTextReply(roomId, message, room);
    };
    ChatSignalRService::VoiceCallback onVoice = [self](const QString& roomId, const QString& audio) {
        if (self)
            self->handleVoiceReply(roomId, audio);
    };
    std::exception_ptr failure;
    try {
        auto connecting = aiHub_->connect(std::move(onState), std::move(onMessage), std::move(onVoice));
        co_await connecting;
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen works on without the link.
    if (failure)
        logFailure(QStringLiteral("AI chat hub unavailable"), failure, FailureMark::Warning);
}

// --- text answers --------------------------------------------------------------------

void AiHubLink::handleTextReply(const QString& chatRoomId, const QString& message, const std::optional<Json>& chatRoom)
{
    // Matched without regard to case or outer spaces; such an answer is shown as a notice and not
    // cached.
    if (message.trimmed().toLower() == QLatin1String("failed to process audio")) {
        // The service says no more than this; what it said is kept for the log.
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ AI voice refused: ") + message);
        MessageService::show(QString::fromUtf8(kCreditFinished));
        return;
    }
    // A room map takes precedence over the plain text. If fromMap throws, aiRoom_ keeps its former
    // value, but the raw map is still stored. An answer with neither map nor room id is dropped.
    if (chatRoom && chatRoom->is_object()) {
        try {
            aiRoom_ = ChatRoom::fromMap(*chatRoom);
            emit changed();
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ unreadable AI room: ") + QString::fromUtf8(e.what()));
        }
        spawnGuarded(storeRoom(QPointer(this), *chatRoom), QStringLiteral("messages.ai.room"));
        return;
    }
    if (!chatRoomId.isEmpty())
        spawnGuarded(storeTextRow(QPointer(this), chatRoomId, message), QStringLiteral("messages.ai.text"));
}

QCoro::Task<> AiHubLink::storeRoom(QPointer<AiHubLink> self, Json chatRoom)
{
    if (!self)
        co_return;
    ChatLocalDb& db = self->db_;
    std::exception_ptr failure;
    try {
        auto saving = db.saveChatRoom(std::move(chatRoom));
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("Failed to cache the AI room"), failure, FailureMark::Warning);
    // Emitted after a failed save as well, so a listener cannot take it as proof of a new row.
    if (self)
        emit self->replyStored();
}

QCoro::Task<> AiHubLink::storeTextRow(QPointer<AiHubLink> self, QString chatRoomId, QString message)
{
    if (!self)
        co_return;
    // Taken before the first wait: the answer is still saved if the link goes away while the user
    // id is read, which needs a database that outlives the link.
    ChatLocalDb& db = self->db_;
    std::exception_ptr failure;
    try {
        auto reading = signedInUserId();
        const QString userId = co_await reading;
        Json row{
            {"role", "assistant"}, {"receivedMessage", message.toStdString()}, {"createdDate", nowIso().toStdString()}};
        auto saving = db.saveChatMessage(chatRoomId, userId, std::move(row));
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("Failed to cache the AI answer"), failure, FailureMark::Warning);
    if (self)
        emit self->replyStored();
}

// --- spoken answers ------------------------------------------------------------------

void AiHubLink::handleVoiceReply(const QString& chatRoomId, const QString& audioBase64)
{
    spawnGuarded(doVoiceReply(QPointer(this), chatRoomId, audioBase64), QStringLiteral("messages.ai.voice"));
}

// Saves, fetches the room, then plays, and a failure in one step does not stop the next. If the
// link goes away during the save, the row is still written but nothing is played.
QCoro::Task<> AiHubLink::doVoiceReply(QPointer<AiHubLink> self, QString chatRoomId, QString audio)
{
    if (!self)
        co_return;
    ChatLocalDb& db = self->db_;
    std::exception_ptr failure;
    try {
        auto reading = signedInUserId();
        const QString userId = co_await reading;
        Json row{{"role", "assistant"},
                 {"receivedMessage", kVoiceRow},
                 {"receivedVoiceBase64", audio.toStdString()},
                 {"createdDate", nowIso().toStdString()}};
        auto saving = db.saveChatMessage(chatRoomId, userId, std::move(row));
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("Failed to cache the AI voice answer"), failure, FailureMark::Warning);
    if (self)
        emit self->replyStored();
    // Cleared, or an error from saving would be logged again as a failed fetch.
    failure = nullptr;
    std::optional<ChatRoom> room;
    try {
        auto fetching = ChatService::getRoom(chatRoomId);
        room = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;  // the screen closed meanwhile: nothing is played
    if (failure)
        logFailure(QStringLiteral("Failed to fetch the AI room"), failure, FailureMark::Warning);
    if (room) {
        self->aiRoom_ = std::move(room);
        emit self->changed();
    }
    co_await self->playAiVoiceMessage(audio);
}

// A WAV file has RIFF at 0 and WAVE at 8, hence the 12 bytes; shorter data is bin whatever it
// holds. An MP3 without ID3 starts with eleven set bits: FF FB passes, FF D8 does not.
QString AiHubLink::detectAudioExtension(const QByteArray& b)
{
    if (b.size() < 12)
        return QStringLiteral("bin");
    if (b.startsWith("RIFF") && b.mid(8, 4) == "WAVE")
        return QStringLiteral("wav");
    if (b.startsWith("ID3"))
        return QStringLiteral("mp3");
    if (quint8(b[0]) == 0xFF && quint8(b[1]) >= 0xE0)
        return QStringLiteral("mp3");
    return QStringLiteral("bin");
}

QCoro::Task<> AiHubLink::playAiVoiceMessage(QString audioBase64)
{
    return doPlay(QPointer(this), std::move(audioBase64));
}

QCoro::Task<> AiHubLink::doPlay(QPointer<AiHubLink> self, QString text)
{
    if (!self)
        co_return;
    QString audio = text.trimmed();
    if (audio.isEmpty()) {
        MessageService::show(QString::fromUtf8(kNoAudio));
        co_return;
    }
    AudioPlayer& player = self->player();
    // The former playback is stopped before its file is removed.
    player.stop();
    self->forgetTempFile();
    // Accepts a data URI as well as bare base64: data:audio/wav;base64,AAAA becomes AAAA, and 7 is
    // the length of the searched text. Without a match the text stays as it is.
    const qsizetype prefix = audio.lastIndexOf(QLatin1String("base64,"));
    if (prefix >= 0)
        audio = audio.mid(prefix + 7);
    const auto decoded = QByteArray::fromBase64Encoding(audio.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.isEmpty()) {
        MessageService::show(QString::fromUtf8(kNoAudio));
        co_return;
    }
    // Set by bad base64, a file that cannot be written or a player error; each of them leads to
    // the attempt from memory below, and the user is told of none yet.
    std::optional<QString> problem;
    if (!decoded) {
        problem = QStringLiteral("the answer is not base64");
    } else {
        const QString extension = detectAudioExtension(decoded.decoded);
        const std::optional<QString> file =
            PrivateAudioFiles::write(QStringLiteral("ai_voice_"), extension, decoded.decoded);
        if (!file) {
            problem = QStringLiteral("the answer cannot be written for playing");
        } else {
            // Remembered before playing, so the finished handler or the destructor can delete the
            // file even if this coroutine never gets that far.
            self->aiVoiceTempPath_ = *file;
            QPointer<AudioPlayer> p(&player);
            std::function<void()> start = [p, path = *file] {
                if (p)
                    p->playFile(path);
            };
            auto playing = playAndWait(p, std::move(start));
            problem = co_await playing;
            if (!self)
                co_return;
        }
    }
    if (!problem)
        co_return;
    debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ AI voice from a file failed: ") + *problem);
    self->forgetTempFile();
    // The answer as it came, straight from memory.
    const QByteArray raw = QByteArray::fromBase64(text.toLatin1());
    // Stays in place when there are no bytes to play, so the failure is reported without starting
    // the player.
    std::optional<QString> again = QStringLiteral("no sound in the answer");
    if (!raw.isEmpty()) {
        QPointer<AudioPlayer> p(&self->player());
        std::function<void()> start = [p, raw] {
            if (p)
                p->playData(raw);
        };
        auto playing = playAndWait(p, std::move(start));
        again = co_await playing;
        if (!self)
            co_return;
    }
    if (again) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ AI voice from memory failed: ") + *again);
        MessageService::show(QString::fromUtf8(kPlayFailed));
    }
}

}  // namespace casoru::messages
