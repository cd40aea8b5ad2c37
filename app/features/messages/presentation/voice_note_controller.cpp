/*
 * Turns presses on the microphone button into recordings, recordings into messages of the open
 * thread, and the outcome of each hub send into a status on its message. A press runs doStart and
 * a release runs doStop, which reads the file, shows and caches the note as pending and hands it
 * to doSend; leaving the button or a cancelled press runs doCancel instead. Pointer events can
 * arrive while these coroutines wait, so they share isRecordingVoice_, starting_, press_ and
 * pressHeld_ to tell which of them still counts. A note's local id must be in sending_ before the
 * note reaches the thread, because reconcileStaleNotes fails pending notes that lack it. Playback
 * stands apart, with one player and one file per message id in voicePlayers_.
 */
#include "app/features/messages/presentation/voice_note_controller.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/voice_recording_rules.h"
#include "app/features/messages/domain/direct_message_record.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/composer_controller.h"
#include "app/features/messages/presentation/dm_event_router.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/observability/message_service.h"
#include "app/platform/private_audio_files.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru::messages {
namespace {

using Json = VoiceNoteController::Json;

void say(const QString& text)
{
    MessageService::show(text);
}

void debugLine(const QString& text)
{
    debugPrint(QStringLiteral("[UnifiedMessages] ") + text);
}

// Either sign is enough: a type of "Voice" in any letter case, or audio content under some other
// type.
bool isVoice(const Json& m)
{
    return textOf(m, "type").toLower() == QLatin1String("voice") || !textOf(m, "audio").isEmpty();
}

// Standard base64, padded; anything else is not a voice note.
std::optional<QByteArray> decodeAudio(const QString& audio)
{
    // The strict option turns an illegal character into an error, where the default decoding would
    // skip it. Empty input decodes without an error, so emptiness is tested separately.
    const auto decoded = QByteArray::fromBase64Encoding(audio.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

}  // namespace

VoiceNoteController::VoiceNoteController(MessagesSession& session, ChatThreadController& thread, DmEventRouter& router,
                                         ComposerController& composer, EnsureConnected ensureConnected,
                                         const VoiceNoteRecorderMaker& recorders, AudioPlayerMaker players,
                                         QObject* parent)
    : QObject(parent),
      session_(session),
      thread_(thread),
      router_(router),
      composer_(composer),
      ensureConnected_(std::move(ensureConnected)),
      players_(std::move(players)),
      recorders_(recorders)
{
    // Runs again after each change of the thread. Notes already marked "failed" no longer match
    // the test, so a repeated run leaves them alone.
    connect(&thread_, &ChatThreadController::changed, this, &VoiceNoteController::reconcileStaleNotes);
}

VoiceNoteController::~VoiceNoteController()
{
    stopTicker();
    // Each player is disconnected before it is stopped; a finished signal raised by stop() would
    // otherwise reach releasePlayer and alter the hash while this loop walks it.
    for (const std::shared_ptr<Playback>& playback : std::as_const(voicePlayers_)) {
        disconnect(playback->player.get(), nullptr, this, nullptr);
        playback->player->stop();
        QFile::remove(playback->file);
    }
    voicePlayers_.clear();
    // The recorder stops as it goes; what it had recorded goes with it.
    voiceRecorder_.reset();
    discardRecordingFile();
}

void VoiceNoteController::setButton(QQuickItem* button)
{
    if (voiceButton_ == button)
        return;
    // Held as a QPointer, so it turns null when QML destroys the item. With no button the hit test
    // answers false, and then a drag of 60 px in any direction cancels.
    voiceButton_ = button;
    emit buttonChanged();
}

// --- the microphone button -----------------------------------------------------------

void VoiceNoteController::handleVoicePressStart(QPointF position)
{
    voicePressOrigin_ = position;
    voiceCancelArmed_ = false;
    // Must be set, along with the new press number, before doStart is called: a QCoro task runs at
    // once up to its first suspension and compares both values with its own press.
    pressHeld_ = true;
    ++press_;
    spawnGuarded(doStart(QPointer(this), press_), QStringLiteral("messages.voice.start"));
}

void VoiceNoteController::handleVoiceDragUpdate(QPointF position)
{
    if (!isRecordingVoice_ || !voicePressOrigin_)
        return;
    const QPointF d = position - *voicePressOrigin_;
    // Distance is measured in a straight line from where the press began: a move of (30, 40) is 50
    // px and is ignored, while (36, 48) is exactly 60 px and goes on to the hit test.
    if (std::hypot(d.x(), d.y()) < kCancelDistancePx)
        return;
    const bool outside = !isPointerInsideVoiceButton(position);
    if (outside == voiceCancelArmed_)
        return;
    voiceCancelArmed_ = outside;
    emit changed();
    if (outside) {
        // doCancel clears isRecordingVoice_ before it first suspends, so later drags and the
        // release of this same press find no recording and do nothing more to it.
        spawnGuarded(cancelVoiceRecording(), QStringLiteral("messages.voice.cancel"));
        say(QString::fromUtf8(kCancelled));
    }
}

void VoiceNoteController::handleVoicePressEnd()
{
    // Read before the reset below, because it decides between sending and cancelling. If the
    // recorder is still starting, neither branch runs; the cleared pressHeld_ is what tells
    // doStart to give the recording up.
    const bool wasArmed = voiceCancelArmed_;
    voicePressOrigin_.reset();
    voiceCancelArmed_ = false;
    pressHeld_ = false;
    if (isRecordingVoice_ && !wasArmed)
        spawnGuarded(stopVoiceRecording(), QStringLiteral("messages.voice.stop"));
    else if (isRecordingVoice_)
        spawnGuarded(cancelVoiceRecording(), QStringLiteral("messages.voice.cancel"));
    emit changed();
}

void VoiceNoteController::handleVoicePressCancel()
{
    voicePressOrigin_.reset();
    voiceCancelArmed_ = false;
    pressHeld_ = false;
    if (isRecordingVoice_)
        spawnGuarded(cancelVoiceRecording(), QStringLiteral("messages.voice.cancel"));
    emit changed();
}

bool VoiceNoteController::isPointerInsideVoiceButton(QPointF position) const
{
    return isPointerInsideKey(voiceButton_.data(), position);
}

bool VoiceNoteController::isPointerInsideKey(const QQuickItem* item, QPointF position)
{
    if (!item)
        return false;
    // Converts from the scene to the item's own coordinates, so the comparison with width and
    // height holds wherever the item sits and however it is scaled.
    const QPointF p = item->mapFromScene(position);
    return p.x() >= 0 && p.x() <= item->width() && p.y() >= 0 && p.y() <= item->height();
}

// --- recording -------------------------------------------------------------------------

QCoro::Task<> VoiceNoteController::startVoiceRecording()
{
    // Uses the number of the latest press, so a call made while no press is held gives up after
    // the permission check and records nothing.
    return doStart(QPointer(this), press_);
}

// Static, with a QPointer in place of this, because the controller can be destroyed while the
// coroutine is suspended. self has to be tested after every co_await before any member is touched;
// the same holds for doStop, doCancel and doSend.
QCoro::Task<> VoiceNoteController::doStart(QPointer<VoiceNoteController> self, quint64 press)
{
    if (!self || self->starting_ || self->isRecordingVoice_)
        co_return;
    if (!self->voiceRecorder_)
        self->voiceRecorder_ = self->recorders_.make();
    if (!self->voiceRecorder_)
        co_return;
    // Set before the first suspension so that a second call is turned away by the guard at the
    // top. A return that left it set would block later starts.
    self->starting_ = true;
    // Owned by the controller, so this raw pointer may be used after a co_await only once self has
    // been found alive.
    VoiceNoteRecorder* recorder = self->voiceRecorder_.get();
    const bool allowed = co_await recorder->hasPermission();
    if (!self)
        co_return;
    if (!allowed) {
        self->starting_ = false;
        self->setProblem(kNoMicrophone);
        co_return;
    }
    // The press may have ended during the permission check. If press 1 was released and press 2
    // has begun, press is 1 and press_ is 2, so this start stops here even though a button is held
    // again.
    if (press != self->press_ || !self->pressHeld_) {
        self->starting_ = false;
        co_return;
    }
    const std::optional<QString> file = PrivateAudioFiles::create(QStringLiteral("voice_"), QStringLiteral("m4a"));
    if (!file) {
        self->starting_ = false;
        debugLine(QStringLiteral("❌ no private folder for the recording"));
        co_return;
    }
    // Stored before the recorder starts, so the destructor can delete the file if the controller
    // goes away during the wait below.
    self->recordingFile_ = *file;
    std::exception_ptr failure;
    try {
        co_await recorder->start(*file);
    } catch (...) {
        // The exception is kept and handled after the try block, because self must first be
        // checked and starting_ reset whether or not the start worked.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->starting_ = false;
    if (failure) {
        debugLine(QStringLiteral("❌ voice recording did not start: ") + describeException(failure));
        self->discardRecordingFile();
        self->setProblem(kMicrophoneFailed);
        co_return;
    }
    if (press != self->press_ || !self->pressHeld_) {
        // Let go while the recorder was starting: this recording is not
        // wanted, and the microphone must not stay on.
        std::optional<QString> left;
        try {
            // A failure to stop is swallowed so that the file clean-up below still runs.
            left = co_await recorder->stop();
        } catch (...) {
        }
        if (!self)
            co_return;
        // The recorder may report a path other than the one it was given; in that case both files
        // are removed.
        if (left && *left != self->recordingFile_)
            QFile::remove(*left);
        self->discardRecordingFile();
        co_return;
    }
    self->problem_.clear();
    // Taken once the recorder is running, so the time spent on permission and start-up does not
    // count towards the minimum length.
    self->recordingStartedAt_ = Clock::instance().now();
    // Remembered for doStop, which drops the recording if the thread's epoch has moved on by then,
    // rather than sending it to whichever peer is active at that time.
    self->recordingEpoch_ = self->thread_.chatEpoch();
    self->isRecordingVoice_ = true;
    self->recordingSeconds_ = 0;
    self->recordingTicker_ = new ClockTimer(self.data());
    self->recordingTicker_->setInterval(kTickMs);
    // The raw pointer is valid here because the controller is the connection's context object and
    // the timer's parent, so the connection ends with it. The seconds are a count of ticks for
    // display; the length check uses the clock.
    connect(self->recordingTicker_, &ClockTimer::timeout, self.data(), [raw = self.data()] {
        ++raw->recordingSeconds_;
        emit raw->changed();
    });
    self->recordingTicker_->start();
    emit self->changed();
}

// The text stays in problem_ until a later recording gets under way, which clears it.
void VoiceNoteController::setProblem(const char* problem)
{
    problem_ = QString::fromUtf8(problem);
    say(problem_);
    emit changed();
}

void VoiceNoteController::stopTicker()
{
    // The pointer is cleared after the timer is handed to deleteLater, so a second call, such as
    // the destructor's after a stop, does nothing.
    if (recordingTicker_) {
        recordingTicker_->stop();
        recordingTicker_->deleteLater();
        recordingTicker_ = nullptr;
    }
}

void VoiceNoteController::discardRecordingFile()
{
    // An empty name means no recording file is held. The name is cleared afterwards, so calling
    // this again is harmless.
    if (!recordingFile_.isEmpty())
        QFile::remove(recordingFile_);
    recordingFile_.clear();
}

QCoro::Task<> VoiceNoteController::stopVoiceRecording()
{
    return doStop(QPointer(this));
}

QCoro::Task<> VoiceNoteController::doStop(QPointer<VoiceNoteController> self)
{
    if (!self || !self->isRecordingVoice_)
        co_return;
    // Off the screen at once, so a second release finds nothing to stop.
    self->isRecordingVoice_ = false;
    self->stopTicker();
    std::optional<QString> path;
    std::exception_ptr failure;
    try {
        path = co_await self->voiceRecorder_->stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const std::optional<QDateTime> startedAt = self->recordingStartedAt_;
    self->recordingStartedAt_.reset();
    self->recordingSeconds_ = 0;
    emit self->changed();
    const QString ours = self->recordingFile_;
    self->recordingFile_.clear();
    // Removes both the path the recorder reported and the one it was asked to use. They are
    // usually expected to match, and then the second removal simply finds no file.
    const auto dropFiles = [&] {
        if (path)
            QFile::remove(*path);
        if (!ours.isEmpty())
            QFile::remove(ours);
    };
    if (failure)
        debugLine(QStringLiteral("❌ voice recording did not stop: ") + describeException(failure));
    // Nothing is awaited between this check and the reading of activePeerId below, so the chat
    // tested here is the one the note is addressed to.
    if (!path || !self->thread_.chatOpen() || self->thread_.chatEpoch() != self->recordingEpoch_) {
        dropFiles();
        co_return;
    }
    if (!QFileInfo::exists(*path)) {
        dropFiles();
        say(QString::fromUtf8(kNotFound));
        co_return;
    }
    // The length is the clock time from the completed start to the completed stop; it is not read
    // from the audio file.
    if (isVoiceRecordingTooShort(startedAt, Clock::instance().now())) {
        dropFiles();
        say(QString::fromUtf8(kTooShort));
        co_return;
    }
    QFile file(*path);
    QByteArray bytes;
    QString readError;
    if (!file.open(QIODevice::ReadOnly)) {
        readError = file.errorString();
    } else {
        bytes = file.readAll();
        // readAll returns whatever it got before an error, so the error state is checked as well;
        // otherwise a cut-off recording could be sent as if it were whole.
        if (file.error() != QFileDevice::NoError)
            readError = file.errorString();
        file.close();
    }
    // Once the bytes are in memory neither file is needed, so both go before the result of the
    // read is looked at, and a failed read leaves nothing behind.
    dropFiles();
    if (!readError.isEmpty()) {
        say(QString::fromUtf8(kReadFailed) + readError);
        co_return;
    }
    const QString audio = QString::fromLatin1(bytes.toBase64());
    const QString recipient = self->thread_.activePeerId();
    if (recipient.isEmpty())
        co_return;

    // Serves as both "id" and "localId" of the new message; setStatus later finds the bubble by
    // "localId".
    const QString localId = self->generateVoiceLocalId();
    // Built before cancelReply at the end clears the composer. Anything other than a JSON object
    // means the note is not a reply.
    const Json reply = self->composer_.buildReplyReference();
    std::optional<QString> replyId;
    if (reply.is_object())
        replyId = textOf(reply, "id");

    Json message = Json::object();
    message["id"] = localId.toStdString();
    message["localId"] = localId.toStdString();
    message["from"] = self->session_.currentUserId.toStdString();
    message["to"] = recipient.toStdString();
    message["audio"] = audio.toStdString();
    message["type"] = "voice";
    // Local time written without an offset, so a reader has to take it as local time.
    message["timestamp"] = Clock::instance().now().toLocalTime().toString(Qt::ISODateWithMs).toStdString();
    message["sendStatus"] = "pending";
    message["isDelivered"] = false;
    message["isRead"] = false;
    if (reply.is_object())
        message["reply"] = reply;

    // Has to come before the insert: if the thread signals a change at once, reconcileStaleNotes
    // sees this pending note and would mark it "failed" unless its id is already here.
    self->sending_.insert(localId);
    self->thread_.insertOrUpdateMessage(message);
    // Has to come before doSend, which may fail without ever suspending; setStatus ignores ids
    // that are not in this hash, so the failure would not show.
    self->pendingVoiceMessages_.insert(localId, message);
    self->router_.persistMessageLocally(message);
    self->thread_.scrollMessagesToBottom();
    spawnGuarded(doSend(self, audio, localId, recipient, replyId.value_or(QString())),
                 QStringLiteral("messages.voice.send"));
    if (reply.is_object())
        self->composer_.cancelReply();
}

QCoro::Task<> VoiceNoteController::cancelVoiceRecording()
{
    return doCancel(QPointer(this));
}

QCoro::Task<> VoiceNoteController::doCancel(QPointer<VoiceNoteController> self)
{
    if (!self || !self->isRecordingVoice_)
        co_return;
    // Cleared before the recorder is stopped, so a release that arrives during the wait starts no
    // second stop or cancel.
    self->isRecordingVoice_ = false;
    self->stopTicker();
    self->recordingStartedAt_.reset();
    self->recordingSeconds_ = 0;
    emit self->changed();
    std::optional<QString> path;
    // A failed stop is ignored because nothing will be sent; the file named in recordingFile_ is
    // still deleted below.
    try {
        path = co_await self->voiceRecorder_->stop();
    } catch (...) {
    }
    // Done before self is tested, so the reported file is deleted even if the controller has gone.
    if (path)
        QFile::remove(*path);
    if (!self)
        co_return;
    self->discardRecordingFile();
}

QString VoiceNoteController::generateVoiceLocalId()
{
    // The counter keeps ids apart when the clock gives the same value twice: at 5000 ms with the
    // counter at 3 the ids are "voice-5000-3" and then "voice-5000-4".
    return QStringLiteral("voice-") + QString::number(Clock::instance().nowMs()) + QLatin1Char('-') +
        QString::number(voiceLocalIdCounter_++);
}

// --- sending ---------------------------------------------------------------------------

QCoro::Task<> VoiceNoteController::sendVoiceMessage(QString audio, QString localId, QString recipient,
                                                    std::optional<QString> replyToMessageId)
{
    // Sends without adding a message to the thread or to pendingVoiceMessages_, so the outcome is
    // recorded only for an id that is already in that hash.
    sending_.insert(localId);
    return doSend(QPointer(this), std::move(audio), std::move(localId), std::move(recipient),
                  replyToMessageId.value_or(QString()));
}

QCoro::Task<> VoiceNoteController::doSend(QPointer<VoiceNoteController> self, QString audio, QString localId,
                                          QString recipient, QString replyTo)
{
    if (!self)
        co_return;
    if (recipient.isEmpty()) {
        self->sending_.remove(localId);
        co_return;
    }
    const bool connected = co_await self->ensureConnected_();
    if (!self)
        co_return;
    if (!connected) {
        // The id leaves sending_ on failure too; while it stays there, retryVoiceMessage refuses
        // the note.
        self->sending_.remove(localId);
        self->markVoiceMessageFailed(localId);
        say(QString::fromUtf8(kOffline));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await self->session_.hub.sendVoice(recipient, audio, replyTo);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->sending_.remove(localId);
    if (failure) {
        const QString error = describeException(failure);
        debugPrint(QStringLiteral("ERROR sending voice message: ") + error);
        self->markVoiceMessageFailed(localId);
        say(QString::fromUtf8(kSendFailed) + error);
        co_return;
    }
    self->setStatus(localId, "sent");
}

void VoiceNoteController::setStatus(const QString& localId, const char* status)
{
    // Entries stay in the hash after a send, so a retried note can go from "failed" to "sent"
    // through the same entry.
    auto entry = pendingVoiceMessages_.find(localId);
    if (entry == pendingVoiceMessages_.end())
        return;
    (*entry)["sendStatus"] = status;
    (*entry)["isDelivered"] = false;
    (*entry)["isRead"] = false;
    // Only a note still waiting for its echo changes; once the hub's copy has
    // taken its place the bubble is the server's.
    const int row = thread_.updateFirstMessage([&localId](const Json& m) { return textOf(m, "localId") == localId; },
                                               [status](Json& m) {
                                                   m["sendStatus"] = status;
                                                   m["isDelivered"] = false;
                                                   m["isRead"] = false;
                                               });
    // A negative row means no bubble carries this local id any more, and then the cache is left as
    // it is.
    if (row >= 0)
        router_.persistMessageLocally(thread_.messages()[std::size_t(row)]);
}

void VoiceNoteController::markVoiceMessageFailed(const QString& localId)
{
    setStatus(localId, "failed");
}

void VoiceNoteController::retryVoiceMessage(Json message)
{
    QString id = textOf(message, "localId");
    if (id.isEmpty())
        id = textOf(message, "id");
    const QString audio = textOf(message, "audio");
    const QString recipient = textOf(message, "to");
    // A note whose send is still running is refused, so pressing retry twice sends it once.
    if (id.isEmpty() || audio.isEmpty() || recipient.isEmpty() || sending_.contains(id))
        return;
    message["sendStatus"] = "pending";
    // As in doStop, the id is registered before the thread sees the pending note.
    sending_.insert(id);
    thread_.insertOrUpdateMessage(message);
    pendingVoiceMessages_.insert(id, message);
    router_.persistMessageLocally(message);
    spawnGuarded(doSend(QPointer(this), audio, id, recipient, QString()), QStringLiteral("messages.voice.send"));
}

void VoiceNoteController::reconcileStaleNotes()
{
    const QString me = session_.currentUserId;
    if (me.isEmpty() || !thread_.chatOpen())
        return;
    // Picks the user's own voice notes that have a local id, claim to be pending and have no send
    // running here. Notes from the peer are left alone.
    const auto stale = [this, &me](const Json& m) {
        const QString localId = textOf(m, "localId");
        return textOf(m, "from") == me && isVoice(m) && !localId.isEmpty() &&
            textOf(m, "sendStatus") == QLatin1String("pending") && !sending_.contains(localId);
    };
    // A read-only pass comes first, so the thread is not asked for an update on each change signal
    // when there is nothing to mark.
    bool any = false;
    for (const Json& m : thread_.messages())
        any = any || stale(m);
    if (!any)
        return;
    // A note read back from the cache as "pending" has no send running any
    // more (the screen that sent it is gone): it failed and can be retried.
    std::vector<Json> failed;
    thread_.updateMessages(stale, [&failed](Json& m) {
        m["sendStatus"] = "failed";
        // Copies are gathered here and written to the cache once the update is over, so nothing is
        // persisted while the thread is going through its messages.
        failed.push_back(m);
    });
    for (const Json& m : failed)
        router_.persistMessageLocally(m);
}

// --- playback --------------------------------------------------------------------------

QCoro::Task<> VoiceNoteController::playVoiceMessage(QString id, std::optional<QString> audio)
{
    // A second call for the same id stops the note. This coroutine never suspends, so it can use
    // this directly where the recording and sending ones need a QPointer.
    if (voicePlayers_.contains(id)) {
        releasePlayer(id);
        emit playersChanged();
        co_return;
    }
    const std::optional<QByteArray> bytes = audio ? decodeAudio(*audio) : std::nullopt;
    if (!bytes) {
        failPlayback(id, QStringLiteral("the voice message holds no valid audio"));
        co_return;
    }
    const std::optional<QString> file =
        PrivateAudioFiles::write(QStringLiteral("voice_"), QStringLiteral("m4a"), *bytes);
    if (!file) {
        failPlayback(id, QStringLiteral("the voice message cannot be written for playing"));
        co_return;
    }
    auto playback = std::make_shared<Playback>();
    playback->player = players_.make();
    playback->file = *file;
    AudioPlayer* player = playback->player.get();
    // Entered in the hash and connected before playFile, so a failure signalled during that call
    // still finds its entry and is cleaned up.
    voicePlayers_.insert(id, playback);
    // Ties a signal to this very player and not just to the id: if the note is stopped and played
    // again, the hash holds a new player, and a signal from the old one fails the comparison.
    const auto current = [this, id, player] {
        const auto it = voicePlayers_.constFind(id);
        return it != voicePlayers_.constEnd() && (*it)->player.get() == player;
    };
    connect(player, &AudioPlayer::started, this, [this, current] {
        if (current())
            emit playersChanged();
    });
    connect(player, &AudioPlayer::finished, this, [this, id, current] {
        if (!current())
            return;
        releasePlayer(id);
        emit playersChanged();
    });
    connect(player, &AudioPlayer::failed, this, [this, id, current](const QString& error) {
        if (current())
            failPlayback(id, error);
    });
    emit playersChanged();
    player->playFile(*file);
}

void VoiceNoteController::releasePlayer(const QString& id)
{
    // Taking the entry out first makes repeated calls harmless. It also lets failPlayback call
    // this for a note that never got a player, as when its audio does not decode.
    const std::shared_ptr<Playback> playback = voicePlayers_.take(id);
    if (!playback)
        return;
    // Disconnected before stop(), so a finished signal raised by stopping does not come back into
    // this controller.
    disconnect(playback->player.get(), nullptr, this, nullptr);
    playback->player->stop();
    QFile::remove(playback->file);
    // Not deleted inside its own signal.
    playback->player.release()->deleteLater();
}

void VoiceNoteController::failPlayback(const QString& id, const QString& error)
{
    debugPrint(QStringLiteral("ERROR playing voice message: ") + error);
    say(QString::fromUtf8(kPlayFailed));
    releasePlayer(id);
    emit playersChanged();
}

std::optional<Json> VoiceNoteController::recordByKey(const QString& key) const
{
    // Returns a copy of the first match. retryVoiceMessage goes on to change the thread's
    // messages, which could invalidate a reference into them.
    for (const Json& m : thread_.messages())
        if (dmMessageKey(m) == key)
            return m;
    return std::nullopt;
}

void VoiceNoteController::play(const QString& key)
{
    const std::optional<Json> record = recordByKey(key);
    if (!record)
        return;
    const QString audio = textOf(*record, "audio");
    // The row key only finds the record; the player is filed under the message id taken from it,
    // so playingIds lists message ids and not row keys. Empty audio is passed on as no value and
    // ends in the playback failure message.
    spawnGuarded(playVoiceMessage(DirectMessageRecord::extractMessageId(*record),
                                  audio.isEmpty() ? std::nullopt : std::optional<QString>(audio)),
                 QStringLiteral("messages.voice.play"));
}

void VoiceNoteController::retry(const QString& key)
{
    if (const std::optional<Json> record = recordByKey(key))
        retryVoiceMessage(*record);
}

}  // namespace casoru::messages
