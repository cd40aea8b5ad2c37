#pragma once
// Files the user attaches in the open chat, and the local copies of the
// chat's attachments. A pick (the attachment sheet's five entries) opens the
// media send preview; what it returns is sent item after item: an
// optimistic bubble with upload progress at once, the upload, then
// "SendAttachment" to the peer with the caption on the last item only. A
// running upload can be cancelled (its bubble and cached row go) and a
// failed one retried from the file as picked, under a new local id.
//
//   AttachmentSender sender(session, list, thread, router, ensureConnected);
//   sender.pick("photo");                        // picker, preview, sends
//   co_await sender.sendMediaRequest(request);   // what the preview returned
//   sender.cancelUpload(localId);  sender.retryUpload(localId);
//   co_await sender.saveAttachment(message);     // the menu's "Save"
//
// What goes to the server and the peer is the uploaded attachment's public
// fields only: the file's path on this computer never leaves it, and the
// file name is a base name. Upload states reach the cache, and a bubble read
// back as "sending" with no upload running reads "failed" with its retry.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/features/messages/presentation/media_send_preview_state.h"
#include "app/shared/models/chat_attachment.h"

namespace casoru {
class AttachmentDownloadManager;
class AttachmentUploadCancelToken;
class FilePicker;
class Route;
}  // namespace casoru

namespace casoru::messages {

struct MessagesSession;
class ChatThreadController;
class ConversationListModel;
class DmEventRouter;

class AttachmentSender : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the messages screen owns it")
public:
    using Json = nlohmann::ordered_json;
    using EnsureConnected = std::function<QCoro::Task<bool>()>;

    static constexpr qint64 kMaxBytes = 10'485'760;
    static constexpr double kProgressStep = 0.02;
    static constexpr const char* kTooLarge = "File too large — max 10 MB";
    static constexpr const char* kSendFailed = "Failed to send attachment: ";
    static constexpr const char* kNotConnected = "Not connected to messaging server";
    static constexpr const char* kCannotRetry = "Cannot retry — original file is no longer available";
    static constexpr const char* kNoCamera = "no camera found";
    static constexpr const char* kNoRemoteCopy = "Attachment has no remote copy yet";
    static constexpr const char* kPreviewScreen = "MediaSendPreviewScreen";

    // One item of a request, ready for the upload.
    struct Upload {
        QString path;
        QString caption;
        QString fileName;
        ChatAttachmentKind kind = ChatAttachmentKind::file;
        std::optional<int> width;
        std::optional<int> height;
        std::optional<QString> thumbnail;
        std::optional<QByteArray> bytes;  // prepared content to send instead of the file
        std::optional<QString> mimeOverride;
    };

    AttachmentSender(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                     DmEventRouter& router, EnsureConnected ensureConnected, QObject* parent = nullptr);
    ~AttachmentSender() override;

    // --- picking ---
    // The composer's attach button: the sheet, only with a chat open.
    Q_INVOKABLE void showAttachmentSheet();
    // A sheet entry: "photo", "camera", "video", "audio" or "file".
    Q_INVOKABLE void pick(const QString& entry);
    QCoro::Task<> pickImage(bool fromCamera);
    QCoro::Task<> pickVideo();
    QCoro::Task<> pickAudio();
    QCoro::Task<> pickFile();
    // More pictures for an open preview; nothing on any failure.
    QCoro::Task<std::vector<MediaSendItem>> pickMoreImages();
    // The camera page took a picture (a file of its own) or was left.
    Q_INVOKABLE void cameraCaptured(const QString& path);

    // --- sending ---
    QCoro::Task<> openMediaComposer(std::vector<MediaSendItem> items, bool allowAddMore);
    QCoro::Task<> sendMediaRequest(MediaSendRequest request);
    QCoro::Task<> uploadAndSendAttachment(Upload upload);
    Q_INVOKABLE void cancelUpload(const QString& localId);
    Q_INVOKABLE void retryUpload(const QString& localId);
    void retryAttachmentMessage(const Json& message);
    bool isUploading(const QString& localId) const { return cancelTokens_.contains(localId); }
    // "📷 Photo", "🎬 Video", "🎵 Audio", "📎 <name>" (else "📎 File").
    static QString attachmentSummary(ChatAttachmentKind kind, const QString& fileName);
    // The fields of an uploaded attachment that may leave this computer.
    static Json outgoingAttachmentJson(const ChatAttachment& attachment);

    // --- local copies ---
    // The menu's "Save": the shared download of the message's URL.
    QCoro::Task<> saveAttachment(Json message);
    // The menu's "Delete downloaded copy".
    QCoro::Task<> deleteDownloadedCopy(Json message);
    // Records (or, with nothing, clears) the local copy of the message with
    // that key, in the open chat and in the cache.
    void persistAttachmentLocalPath(const QString& messageKey, const std::optional<QString>& path);
    Q_INVOKABLE void recordLocalPath(const QString& messageKey, const QString& path);
    Q_INVOKABLE void saveAttachmentOf(const QString& messageKey);
    Q_INVOKABLE void deleteDownloadedCopyOf(const QString& messageKey);

    // --- opening ---
    // A tap on a local copy: the question first (openQuestion).
    Q_INVOKABLE void askToOpen(const QString& path, const QString& fileName);
    // The question's wording: the name with its reordering marks shown, and
    // the ending the file really has.
    Q_INVOKABLE QString shownFileName(const QString& fileName) const;
    Q_INVOKABLE QString realExtensionOf(const QString& fileName) const;
    // The question's "Open"; refused for a file that runs code.
    Q_INVOKABLE bool openLocalFile(const QString& path, const QString& fileName);
    Q_INVOKABLE bool showInFolder(const QString& path);

signals:
    void sheetRequested();
    // The camera page is to be shown; it answers with cameraCaptured.
    void cameraRequested();
    // A preview opened (the view pushes the page; tests drive it directly).
    void previewOpened(casoru::messages::MediaSendPreviewScreenState* preview);
    // Whether to open the file; runnable: only "Show in folder" is offered.
    void openQuestion(const QString& path, const QString& fileName, bool runnable);
    // The camera page's answer: a picture's path, or "" when it was left.
    void cameraAnswered(const QString& path);

private:
    static QCoro::Task<> doPick(QPointer<AttachmentSender> self, QString entry);
    static QCoro::Task<> doOpenComposer(QPointer<AttachmentSender> self, std::vector<MediaSendItem> items,
                                        bool allowAddMore);
    static QCoro::Task<> doSendRequest(QPointer<AttachmentSender> self, MediaSendRequest request);
    static QCoro::Task<> doUpload(QPointer<AttachmentSender> self, Upload upload);
    static QCoro::Task<> doSave(QPointer<AttachmentSender> self, Json message);
    static QCoro::Task<> doDeleteCopy(QPointer<AttachmentSender> self, Json message);
    QCoro::Task<std::optional<QStringList>> pickPaths(const QString& title, const QString& filterName,
                                                      const QStringList& types, bool multiple);
    QString nextLocalId();
    QString recipientName() const;
    void markStaleUploads();
    void removeBubble(const QString& localId);
    // The record of the open chat with that key, local id or server id.
    std::optional<Json> findMessage(const QString& key) const;

    MessagesSession& session_;
    ConversationListModel& list_;
    ChatThreadController& thread_;
    DmEventRouter& router_;
    EnsureConnected ensureConnected_;
    QHash<QString, std::shared_ptr<AttachmentUploadCancelToken>> cancelTokens_;
    qint64 lastIdMs_ = -1;
    int idCounter_ = 0;
    bool sweeping_ = false;
};

}  // namespace casoru::messages
