/*
 * Turns one message's attachment map into the texts, icon, paths and download state that its
 * bubble shows. setAttachment() parses the map; once the component is complete, bind() connects
 * the bubble to the manager's download entry for that URL and queues one check that adopts a copy
 * on disk or starts a download. Changes of the entry come back through onDownloadStateChanged(),
 * which emits changed(), so that QML reads the getters again. Those getters compute their answers
 * from attachment_, state_ and the disk at each call. Inline thumbnails take another path:
 * thumbnailSourceFor() packs the data URI into an image id, and the provider registered on the QML
 * engine unpacks it.
 */
#include "app/features/messages/presentation/attachment_bubble_state.h"

#include "app/features/messages/domain/attachment_open_rule.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QUrl>

#include <cmath>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/chat_auto_download_settings.h"
#include "app/features/messages/domain/image_preparation.h"

namespace casoru::messages {
namespace {

// Inline thumbnails: the data URI travels in the image id (base64url), so
// decoding needs no lookup and no request.
class ThumbnailProvider final : public QQuickImageProvider {
public:
    ThumbnailProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    // Reverses the encoding of thumbnailSourceFor(), so both must use the same base64 options. An
    // id that does not decode to a picture gives a null image.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        const QByteArray text =
            QByteArray::fromBase64(id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QImage image;
        if (const std::optional<QByteArray> bytes = decodeThumbnailDataUri(QString::fromUtf8(text)))
            image.loadFromData(*bytes);
        // Expanding fills the requested box and may exceed it on one side: a 40x20 picture asked
        // for at 100x100 becomes 200x100, and the cropping is left to the view. A request with a
        // zero or negative side keeps the picture's own size.
        if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
            image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
        if (size)
            *size = image.size();
        return image;
    }
};

// Goes through JSON text because the model reads an nlohmann value, not a QVariantMap. Parsing
// with exceptions off yields a discarded value on bad text instead of throwing into a property
// setter.
std::optional<ChatAttachment> attachmentOf(const QVariantMap& map)
{
    if (map.isEmpty())
        return std::nullopt;
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    return ChatAttachment::fromMap(ChatAttachment::Json::parse(text.toStdString(), nullptr, false));
}

}  // namespace

// QML creates elements without arguments, so this constructor takes both services from the
// registry.
AttachmentBubbleState::AttachmentBubbleState(QObject* parent)
    : AttachmentBubbleState(ServiceRegistry::current().get<AttachmentDownloadManager>(),
                            ServiceRegistry::current().get<ChatAutoDownloadSettings>(), parent)
{}

// Both services are kept as plain pointers and not owned, so they must outlive the bubble.
AttachmentBubbleState::AttachmentBubbleState(AttachmentDownloadManager& media, ChatAutoDownloadSettings& rules,
                                             QObject* parent)
    : QObject(parent), media_(&media), rules_(&rules)
{}

AttachmentBubbleState::~AttachmentBubbleState() = default;

// QML calls this after the initial property values are set. Binding waits for it so that the
// download check does not run on half-set inputs.
void AttachmentBubbleState::componentComplete()
{
    complete_ = true;
    bind();
}

// Rebinds only when the trimmed URL differs. A new map for the same URL, such as one that now
// records a local path, keeps the download entry and does not repeat the automatic check.
void AttachmentBubbleState::setAttachment(const QVariantMap& map)
{
    if (map == attachmentMap_)
        return;
    // Must be read before attachment_ is replaced, since url() is computed from it.
    const QString before = url();
    attachmentMap_ = map;
    attachment_ = attachmentOf(map);
    if (complete_ && url() != before) {
        unbind();
        autoDownloadTried_ = false;
        bind();
    }
    emit changed();
}

// Ownership also decides how localPath() judges the path in the map, so the change can turn a
// local copy on or off.
void AttachmentBubbleState::setMine(bool mine)
{
    if (mine == mine_)
        return;
    mine_ = mine;
    emit changed();
}

void AttachmentBubbleState::setUploading(bool uploading)
{
    if (uploading == uploading_)
        return;
    uploading_ = uploading;
    emit changed();
}

void AttachmentBubbleState::setUploadFailed(bool failed)
{
    if (failed == uploadFailed_)
        return;
    uploadFailed_ = failed;
    emit changed();
}

// The trimmed address is what is compared, bound and passed to the manager, so stray spaces around
// it cause no rebinding. Empty means no attachment or no address.
QString AttachmentBubbleState::url() const
{
    return attachment_ ? attachment_->url.trimmed() : QString();
}

// --- binding -----------------------------------------------------------------------------

void AttachmentBubbleState::bind()
{
    // A direct call of bind() counts as completion too; otherwise a later setAttachment() would
    // not rebind.
    complete_ = true;
    const QString u = url();
    // Binding twice to one URL would connect the signal twice and report each change twice. If the
    // entry has been deleted, state_ is null and the bubble binds again.
    if (u.isEmpty() || (state_ && boundUrl_ == u))
        return;
    boundUrl_ = u;
    state_ = media_->stateFor(u);
    connect(state_, &AttachmentDownloadEntry::changed, this, &AttachmentBubbleState::onDownloadStateChanged);
    // After the bubble is built: what it reports may change the message it shows.
    QMetaObject::invokeMethod(this, &AttachmentBubbleState::maybeResumeOrAutoDownload, Qt::QueuedConnection);
}

// The entry is shared by URL and can live on, so without the disconnect the old URL's changes
// would still reach this bubble.
void AttachmentBubbleState::unbind()
{
    if (state_)
        disconnect(state_, nullptr, this, nullptr);
    state_.clear();
    boundUrl_.clear();
}

// Runs from the event loop, so the inputs may have changed since bind() queued it. If URL A is
// replaced by B before the loop runs, two calls are waiting: the first acts for B and sets the
// flag, the second returns.
void AttachmentBubbleState::maybeResumeOrAutoDownload()
{
    if (autoDownloadTried_ || uploading_ || uploadFailed_ || !state_)
        return;
    autoDownloadTried_ = true;
    if (hasLocalCopy() || url().isEmpty())
        return;
    const QString name = attachment_ ? attachment_->fileName : QString();
    const std::optional<QString> existing =
        media_->existingLocalCopy(url(), name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    // A copy found on disk is only announced here; it becomes this bubble's local path once the
    // message records it and hands in a new map.
    if (existing) {
        emit localPathReady(*existing);
        return;
    }
    bool yes = false;
    // A rule that throws counts as "no". The URL was not empty above, so attachment_ holds a value
    // here.
    try {
        yes = rules_->shouldAutoDownload(attachment_->kind);
    } catch (...) {
        yes = false;
    }
    if (yes)
        startDownload();
}

void AttachmentBubbleState::onDownloadStateChanged()
{
    emit changed();
    // state_ is tested again after the signal because a receiver of changed() may have rebound the
    // bubble. Further changes while the phase is done report the same path again.
    if (state_ && state_->phase() == AttachmentDownloadPhase::done && !state_->localPath().isEmpty())
        emit localPathReady(state_->localPath());
}

void AttachmentBubbleState::startDownload()
{
    const QString u = url();
    if (u.isEmpty())
        return;
    // Without an entry the bubble could not follow the progress of the download it starts.
    if (!state_)
        bind();
    const QString name = attachment_ ? attachment_->fileName : QString();
    // The bubble follows the shared state; the answer itself is not needed.
    spawnGuarded(
        [media = QPointer<AttachmentDownloadManager>(media_), u,
         n = name.isEmpty() ? std::nullopt : std::optional<QString>(name)]() -> QCoro::Task<> {
            if (media)
                co_await media->download(u, n);
        },
        QStringLiteral("messages.attachments.download"));
}

void AttachmentBubbleState::cancelDownload()
{
    // The cancel goes by URL, so it acts on the shared download and not just on this bubble.
    if (!url().isEmpty())
        media_->cancel(url());
}

void AttachmentBubbleState::tapDownload()
{
    if (uploading_ || url().isEmpty())
        return;
    // Phases other than "downloading" lead to a start, so a tap after a failure tries again.
    if (phaseName() == QLatin1String("downloading"))
        cancelDownload();
    else
        startDownload();
}

// --- what the bubble shows ---------------------------------------------------------------

QString AttachmentBubbleState::kindName() const
{
    return chatAttachmentKindName(attachment_ ? attachment_->kind : ChatAttachmentKind::file);
}

QString AttachmentBubbleState::fileName() const
{
    return attachment_ ? attachment_->fileName : QString();
}

QString AttachmentBubbleState::fileTitle() const
{
    const QString name = fileName();
    return name.isEmpty() ? QStringLiteral("Attachment") : visibleFileName(name);
}

QString AttachmentBubbleState::sizeText() const
{
    if (!attachment_ || attachment_->sizeBytes < 1)
        return {};
    return ChatAttachment::readableSize(attachment_->sizeBytes);
}

// Tries the path in the map first, then the result of the shared download; a path that is refused
// or gone falls through to the second. It touches the disk, and several properties call it after
// one changed().
QString AttachmentBubbleState::localPath() const
{
    if (!attachment_)
        return {};
    if (attachment_->localPath && !attachment_->localPath->isEmpty()) {
        const QString& p = *attachment_->localPath;
        // A peer's map names no trusted path: only our own media folder counts.
        if (mine_ ? QFileInfo(p).isFile() : media_->holdsFile(p))
            return p;
    }
    if (state_ && state_->phase() == AttachmentDownloadPhase::done && QFileInfo(state_->localPath()).isFile())
        return state_->localPath();
    return {};
}

// Building a URL keeps a character such as # in a file name from being read as the start of a
// fragment.
QString AttachmentBubbleState::localSource() const
{
    const QString p = localPath();
    return p.isEmpty() ? QString() : QUrl::fromLocalFile(p).toString();
}

// tapDownload(), fileStatusLine() and fileMark() compare these exact words, so a renamed phase
// must be changed there too.
QString AttachmentBubbleState::phaseName() const
{
    if (!state_)
        return QStringLiteral("idle");
    switch (state_->phase()) {
    case AttachmentDownloadPhase::idle: return QStringLiteral("idle");
    case AttachmentDownloadPhase::downloading: return QStringLiteral("downloading");
    case AttachmentDownloadPhase::done:
        // A copy that has since gone counts as not downloaded.
        return QFileInfo(state_->localPath()).isFile() ? QStringLiteral("done") : QStringLiteral("idle");
    case AttachmentDownloadPhase::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

double AttachmentBubbleState::progress() const
{
    return state_ ? state_->progress() : 0;
}

QString AttachmentBubbleState::thumbnailSourceFor(const QString& thumbnailUrl)
{
    const QString t = thumbnailUrl.trimmed();
    if (t.isEmpty())
        return {};
    // Decoding here only tests the text. The id is base64url without padding because a data URI
    // contains slashes and other characters with a meaning in a URL.
    if (decodeThumbnailDataUri(t)) {
        return QStringLiteral("image://") + QLatin1String(kThumbProvider) + QLatin1Char('/') +
            QString::fromLatin1(t.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    // An address is fetched only where attachments themselves may come from.
    if (t.startsWith(QLatin1String("http")) && AttachmentDownloadManager::isAllowedSource(QUrl(t)))
        return t;
    return {};
}

QString AttachmentBubbleState::thumbnailSource() const
{
    return attachment_ && attachment_->thumbnailUrl ? thumbnailSourceFor(*attachment_->thumbnailUrl) : QString();
}

QString AttachmentBubbleState::iconForFile(const QString& fileName)
{
    const QString n = fileName.toLower();
    // Endings are compared in lower case, so "Report.PDF" gets picture_as_pdf. The longer forms
    // are listed too, because "a.docx" does not end in ".doc".
    const auto endsWith = [&n](std::initializer_list<const char*> endings) {
        for (const char* e : endings)
            if (n.endsWith(QLatin1String(e)))
                return true;
        return false;
    };
    QString icon = QStringLiteral("insert_drive_file");
    if (endsWith({".pdf"}))
        icon = QStringLiteral("picture_as_pdf");
    else if (endsWith({".doc", ".docx"}))
        icon = QStringLiteral("description");
    else if (endsWith({".xls", ".xlsx", ".csv"}))
        icon = QStringLiteral("table_chart");
    else if (endsWith({".ppt", ".pptx"}))
        icon = QStringLiteral("slideshow");
    else if (endsWith({".zip", ".rar", ".7z"}))
        icon = QStringLiteral("folder_zip");
    else if (endsWith({".txt"}))
        icon = QStringLiteral("article");
    return QStringLiteral("assets/icons/ui/") + icon + QStringLiteral(".svg");
}

QString AttachmentBubbleState::fileIcon() const
{
    return iconForFile(fileName());
}

// Progress is a fraction: 0.424 shows as 42%. A local copy takes precedence, so its size is shown
// even while the shared entry is downloading.
QString AttachmentBubbleState::fileStatusLine() const
{
    const QString size = sizeText();
    if (size.isEmpty())
        return {};
    if (!hasLocalCopy() && phaseName() == QLatin1String("downloading"))
        return QStringLiteral("Downloading… %1%").arg(qRound(progress() * 100));
    return size;
}

QString AttachmentBubbleState::fileMark() const
{
    // Tested first, so a message with a usable file shows "open" even when the shared download has
    // failed.
    if (hasLocalCopy())
        return QStringLiteral("open");
    const QString phase = phaseName();
    if (phase == QLatin1String("downloading"))
        return QStringLiteral("progress");
    if (phase == QLatin1String("failed"))
        return QStringLiteral("failed");
    return QStringLiteral("download");
}

QString AttachmentBubbleState::videoSource() const
{
    const QString local = localSource();
    if (!local.isEmpty())
        return local;
    const QUrl u(url());
    // Streamed only from a web address, never another scheme a map may name.
    if (u.isValid() && (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http")))
        return u.toString();
    return {};
}

// The engine takes ownership of the provider, and a repeated call keeps the first one. It must run
// before that engine loads an inline thumbnail.
void AttachmentBubbleState::installThumbnailProvider(QQmlEngine* engine)
{
    if (engine && !engine->imageProvider(QString::fromLatin1(kThumbProvider)))
        engine->addImageProvider(QString::fromLatin1(kThumbProvider), new ThumbnailProvider);
}

}  // namespace casoru::messages
