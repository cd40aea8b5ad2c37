#pragma once
// A file attached to a direct message: where it lives on the server, what it
// is, how large it is and, on this computer, where a copy lies. Its map form
// (the attachment map) is what the direct-message hub sends, the chat
// database stores as JSON text and forwarding carries; it is read leniently.
//
//   std::optional<ChatAttachment> a = ChatAttachment::fromMap(message["attachment"]);
//   if (a && a->hasRemote()) bubble.setCaption(a->fileName + " · " + a->readableSize());
//   Json map = a->copyWith(downloadedPath).toMap();

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru {

enum class ChatAttachmentKind { image, video, audio, file };

// "image", "video", "audio", "file".
QString chatAttachmentKindName(ChatAttachmentKind kind);
// Lower-cased "image", "video" or "audio"; every other text is a file.
ChatAttachmentKind chatAttachmentKindFromString(const QString& text);
// From the media type first ("image/…", "video/…", "audio/…"), else from the
// extension of the file name.
ChatAttachmentKind inferChatAttachmentKind(const QString& fileName, const QString& mimeType = {});

struct ChatAttachment {
    using Json = nlohmann::ordered_json;

    QString url;  // empty while the file exists only here
    QString fileName;
    QString mimeType;
    qint64 sizeBytes = 0;  // 0: unknown
    ChatAttachmentKind kind = ChatAttachmentKind::file;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<qint64> durationMs;
    std::optional<QString> localPath;     // never empty when present
    std::optional<QString> thumbnailUrl;  // a data URI; never empty when present

    // Nothing for a value that is no map, or for a map with neither a URL nor
    // a local path.
    static std::optional<ChatAttachment> fromMap(const Json& map);
    Json toMap() const;

    // A copy with another local path, or none when clearLocalPath.
    ChatAttachment copyWith(std::optional<QString> localPath, bool clearLocalPath = false) const;

    bool hasRemote() const { return !url.trimmed().isEmpty(); }
    // "512 B", "1.5 KB", "100 KB", "10.0 MB"; empty for an unknown size.
    QString readableSize() const;
    static QString readableSize(qint64 bytes);

    bool operator==(const ChatAttachment&) const = default;
};

}  // namespace casoru
