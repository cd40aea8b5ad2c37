#include "app/features/messages/presentation/attachment_sender.h"
#include "app/features/messages/presentation/quiet_work.h"

#include <QCameraDevice>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMimeDatabase>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/attachment_upload_service.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/domain/attachment_open_rule.h"
#include "app/features/messages/domain/direct_message_record.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/dm_event_router.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/observability/message_service.h"
#include "app/platform/file_picker.h"
#include "app/platform/url_opener.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru::messages {
namespace {

using Json = AttachmentSender::Json;

QString attachmentSenderLocalIso(const QDateTime& at)
{
    return at.toLocalTime().toString(Qt::ISODateWithMs);
}

QString attachmentSenderReasonOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AttachmentUploadException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return describeException(failure);
    }
}

// The media type the name (or, with byName false, the file itself) says; "" when unknown.
QString mimeOf(const QString& nameOrPath, bool byName)
{
    if (nameOrPath.isEmpty())
        return {};
    QMimeDatabase db;
    const QMimeType type =
        byName ? db.mimeTypeForFile(nameOrPath, QMimeDatabase::MatchExtension) : db.mimeTypeForFile(nameOrPath);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}

bool matchesKey(const Json& m, const QString& key)
{
    if (key.isEmpty())
        return false;
    if (dmMessageKey(m) == key)
        return true;
    for (const char* k : {"localId", "id", "messageId"})
        if (textOf(m, k) == key)
            return true;
    return false;
}

MediaSendItem itemFor(const QString& path, ChatAttachmentKind kind)
{
    return MediaSendItem{path, QFileInfo(path).fileName(), kind};
}

}  // namespace

AttachmentSender::AttachmentSender(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                                   DmEventRouter& router, EnsureConnected ensureConnected, QObject* parent)
    : QObject(parent),
      session_(session),
      list_(list),
      thread_(thread),
      router_(router),
      ensureConnected_(std::move(ensureConnected))
{
    connect(&thread_, &ChatThreadController::changed, this, &AttachmentSender::markStaleUploads);
    connect(&thread_, &ChatThreadController::messageInserted, this, &AttachmentSender::markStaleUploads);
}

AttachmentSender::~AttachmentSender()
{
    emit cameraAnswered(QString());
}

// --- picking --------------------------------------------------------------------------

void AttachmentSender::showAttachmentSheet()
{
    if (thread_.chatOpen())
        emit sheetRequested();
}

void AttachmentSender::pick(const QString& entry)
{
    spawnGuarded(doPick(QPointer(this), entry), QStringLiteral("messages.attachments.pick"));
}

QCoro::Task<> AttachmentSender::doPick(QPointer<AttachmentSender> self, QString entry)
{
    if (!self)
        co_return;
    if (entry == QLatin1String("photo"))
        co_await self->pickImage(false);
    else if (entry == QLatin1String("camera"))
        co_await self->pickImage(true);
    else if (entry == QLatin1String("video"))
        co_await self->pickVideo();
    else if (entry == QLatin1String("audio"))
        co_await self->pickAudio();
    else if (entry == QLatin1String("file"))
        co_await self->pickFile();
}

QCoro::Task<std::optional<QStringList>> AttachmentSender::pickPaths(const QString& title, const QString& filterName,
                                                                    const QStringList& types, bool multiple)
{
    FilePickRequest request;
    request.title = title;
    if (!types.isEmpty())
        request.filters.append(FilePickFilter{filterName, types});
    request.multiple = multiple;
    FilePicker& picker = ServiceRegistry::current().get<FilePicker>();
    co_return co_await picker.pick(std::move(request));
}

QCoro::Task<> AttachmentSender::pickImage(bool fromCamera)
{
    QPointer self(this);
    std::vector<MediaSendItem> items;
    std::optional<QString> error;
    if (fromCamera) {
        if (QMediaDevices::videoInputs().isEmpty()) {
            MessageService::show(QStringLiteral("Could not pick image: ") + QString::fromLatin1(kNoCamera));
            co_return;
        }
        emit cameraRequested();
        const QString path = co_await qCoro(this, &AttachmentSender::cameraAnswered);
        if (!self || path.isEmpty())
            co_return;
        items.push_back(itemFor(path, ChatAttachmentKind::image));
    } else {
        std::optional<QStringList> paths;
        try {
            const QStringList types{QStringLiteral("image/*")};
            paths = co_await pickPaths(QStringLiteral("Choose photos"), QStringLiteral("Images"), types, true);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (error) {
            MessageService::show(QStringLiteral("Could not pick image: ") + *error);
            co_return;
        }
        if (!paths)
            co_return;
        for (const QString& p : *paths)
            items.push_back(itemFor(p, ChatAttachmentKind::image));
    }
    if (items.empty())
        co_return;
    co_await openMediaComposer(std::move(items), true);
}

void AttachmentSender::cameraCaptured(const QString& path)
{
    emit cameraAnswered(path);
}

QCoro::Task<> AttachmentSender::pickVideo()
{
    QPointer self(this);
    std::optional<QStringList> paths;
    std::optional<QString> error;
    try {
        const QStringList types{QStringLiteral("video/*")};
        paths = co_await pickPaths(QStringLiteral("Choose a video"), QStringLiteral("Videos"), types, false);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (error) {
        MessageService::show(QStringLiteral("Could not pick video: ") + *error);
        co_return;
    }
    if (!paths || paths->isEmpty())
        co_return;
    std::vector<MediaSendItem> items;
    items.push_back(itemFor(paths->first(), ChatAttachmentKind::video));
    co_await openMediaComposer(std::move(items), false);
}

QCoro::Task<> AttachmentSender::pickAudio()
{
    QPointer self(this);
    std::optional<QStringList> paths;
    std::optional<QString> error;
    try {
        const QStringList types{QStringLiteral("audio/*")};
        paths = co_await pickPaths(QStringLiteral("Choose an audio file"), QStringLiteral("Audio"), types, false);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (error) {
        MessageService::show(QStringLiteral("Could not pick audio: ") + *error);
        co_return;
    }
    if (!paths || paths->isEmpty())
        co_return;
    std::vector<MediaSendItem> items;
    items.push_back(itemFor(paths->first(), ChatAttachmentKind::audio));
    co_await openMediaComposer(std::move(items), false);
}

QCoro::Task<> AttachmentSender::pickFile()
{
    QPointer self(this);
    std::optional<QStringList> paths;
    std::optional<QString> error;
    try {
        const QStringList anyType;
        paths = co_await pickPaths(QStringLiteral("Choose a file"), QString(), anyType, false);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (error) {
        MessageService::show(QStringLiteral("Could not pick file: ") + *error);
        co_return;
    }
    if (!paths || paths->isEmpty())
        co_return;
    const QString name = QFileInfo(paths->first()).fileName();
    std::vector<MediaSendItem> items;
    items.push_back(MediaSendItem{paths->first(), name, inferChatAttachmentKind(name)});
    co_await openMediaComposer(std::move(items), false);
}

QCoro::Task<std::vector<MediaSendItem>> AttachmentSender::pickMoreImages()
{
    std::vector<MediaSendItem> items;
    std::optional<QStringList> paths;
    try {
        const QStringList types{QStringLiteral("image/*")};
        paths = co_await pickPaths(QStringLiteral("Choose photos"), QStringLiteral("Images"), types, true);
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[UnifiedMessages] ⚠️ could not pick more images: ") +
                   QString::fromUtf8(e.what()));
    }
    if (paths)
        for (const QString& p : *paths)
            items.push_back(itemFor(p, ChatAttachmentKind::image));
    co_return items;
}

// --- the preview ----------------------------------------------------------------------

QString AttachmentSender::recipientName() const
{
    if (!thread_.activeChat())
        return {};
    const Json& chat = *thread_.activeChat();
    for (const char* key : {"name", "displayName", "fullName", "firstName", "email"}) {
        const QString v = textOf(chat, key).trimmed();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

QCoro::Task<> AttachmentSender::openMediaComposer(std::vector<MediaSendItem> items, bool allowAddMore)
{
    return doOpenComposer(QPointer(this), std::move(items), allowAddMore);
}

QCoro::Task<> AttachmentSender::doOpenComposer(QPointer<AttachmentSender> self, std::vector<MediaSendItem> items,
                                               bool allowAddMore)
{
    if (!self || !self->thread_.chatOpen() || items.empty())
        co_return;
    const quint64 epoch = self->thread_.chatEpoch();
    MediaSendPreviewScreenState::AddMore addMore;
    if (allowAddMore)
        addMore = [self]() -> QCoro::Task<std::vector<MediaSendItem>> {
            if (!self)
                co_return std::vector<MediaSendItem>{};
            co_return co_await self->pickMoreImages();
        };
    // Not a child of the sender: a page may still show it while the screen goes.
    QPointer<MediaSendPreviewScreenState> preview =
        new MediaSendPreviewScreenState(std::move(items), std::move(addMore), self->recipientName());
    connect(self.data(), &QObject::destroyed, preview.data(), &MediaSendPreviewScreenState::cancel);

    QPointer<Route> route;
    if (NavigatorState* nav = NavigatorState::root()) {
        RouteEntry page;
        page.screen = QString::fromLatin1(kPreviewScreen);
        page.screenArgs = {{QStringLiteral("state"), QVariant::fromValue<QObject*>(preview.data())}};
        route = nav->push(std::move(page));
        // Leaving the page any other way is a cancel.
        if (route)
            connect(route.data(), &Route::finished, preview.data(), &MediaSendPreviewScreenState::cancel);
    }
    emit self->previewOpened(preview.data());
    if (!preview->isClosed())
        co_await qCoro(preview.data(), &MediaSendPreviewScreenState::closed);
    std::optional<MediaSendRequest> result = preview->result();
    if (route) {
        disconnect(route.data(), nullptr, preview.data(), nullptr);
        NavigatorState* nav = NavigatorState::root();
        if (nav && nav->top() == route.data() && nav->canPop())
            nav->pop();
    }
    preview->deleteLater();
    if (!result || !self || !self->thread_.chatOpen() || self->thread_.chatEpoch() != epoch)
        co_return;
    co_await self->sendMediaRequest(std::move(*result));
}

// --- sending --------------------------------------------------------------------------

QCoro::Task<> AttachmentSender::sendMediaRequest(MediaSendRequest request)
{
    return doSendRequest(QPointer(this), std::move(request));
}

QCoro::Task<> AttachmentSender::doSendRequest(QPointer<AttachmentSender> self, MediaSendRequest request)
{
    const std::size_t n = request.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        const MediaSendItem& item = request.items[i];
        Upload upload;
        upload.path = item.path;
        upload.fileName = item.name;
        upload.kind = item.kind;
        upload.caption = i + 1 == n ? request.caption : QString();
        if (item.kind == ChatAttachmentKind::image) {
            std::optional<QString> error;
            PreparedImage prepared;
            QFile file(item.path);
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("the file cannot be read");
            } else {
                PrepareImageJob job;
                job.bytes = file.readAll();
                job.quality = request.quality;
                const QString byName = mimeOf(item.name, true);
                job.mediaType = byName.isEmpty() ? QStringLiteral("image/jpeg") : byName;
                try {
                    prepared = co_await prepareImageOffThread(std::move(job));
                } catch (const std::exception& e) {
                    error = QString::fromUtf8(e.what());
                }
            }
            if (!error && !prepared.image)
                error = QStringLiteral("the picture could not be decoded");
            if (error) {
                debugPrint(QStringLiteral("[UnifiedMessages] image prepare failed, sending raw: ") + *error);
            } else {
                upload.thumbnail = prepared.thumbnailDataUri;
                upload.bytes = prepared.image->bytes;
                upload.width = prepared.image->width;
                upload.height = prepared.image->height;
                upload.mimeOverride = prepared.image->mediaType;
            }
        }
        if (!self)
            co_return;
        co_await doUpload(self, std::move(upload));
    }
}

QString AttachmentSender::nextLocalId()
{
    // Milliseconds alone repeat for two sends in one millisecond.
    const qint64 ms = Clock::instance().now().toMSecsSinceEpoch();
    if (ms != lastIdMs_) {
        lastIdMs_ = ms;
        idCounter_ = 0;
    }
    return QStringLiteral("attach-%1-%2").arg(ms).arg(idCounter_++);
}

QString AttachmentSender::attachmentSummary(ChatAttachmentKind kind, const QString& fileName)
{
    switch (kind) {
    case ChatAttachmentKind::image: return QStringLiteral("📷 Photo");
    case ChatAttachmentKind::video: return QStringLiteral("🎬 Video");
    case ChatAttachmentKind::audio: return QStringLiteral("🎵 Audio");
    case ChatAttachmentKind::file: break;
    }
    return QStringLiteral("📎 ") + (fileName.isEmpty() ? QStringLiteral("File") : fileName);
}

AttachmentSender::Json AttachmentSender::outgoingAttachmentJson(const ChatAttachment& a)
{
    Json out{{"url", a.url.toStdString()},
             {"fileName", QFileInfo(a.fileName).fileName().toStdString()},
             {"mimeType", a.mimeType.toStdString()},
             {"sizeBytes", a.sizeBytes},
             {"kind", chatAttachmentKindName(a.kind).toStdString()}};
    if (a.width)
        out["width"] = *a.width;
    if (a.height)
        out["height"] = *a.height;
    if (a.durationMs)
        out["durationMs"] = *a.durationMs;
    if (a.thumbnailUrl)
        out["thumbnailUrl"] = a.thumbnailUrl->toStdString();
    return out;
}

QCoro::Task<> AttachmentSender::uploadAndSendAttachment(Upload upload)
{
    return doUpload(QPointer(this), std::move(upload));
}

QCoro::Task<> AttachmentSender::doUpload(QPointer<AttachmentSender> self, Upload upload)
{
    if (!self || !self->thread_.chatOpen())
        co_return;
    const QString recipient = self->thread_.activePeerId();
    if (recipient.isEmpty())
        co_return;
    const quint64 epoch = self->thread_.chatEpoch();
    const QString me = self->session_.currentUserId;
    DMSSignalRService& hub = self->session_.hub;
    ChatLocalDb& db = self->session_.db;

    QString mime = upload.mimeOverride.value_or(QString());
    if (mime.isEmpty())
        mime = mimeOf(upload.fileName, true);
    if (mime.isEmpty())
        mime = mimeOf(upload.path, false);
    if (mime.isEmpty())
        mime = QStringLiteral("application/octet-stream");
    ChatAttachmentKind kind = upload.kind;
    if (kind == ChatAttachmentKind::file)
        kind = inferChatAttachmentKind(upload.fileName, mime);
    const qint64 size = upload.bytes && !upload.bytes->isEmpty() ? upload.bytes->size() : QFileInfo(upload.path).size();
    if (size > kMaxBytes) {
        MessageService::show(QString::fromUtf8(kTooLarge));
        co_return;
    }

    const QString localId = self->nextLocalId();
    ChatAttachment attachment;
    attachment.fileName = upload.fileName;
    attachment.mimeType = mime;
    attachment.sizeBytes = size;
    attachment.kind = kind;
    attachment.width = upload.width;
    attachment.height = upload.height;
    if (!upload.path.isEmpty())
        attachment.localPath = upload.path;
    if (upload.thumbnail && !upload.thumbnail->isEmpty())
        attachment.thumbnailUrl = upload.thumbnail;
    const QDateTime now = Clock::instance().now();
    Json record{{"localId", localId.toStdString()},
                {"from", me.toStdString()},
                {"to", recipient.toStdString()},
                {"body", upload.caption.toStdString()},
                {"type", "attachment"},
                {"timestamp", attachmentSenderLocalIso(now).toStdString()},
                {"isDelivered", false},
                {"isRead", false},
                {"sendStatus", "sending"},
                {"attachment", attachment.toMap()},
                {"uploadProgress", 0.0}};

    auto token = std::make_shared<AttachmentUploadCancelToken>();
    self->cancelTokens_.insert(localId, token);
    const auto sameChat = [self, epoch, recipient] {
        return self && self->thread_.chatOpen() && self->thread_.chatEpoch() == epoch &&
            self->thread_.activePeerId() == recipient;
    };
    self->thread_.insertOrUpdateMessage(record);
    self->router_.persistMessageLocally(record);
    Json person = *self->thread_.activeChat();
    self->list_.ensureConversationEntry(person, now.toLocalTime(), attachmentSummary(kind, upload.fileName), true,
                                        ConversationListModel::Unread::reset);
    self->thread_.scrollMessagesToBottom();

    const auto byLocalId = [localId](const Json& m) { return textOf(m, "localId") == localId; };
    auto lastShown = std::make_shared<double>(0);
    AttachmentUploadRequest request;
    request.filePath = upload.path;
    request.bytes = upload.bytes;
    request.fileName = upload.fileName;
    request.mimeType = mime;
    request.kind = kind;
    request.userId = recipient;
    request.width = upload.width;
    request.height = upload.height;
    request.thumbnailUrl = attachment.thumbnailUrl;
    request.cancelToken = token;
    request.onProgress = [self, lastShown, byLocalId, sameChat](double f) {
        if (!self || (f - *lastShown < kProgressStep && f < 1.0))
            return;
        *lastShown = f;
        if (sameChat())
            self->thread_.updateFirstMessage(byLocalId, [f](Json& m) { m["uploadProgress"] = f; });
    };

    std::exception_ptr failure;
    bool cancelled = false;
    ChatAttachment uploaded;
    try {
        uploaded = co_await AttachmentUploadService::upload(std::move(request));
        bool connected = false;
        if (self) {
            EnsureConnected ensure = self->ensureConnected_;
            connected = co_await ensure();
        } else {
            // The screen went: the upload is still announced, without it.
            connected = hub.isConnected();
        }
        if (!connected)
            throw std::runtime_error(kNotConnected);
        const Json outgoing = outgoingAttachmentJson(uploaded);
        co_await hub.sendAttachment(recipient, outgoing, upload.caption);
    } catch (const AttachmentUploadCancelled&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->cancelTokens_.remove(localId);

    if (cancelled) {
        if (sameChat())
            self->removeBubble(localId);
        quietly([&db, me, localId]() { return db.removeMessageRow(me, localId); },
                QStringLiteral("Failed to remove a cancelled upload"));
        co_return;
    }
    std::optional<ChatAttachment> sent;
    if (!failure)
        sent = uploaded;
    const auto settle = [&sent](Json& m) {
        if (sent)
            m["attachment"] = sent->toMap();
        m["sendStatus"] = sent ? "sent" : "failed";
        m.erase("uploadProgress");
    };
    settle(record);
    if (sameChat())
        self->thread_.updateFirstMessage(byLocalId, settle);
    if (self) {
        self->router_.persistMessageLocally(record);
        if (!failure)
            self->router_.adoptEarlyConfirmations();
    }
    if (failure) {
        const QString reason = attachmentSenderReasonOf(failure);
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ attachment send failed: ") + reason);
        if (self)
            MessageService::show(QString::fromUtf8(kSendFailed) + reason);
    }
}

void AttachmentSender::removeBubble(const QString& localId)
{
    thread_.removeMessages([&localId](const Json& m) { return textOf(m, "localId") == localId; });
}

void AttachmentSender::cancelUpload(const QString& localId)
{
    if (localId.isEmpty())
        return;
    if (const auto token = cancelTokens_.value(localId))
        token->cancel();
}

void AttachmentSender::retryUpload(const QString& localId)
{
    if (const std::optional<Json> message = findMessage(localId))
        retryAttachmentMessage(*message);
}

void AttachmentSender::retryAttachmentMessage(const Json& message)
{
    const Json* map = dmField(message, "attachment");
    const std::optional<ChatAttachment> attachment = map ? ChatAttachment::fromMap(*map) : std::nullopt;
    // The file itself must still be there: an upload of a vanished file
    // would only fail again.
    if (!attachment || !attachment->localPath || attachment->localPath->isEmpty() ||
        !QFileInfo(*attachment->localPath).isFile()) {
        MessageService::show(QString::fromUtf8(kCannotRetry));
        return;
    }
    QString id = textOf(message, "localId");
    if (id.isEmpty())
        id = textOf(message, "id");
    thread_.removeMessages([&id](const Json& m) {
        QString own = textOf(m, "localId");
        if (own.isEmpty())
            own = textOf(m, "id");
        return own == id;
    });
    // The failed row goes from the cache too, or it would come back on reopening.
    if (!id.isEmpty() && !session_.currentUserId.isEmpty()) {
        ChatLocalDb& db = session_.db;
        const QString me = session_.currentUserId;
        quietly([&db, me, id]() { return db.removeMessageRow(me, id); },
                QStringLiteral("Failed to remove a retried upload"));
    }
    Upload upload;
    upload.path = *attachment->localPath;
    upload.caption = textOf(message, "body");
    upload.fileName = attachment->fileName;
    upload.kind = attachment->kind;
    upload.width = attachment->width;
    upload.height = attachment->height;
    upload.thumbnail = attachment->thumbnailUrl;
    spawnGuarded(uploadAndSendAttachment(std::move(upload)), QStringLiteral("messages.attachments.retry"));
}

// A bubble left "sending" by an upload that no longer runs (the application
// closed during it, or the bubble was read back from the cache) can only
// fail: it offers its retry instead of a cancel that cancels nothing.
void AttachmentSender::markStaleUploads()
{
    if (sweeping_ || !thread_.chatOpen())
        return;
    sweeping_ = true;
    std::vector<Json> stale;
    thread_.updateMessages(
        [this](const Json& m) {
            const QString localId = textOf(m, "localId");
            const Json* attachment = dmField(m, "attachment");
            if (!attachment || !localId.startsWith(QLatin1String("attach-")) || cancelTokens_.contains(localId))
                return false;
            const QString status = textOf(m, "sendStatus");
            if (status == QLatin1String("sending"))
                return true;
            // Read back from the cache (which keeps no send state): a bubble
            // without a server id whose file never got an address.
            const QString id = DirectMessageRecord::resolveMessageIdentifier(m);
            return status.isEmpty() && (id.isEmpty() || id == localId) &&
                textOf(*attachment, "url").trimmed().isEmpty();
        },
        [&stale](Json& m) {
            m["sendStatus"] = "failed";
            m.erase("uploadProgress");
            stale.push_back(m);
        });
    for (const Json& m : stale)
        router_.persistMessageLocally(m);
    sweeping_ = false;
}

std::optional<AttachmentSender::Json> AttachmentSender::findMessage(const QString& key) const
{
    for (const Json& m : thread_.messages())
        if (matchesKey(m, key))
            return m;
    return std::nullopt;
}

// --- local copies ---------------------------------------------------------------------

void AttachmentSender::persistAttachmentLocalPath(const QString& messageKey, const std::optional<QString>& path)
{
    const std::optional<Json> message = findMessage(messageKey);
    if (!message)
        return;
    const Json* map = dmField(*message, "attachment");
    const std::optional<ChatAttachment> attachment = map ? ChatAttachment::fromMap(*map) : std::nullopt;
    if (!attachment)
        return;
    const bool givenPath = path && !path->isEmpty();
    if (!givenPath && !attachment->localPath)
        return;
    if (givenPath && attachment->localPath == *path)
        return;
    const ChatAttachment changed =
        givenPath ? attachment->copyWith(*path) : attachment->copyWith(std::nullopt, /*clearLocalPath=*/true);
    const Json changedMap = changed.toMap();
    thread_.updateFirstMessage([&messageKey](const Json& m) { return matchesKey(m, messageKey); },
                               [&changedMap](Json& m) { m["attachment"] = changedMap; });
    QString identifier = textOf(*message, "messageId");
    if (identifier.isEmpty())
        identifier = textOf(*message, "id");
    if (identifier.isEmpty())
        identifier = textOf(*message, "localId");
    if (identifier.isEmpty() || session_.currentUserId.isEmpty())
        return;
    ChatLocalDb& db = session_.db;
    const QString me = session_.currentUserId;
    quietly([&db, me, identifier, changedMap]() { return db.updateMessageAttachment(me, identifier, changedMap); },
            QStringLiteral("Failed to record an attachment's local copy"));
}

void AttachmentSender::recordLocalPath(const QString& messageKey, const QString& path)
{
    persistAttachmentLocalPath(messageKey, path.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

QCoro::Task<> AttachmentSender::saveAttachment(Json message)
{
    return doSave(QPointer(this), std::move(message));
}

QCoro::Task<> AttachmentSender::doSave(QPointer<AttachmentSender> self, Json message)
{
    const Json* map = dmField(message, "attachment");
    if (!self || !map || !map->is_object())
        co_return;
    const QString url = textOf(*map, "url");
    if (url.isEmpty()) {
        MessageService::show(QString::fromUtf8(kNoRemoteCopy));
        co_return;
    }
    const QString fileName = textOf(*map, "fileName");
    MessageService::show(QStringLiteral("Downloading…"));
    AttachmentDownloadManager& media = ServiceRegistry::current().get<AttachmentDownloadManager>();
    std::optional<QString> name;
    if (!fileName.isEmpty())
        name = fileName;
    const std::optional<QString> path = co_await media.download(url, name);
    if (!self)
        co_return;
    if (!path) {
        MessageService::show(QStringLiteral("Download failed"));
        co_return;
    }
    self->persistAttachmentLocalPath(dmMessageKey(message), path);
    MessageService::show(QStringLiteral("Saved"));
}

QCoro::Task<> AttachmentSender::deleteDownloadedCopy(Json message)
{
    return doDeleteCopy(QPointer(this), std::move(message));
}

QCoro::Task<> AttachmentSender::doDeleteCopy(QPointer<AttachmentSender> self, Json message)
{
    const Json* map = dmField(message, "attachment");
    const std::optional<ChatAttachment> attachment = map ? ChatAttachment::fromMap(*map) : std::nullopt;
    if (!self || !attachment)
        co_return;
    AttachmentDownloadManager& media = ServiceRegistry::current().get<AttachmentDownloadManager>();
    // A path outside the media folder (the user's own picked file) is
    // neither deleted nor forgotten.
    const bool ours =
        !attachment->localPath || media.holdsFile(*attachment->localPath) || !QFileInfo::exists(*attachment->localPath);
    media.deleteLocalCopy(attachment->url, attachment->localPath);
    if (ours)
        self->persistAttachmentLocalPath(dmMessageKey(message), std::nullopt);
    co_return;
}

void AttachmentSender::saveAttachmentOf(const QString& messageKey)
{
    if (const std::optional<Json> message = findMessage(messageKey))
        spawnGuarded(saveAttachment(*message), QStringLiteral("messages.attachments.save"));
}

void AttachmentSender::deleteDownloadedCopyOf(const QString& messageKey)
{
    if (const std::optional<Json> message = findMessage(messageKey))
        spawnGuarded(deleteDownloadedCopy(*message), QStringLiteral("messages.attachments.deleteCopy"));
}

// --- opening --------------------------------------------------------------------------

void AttachmentSender::askToOpen(const QString& path, const QString& fileName)
{
    if (path.isEmpty())
        return;
    emit openQuestion(path, fileName, !mayOpenWithDefaultApp(path, fileName));
}

QString AttachmentSender::shownFileName(const QString& fileName) const
{
    return visibleFileName(fileName);
}

QString AttachmentSender::realExtensionOf(const QString& fileName) const
{
    return realExtension(fileName);
}

bool AttachmentSender::openLocalFile(const QString& path, const QString& fileName)
{
    if (!mayOpenWithDefaultApp(path, fileName))
        return false;
    return UrlOpener::instance().openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool AttachmentSender::showInFolder(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    return UrlOpener::instance().openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

}  // namespace casoru::messages
