#pragma once
// The logic of ChatAttachmentBubble.qml: what one message's attachment shows
// (image, video card, audio player or file tile), kept in step with the
// shared download state of its URL. A bubble adopts a copy already on disk,
// downloads by itself once per URL when the auto-download rule of its kind
// allows, starts, cancels and repeats downloads on a tap, and reports every
// local path it learns (localPathReady) for the message to record.
//
//   AttachmentBubbleState bubble;                 // QML sets the inputs
//   bubble.setAttachment(map);  bubble.setMine(true);
//   bubble.componentComplete();                   // binds, may download
//   bubble.phase();  bubble.hasLocalCopy();  bubble.tapDownload();
//
// A bubble that goes away only stops listening: the download goes on in the
// manager, and a later bubble of the URL sees it. A peer's attachment counts
// as downloaded only through a file inside the media folder, whatever path
// its map names.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/shared/models/chat_attachment.h"

class QQmlEngine;

namespace casoru {
class AttachmentDownloadEntry;
class AttachmentDownloadManager;
class ChatAutoDownloadSettings;
}  // namespace casoru

namespace casoru::messages {

class AttachmentBubbleState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantMap attachment READ attachmentMap WRITE setAttachment NOTIFY changed)
    Q_PROPERTY(bool isMine READ isMine WRITE setMine NOTIFY changed)
    Q_PROPERTY(bool isUploading READ isUploading WRITE setUploading NOTIFY changed)
    Q_PROPERTY(bool uploadFailed READ uploadFailed WRITE setUploadFailed NOTIFY changed)
    Q_PROPERTY(QString kind READ kindName NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString fileTitle READ fileTitle NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(bool hasRemote READ hasRemote NOTIFY changed)
    Q_PROPERTY(bool hasLocalCopy READ hasLocalCopy NOTIFY changed)
    Q_PROPERTY(QString localPath READ localPath NOTIFY changed)
    Q_PROPERTY(QString localSource READ localSource NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString thumbnailSource READ thumbnailSource NOTIFY changed)
    Q_PROPERTY(QString fileIcon READ fileIcon NOTIFY changed)
    Q_PROPERTY(QString fileStatusLine READ fileStatusLine NOTIFY changed)
    Q_PROPERTY(QString fileMark READ fileMark NOTIFY changed)
    Q_PROPERTY(QString videoSource READ videoSource NOTIFY changed)
public:
    static constexpr const char* kThumbProvider = "chatthumb";

    explicit AttachmentBubbleState(QObject* parent = nullptr);
    // For tests and other owners: the services to use instead of the root's.
    AttachmentBubbleState(AttachmentDownloadManager& media, ChatAutoDownloadSettings& rules, QObject* parent = nullptr);
    ~AttachmentBubbleState() override;

    QVariantMap attachmentMap() const { return attachmentMap_; }
    void setAttachment(const QVariantMap& map);
    const std::optional<ChatAttachment>& attachment() const { return attachment_; }
    bool isMine() const { return mine_; }
    void setMine(bool mine);
    bool isUploading() const { return uploading_; }
    void setUploading(bool uploading);
    bool uploadFailed() const { return uploadFailed_; }
    void setUploadFailed(bool failed);

    QString kindName() const;
    QString fileName() const;
    // The file tile's name: "Attachment" when there is none.
    QString fileTitle() const;
    // readableSize, "" for an unknown size.
    QString sizeText() const;
    bool hasRemote() const { return attachment_ && attachment_->hasRemote(); }
    // The usable local copy, checked on disk at every call.
    QString localPath() const;
    bool hasLocalCopy() const { return !localPath().isEmpty(); }
    QString localSource() const;
    // "idle", "downloading", "done" or "failed"; "idle" while nothing is bound.
    QString phaseName() const;
    double progress() const;
    // "image://chatthumb/…" for an inline thumbnail, an allowed address, or "".
    QString thumbnailSource() const;
    // The file-type icon's asset.
    QString fileIcon() const;
    // "Downloading… 42%" while downloading, else the size; "" without a size.
    QString fileStatusLine() const;
    // "open", "progress", "failed" or "download".
    QString fileMark() const;
    // What the video page plays: the local copy, else the address, else "".
    QString videoSource() const;

    // Starts the shared download of the URL (not awaited).
    Q_INVOKABLE void startDownload();
    Q_INVOKABLE void cancelDownload();
    // The download area's tap: a cancel while downloading, else a start;
    // nothing while uploading or without an address.
    Q_INVOKABLE void tapDownload();

    // Binds to the URL's state and runs the resume and auto-download check
    // (once per bound URL).
    void bind();
    bool autoDownloadTried() const { return autoDownloadTried_; }

    static QString iconForFile(const QString& fileName);
    static void installThumbnailProvider(QQmlEngine* engine);
    static QString thumbnailSourceFor(const QString& thumbnailUrl);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void localPathReady(const QString& path);

private:
    void unbind();
    void maybeResumeOrAutoDownload();
    void onDownloadStateChanged();
    QString url() const;

    AttachmentDownloadManager* media_;
    ChatAutoDownloadSettings* rules_;
    QVariantMap attachmentMap_;
    std::optional<ChatAttachment> attachment_;
    bool mine_ = false;
    bool uploading_ = false;
    bool uploadFailed_ = false;
    bool complete_ = false;
    QString boundUrl_;
    QPointer<AttachmentDownloadEntry> state_;
    bool autoDownloadTried_ = false;
};

}  // namespace casoru::messages
