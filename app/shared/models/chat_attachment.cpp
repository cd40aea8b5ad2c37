/*
 * Reads chat attachments from JSON of varying spelling, writes them back in one fixed form, and
 * works out their kind and display size. Reading is lenient for single fields, where an unusable
 * number counts as missing, but strict on the whole: an entry with neither an address nor a local
 * path is rejected. The kind comes from the entry's own word if it has one, otherwise from the
 * MIME type and then the file extension. The names written by toMap are among those fromMap
 * accepts, so a record can go out and come back.
 */
#include "app/shared/models/chat_attachment.h"

#include <QSet>
#include <QStringList>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "app/shared/models/model_json.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using jsonread::firstPresent;

using Json = nlohmann::ordered_json;

// The first of keys present with a value; nullptr when none is.
std::optional<qint64> parseIntegerText(const QString& raw)
{
    QString text = raw.trimmed();
    bool negative = false;
    // The sign is taken off first so that it also works before a hexadecimal prefix: "-0x1F"
    // becomes -31. A second sign, as in "--5", then fails the digit check.
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        // Digits are checked by hand because toLongLong alone would also take a sign, spaces or
        // another prefix after the "0x". A bare "0x" passes this loop but fails in the conversion.
        for (QChar c : digits) {
            if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
                return std::nullopt;
        }
        value = digits.toLongLong(&ok, 16);
    } else {
        for (QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        value = text.toLongLong(&ok, 10);
    }
    // Also covers overflow: "9223372036854775808" is one too many for qint64 and counts as
    // missing.
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

// An integer unchanged, another number truncated towards zero, an integer
// text parsed; anything else counts as missing.
std::optional<qint64> lenientInteger(const Json* v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // Converting a double outside the range of qint64 is undefined behaviour, so the limit
        // sits a little below the maximum of about 9.22e18. NaN and infinity are turned away as
        // well.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        // Truncation goes towards zero: 3.7 gives 3 and -3.7 gives -3.
        return static_cast<qint64>(std::trunc(d));
    }
    if (v->is_string())
        return parseIntegerText(QString::fromStdString(v->get<std::string>()));
    return std::nullopt;
}

std::optional<int> lenientInt32(const Json* v)
{
    const std::optional<qint64> i = lenientInteger(v);
    // Out-of-range values count as missing instead of wrapping: 3000000000 gives no width, not a
    // negative one.
    if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*i);
}

QString text(const Json& map, jsonread::Names keys)
{
    const Json* v = firstPresent(map, keys);
    return v ? model_json::textOf(*v).value_or(QString()) : QString();
}

// Absent for a missing value or one that is blank.
std::optional<QString> nonBlankText(const Json& map, jsonread::Names keys)
{
    const Json* v = firstPresent(map, keys);
    if (!v)
        return std::nullopt;
    std::optional<QString> t = model_json::textOf(*v);
    if (!t || t->trimmed().isEmpty())
        return std::nullopt;
    // Blankness is tested on a trimmed copy; the text itself is returned with its spaces.
    return t;
}

}  // namespace

QString chatAttachmentKindName(ChatAttachmentKind kind)
{
    switch (kind) {
    case ChatAttachmentKind::image: return QStringLiteral("image");
    case ChatAttachmentKind::video: return QStringLiteral("video");
    case ChatAttachmentKind::audio: return QStringLiteral("audio");
    case ChatAttachmentKind::file: break;
    }
    // Serves the file kind and any value outside the enumerators. As the switch has no default, a
    // compiler can warn when a new kind is not handled.
    return QStringLiteral("file");
}

ChatAttachmentKind chatAttachmentKindFromString(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("image"))
        return ChatAttachmentKind::image;
    if (lower == QLatin1String("video"))
        return ChatAttachmentKind::video;
    if (lower == QLatin1String("audio"))
        return ChatAttachmentKind::audio;
    // Unknown and empty words both end as a plain file, so a kind added by another program still
    // gives a usable attachment.
    return ChatAttachmentKind::file;
}

ChatAttachmentKind inferChatAttachmentKind(const QString& fileName, const QString& mimeType)
{
    // The MIME type outranks the name: "clip.mp4" sent as "audio/mp4" is audio. The name is looked
    // at only when the type begins with none of the three prefixes.
    const QString type = mimeType.toLower();
    if (type.startsWith(QLatin1String("image/")))
        return ChatAttachmentKind::image;
    if (type.startsWith(QLatin1String("video/")))
        return ChatAttachmentKind::video;
    if (type.startsWith(QLatin1String("audio/")))
        return ChatAttachmentKind::audio;

    static const QSet<QString> images{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif", "svg"};
    static const QSet<QString> videos{"mp4", "mov", "m4v", "avi", "mkv", "webm", "3gp", "wmv"};
    static const QSet<QString> audios{"mp3", "m4a", "aac", "wav", "ogg", "flac", "opus", "wma"};
    const QString name = fileName.toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only what follows the last dot counts, in lower case as the sets need it: "trip.old.JPG"
    // gives "jpg". A name without a dot, or ending in one, gives an empty extension and so a file.
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    if (images.contains(ext))
        return ChatAttachmentKind::image;
    if (videos.contains(ext))
        return ChatAttachmentKind::video;
    if (audios.contains(ext))
        return ChatAttachmentKind::audio;
    return ChatAttachmentKind::file;
}

std::optional<ChatAttachment> ChatAttachment::fromMap(const Json& map)
{
    if (!map.is_object())
        return std::nullopt;
    ChatAttachment a;
    a.url = text(map, {"url", "Url", "fileUrl", "FileUrl"});
    a.fileName = text(map, {"fileName", "FileName", "name", "Name"});
    a.mimeType = text(map, {"mimeType", "MimeType", "contentType", "ContentType"});
    a.localPath = nonBlankText(map, {"localPath", "LocalPath"});
    // One place to get the content from is enough. An attachment with only a local path is
    // accepted, and its url stays empty.
    if (a.url.trimmed().isEmpty() && !a.localPath)
        return std::nullopt;
    const QString kindText = text(map, {"kind", "Kind", "type", "Type"});
    // A stated kind wins even if it is unknown: "sticker" with the type "image/png" gives a file,
    // as inference runs only when no word was given.
    a.kind =
        kindText.isEmpty() ? inferChatAttachmentKind(a.fileName, a.mimeType) : chatAttachmentKindFromString(kindText);
    a.thumbnailUrl = nonBlankText(map, {"thumbnailUrl", "ThumbnailUrl"});
    // A missing size becomes 0, which readableSize shows as an empty text; width, height and
    // duration stay absent instead.
    a.sizeBytes = lenientInteger(firstPresent(map, {"sizeBytes", "SizeBytes", "size", "Size"})).value_or(0);
    a.width = lenientInt32(firstPresent(map, {"width", "Width"}));
    a.height = lenientInt32(firstPresent(map, {"height", "Height"}));
    a.durationMs = lenientInteger(firstPresent(map, {"durationMs", "DurationMs"}));
    return a;
}

ChatAttachment::Json ChatAttachment::toMap() const
{
    // These five keys are always written, even when empty or 0. The optional ones below appear
    // only when set, so a reader can tell "unknown" from a real value.
    Json map{{"url", url.toStdString()},
             {"fileName", fileName.toStdString()},
             {"mimeType", mimeType.toStdString()},
             {"sizeBytes", sizeBytes},
             {"kind", chatAttachmentKindName(kind).toStdString()}};
    if (width)
        map["width"] = *width;
    if (height)
        map["height"] = *height;
    if (durationMs)
        map["durationMs"] = *durationMs;
    if (localPath)
        map["localPath"] = localPath->toStdString();
    if (thumbnailUrl && !thumbnailUrl->isEmpty())
        map["thumbnailUrl"] = thumbnailUrl->toStdString();
    return map;
}

ChatAttachment ChatAttachment::copyWith(std::optional<QString> newLocalPath, bool clearLocalPath) const
{
    ChatAttachment copy = *this;
    // Clearing wins when both arguments are given. It needs a flag of its own because an absent or
    // empty new path means "keep the old one".
    if (clearLocalPath)
        copy.localPath.reset();
    else if (newLocalPath && !newLocalPath->isEmpty())
        copy.localPath = std::move(newLocalPath);
    return copy;
}

QString ChatAttachment::readableSize() const
{
    return readableSize(sizeBytes);
}

QString ChatAttachment::readableSize(qint64 bytes)
{
    // Zero also stands for an unknown size, so no text is shown rather than "0 B".
    if (bytes <= 0)
        return {};
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int divisions = 0;
    // Stops at index 4, the last unit, so larger sizes stay in TB and the index never leaves the
    // array.
    while (value >= 1024 && divisions < 4) {
        value /= 1024;
        ++divisions;
    }
    // One decimal is shown only below 100 and never for plain bytes: 1536 gives "1.5 KB", 153600
    // gives "150 KB" and 512 gives "512 B".
    const bool whole = value >= 100 || divisions == 0;
    const QString number =
        whole ? QString::number(std::round(value), 'f', 0) : QString::number(std::round(value * 10) / 10, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

}  // namespace casoru
