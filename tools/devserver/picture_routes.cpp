// The user's labelled training pictures ("/pictures"): label lists,
// pictures of a label, multipart uploads, region, label and type edits and
// deletes, each only for the caller's own account, and the pictures
// themselves at public media addresses ("/media/training/<id>.jpg").
// The demo account starts with two face labels: "Alice", three crops of the
// public-domain astronaut portrait in tests/data, answered with the picture
// inline, and "Bob", one drawn face, answered by its address only.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include "tests/support/test_paths.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace picture_routes {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

// 10 MiB, measured on the uploaded file's bytes before it is decoded or turned into base64.
constexpr qsizetype kMaxTrainingPictureBytes = 10 * 1024 * 1024;
constexpr qsizetype kMaxRegionText = 64 * 1024;
constexpr qsizetype kMaxLabel = 200;

std::string s(const QString& text)
{
    return text.toStdString();
}

// The buffer writes straight into out, at JPEG quality 90. A null image cannot be saved and leaves
// the result empty.
QByteArray jpeg(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

// Gives the region as JSON text, since records keep BoundingBox as a string. The outline is closed
// by repeating the first corner: x 57, y 57 and a size of 93 by 93 give (57,57), (150,57),
// (150,150), (57,150) and (57,57) again. The numbers are pixels of the picture, hence "normalized"
// is false.
QString boxText(int x, int y, int w, int h, int imageWidth, int imageHeight)
{
    const Json box{
        {"points",
         Json::array({Json{{"x", x}, {"y", y}}, Json{{"x", x + w}, {"y", y}}, Json{{"x", x + w}, {"y", y + h}},
                      Json{{"x", x}, {"y", y + h}}, Json{{"x", x}, {"y", y}}})},
        {"style", "photoshop"},
        {"color", "#00FF00"},
        {"opacity", 0.3},
        {"shape", "box"},
        {"imageWidth", imageWidth},
        {"imageHeight", imageHeight},
        {"width", imageWidth},
        {"height", imageHeight},
        {"normalized", false}};
    return QString::fromStdString(box.dump());
}

// A face-like drawing with some texture, so a recogniser has something to learn.
QImage drawnFace()
{
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 160));
    // The fixed seed gives the same sequence of random numbers on each run.
    QRandomGenerator rng(7);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The dots go down before the face, so the shapes painted later cover those beneath them and
    // the rest stay as background.
    for (int i = 0; i < 400; ++i) {
        p.setPen(QColor::fromHsv(int(rng.bounded(360)), 60, 120 + int(rng.bounded(100))));
        p.drawPoint(int(rng.bounded(240)), int(rng.bounded(240)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 200, 170));
    // The face fills x 60 to 180 and y 40 to 200. demoPictures passes this same box to boxText for
    // "Bob", so the two have to change together.
    p.drawEllipse(60, 40, 120, 160);
    p.setBrush(QColor(40, 30, 20));
    p.drawEllipse(88, 95, 18, 12);
    p.drawEllipse(134, 95, 18, 12);
    p.drawRect(116, 110, 8, 30);
    p.setBrush(QColor(150, 40, 50));
    p.drawEllipse(98, 155, 44, 14);
    p.end();
    return image;
}

// Builds the stored form of a picture, with a new id on each call. The bytes are kept as base64
// because JSON text cannot hold raw binary. The owner's id and the image are for the store;
// publicRecord takes them out before a client sees the record.
Json pictureRecord(const QString& userId, const QString& label, const QString& type, const QString& region,
                   const QByteArray& bytes, int width, int height)
{
    return Json{{"Id", s(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                {"UserId", s(userId)},
                {"Label", s(label)},
                {"Type", s(type)},
                {"BoundingBox", s(region)},
                {"ImageWidth", width},
                {"ImageHeight", height},
                {"Image", bytes.toBase64().toStdString()}};
}

Json demoPictures(const QString& userId)
{
    Json list = Json::array();
    const QImage portrait(casoru::testing::sourcePath("/tests/data/astronaut.png"));
    // When the portrait cannot be loaded, the account starts with "Bob" alone.
    if (!portrait.isNull()) {
        // The portrait's face lies at about (177, 67), 93 pixels square.
        const QRect face(177, 67, 93, 93);
        for (const QRect& crop : {QRect(120, 10, 210, 210), QRect(150, 40, 150, 150), QRect(100, 0, 260, 250)}) {
            const QImage part = portrait.copy(crop);
            // Moves the face from portrait to crop coordinates. For the first crop, which starts
            // at (120, 10), the corner (177, 67) becomes (57, 57); for the second, at (150, 40),
            // it becomes (27, 27). The size stays 93 by 93.
            const QRect inside = face.translated(-crop.topLeft());
            Json row = pictureRecord(
                userId, QStringLiteral("Alice"), QStringLiteral("face"),
                boxText(inside.x(), inside.y(), inside.width(), inside.height(), part.width(), part.height()),
                jpeg(part), part.width(), part.height());
            // A mark for publicRecord, which then adds the picture to its answer. Records made by
            // an upload lack it and are answered by address only.
            row["InlineImage"] = true;
            list.push_back(std::move(row));
        }
    }
    const QImage bob = drawnFace();
    list.push_back(pictureRecord(userId, QStringLiteral("Bob"), QStringLiteral("face"),
                                 boxText(60, 40, 120, 160, 240, 240), jpeg(bob), bob.width(), bob.height()));
    return list;
}

// Returns a reference into the store, so changes made through it are kept there. An account's list
// is made on first use.
Json& picturesOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["trainingPictures"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = s(userId);
    // The key's presence decides, not the list's length: a demo account that has deleted all its
    // pictures keeps an empty list and is not given the starting ones again.
    if (!all.contains(key))
        all[key] = userId == dev.store().demoUserId ? demoPictures(userId) : Json::array();
    return all[key];
}

// The userId in the query is optional, but one that is given has to be the session's own. A
// mismatch gives the same empty result as a missing session, so the routes answer both as
// unauthorized.
std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

// A missing key or a value that is not a string gives an empty text instead of an exception, so
// the routes can compare fields without checking them first.
QString field(const Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// What the client reads: the record with the picture's address, and the
// picture itself only where the record says so.
Json publicRecord(DevServer& dev, const Json& row)
{
    // Works on a copy, since the stored record still needs its image for the media route and its
    // mark for later answers.
    Json out = row;
    // Reading row["Image"] from a const record requires the key to exist; pictureRecord always
    // sets it.
    if (row.value("InlineImage", false))
        out["ImageBase64"] = row["Image"];
    out.erase("Image");
    out.erase("InlineImage");
    out.erase("UserId");
    out["ImageUrl"] = s(dev.baseUrl() + "/media/training/" + field(row, "Id") + ".jpg");
    return out;
}

// The named parts of a multipart/form-data body.
QHash<QString, QByteArray> multipartFields(const RecordedRequest& r)
{
    // Takes the boundary with or without quotes and stops at a quote or semicolon: both
    // boundary=abc; and boundary="abc" give abc.
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    static const QRegularExpression namePattern(QStringLiteral("name=\"([^\"]*)\""));
    QHash<QString, QByteArray> out;
    const QRegularExpressionMatch m = boundaryPattern.match(r.header(QStringLiteral("content-type")));
    if (!m.hasMatch())
        return out;
    // In the body each boundary is preceded by two dashes that the header's value does not have.
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    qsizetype at = r.body.indexOf(delimiter);
    while (at >= 0) {
        // Skips the delimiter and the line break after it. The part's headers run from here to the
        // first blank line, and its value from there to the next line break followed by a
        // delimiter.
        const qsizetype headStart = at + delimiter.size() + 2;
        const qsizetype headEnd = r.body.indexOf("\r\n\r\n", headStart);
        const qsizetype next = headEnd < 0 ? -1 : r.body.indexOf("\r\n" + delimiter, headEnd);
        // The normal way out: after the closing delimiter there is no further blank line, so
        // headEnd is negative and next becomes -1. A part that is cut off before its end delimiter
        // is dropped as well.
        if (next < 0)
            break;
        const QString head = QString::fromUtf8(r.body.mid(headStart, headEnd - headStart));
        // The first match counts, so a header with name="files"; filename="a.jpg" gives files.
        const QString name = namePattern.match(head).captured(1);
        // The first part of a name wins, so a second "files" part is ignored. With headEnd at 90
        // and next at 120, the value is the 26 bytes from 94 on; the blank line and the line break
        // before the delimiter stay out of it.
        if (!name.isEmpty() && !out.contains(name))
            out.insert(name, r.body.mid(headEnd + 4, next - headEnd - 4));
        // Steps over the line break so that at points to a delimiter again, as the loop expects.
        at = next + 2;
    }
    return out;
}

// A label of blanks fails, and one of exactly 200 units passes. The length is taken before
// trimming, so callers trim first.
bool validLabel(const QString& label)
{
    return !label.trimmed().isEmpty() && label.size() <= kMaxLabel;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    casoru::testing::FakeBackend& b = dev.backend();

    b.route("GET", "/pictures/labelsAndTypes", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json items = Json::array();
        QSet<QString> seen;
        for (const Json& row : picturesOf(dev, *user)) {
            // The separator keeps pairs apart that would otherwise join to the same text, such as
            // "ab" with "c" and "a" with "bc". Items come out in the order in which their pairs
            // first appear.
            const QString key = field(row, "Label") + "|||" + field(row, "Type");
            if (seen.contains(key))
                continue;
            seen.insert(key);
            items.push_back(Json{{"label", s(field(row, "Label"))}, {"type", s(field(row, "Type"))}});
        }
        return DevServer::ok(Json{{"items", items}});
    });

    b.route("GET", "/pictures/byLabelAndType", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString label = queryText(r, QStringLiteral("label"));
        const QString type = queryText(r, QStringLiteral("type"));
        Json pictures = Json::array();
        for (const Json& row : picturesOf(dev, *user)) {
            // Letter case is ignored here, while the edit and delete routes below compare label
            // and type exactly.
            if (field(row, "Label").compare(label, Qt::CaseInsensitive) == 0 &&
                field(row, "Type").compare(type, Qt::CaseInsensitive) == 0)
                pictures.push_back(publicRecord(dev, row));
        }
        return DevServer::ok(Json{{"pictures", pictures}});
    });

    b.route("POST", "/pictures", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // A part that was not sent reads as empty from this map, so the checks below also catch
        // missing parts. All of them come before the store is changed.
        const QHash<QString, QByteArray> fields = multipartFields(r);
        const QString label = QString::fromUtf8(fields.value("label")).trimmed();
        const QString type = QString::fromUtf8(fields.value("type")).trimmed();
        const QByteArray region = fields.value("boundingBoxes");
        const QByteArray image = fields.value("files");
        if (!validLabel(label) || type.isEmpty() || type.size() > kMaxLabel)
            return DevServer::fail(400, QStringLiteral("A label and a type are required."));
        if (image.isEmpty() || image.size() > kMaxTrainingPictureBytes)
            return DevServer::fail(400, QStringLiteral("Expected one picture in the \"files\" part."));
        // Empty text is not valid JSON, so an upload has to bring a region, even if it is only [].
        // The length is tested first, which spares parsing an oversized text.
        if (region.size() > kMaxRegionText || !Json::accept(region.toStdString()))
            return DevServer::fail(400, QStringLiteral("The region is not JSON."));
        // Decoding proves that the bytes are an image and gives its width and height. The record
        // keeps the uploaded bytes themselves, not a new encoding.
        const QImage decoded = QImage::fromData(image);
        if (decoded.isNull())
            return DevServer::fail(400, QStringLiteral("The picture is not an image."));
        Json row =
            pictureRecord(*user, label, type, QString::fromUtf8(region), image, decoded.width(), decoded.height());
        picturesOf(dev, *user).push_back(row);
        return DevServer::ok(publicRecord(dev, row));
    });

    b.route("PUT", "/pictures/boundingBox", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // The body is the region's JSON text sent as one JSON string.
        if (!r.json.is_string() || r.json.get<std::string>().size() > kMaxRegionText ||
            !Json::accept(r.json.get<std::string>()))
            return DevServer::fail(400, QStringLiteral("The body must be the region as a JSON string."));
        const QString id = queryText(r, QStringLiteral("pictureId"));
        for (Json& row : picturesOf(dev, *user)) {
            if (field(row, "Id") == id) {
                // Stored as text, the same form pictureRecord uses. The check above parsed that
                // text only to see that it is JSON.
                row["BoundingBox"] = r.json.get<std::string>();
                return DevServer::ok();
            }
        }
        // Only the caller's list was searched, so the id of another account's picture ends here
        // too.
        return DevServer::fail(404, QStringLiteral("Picture not found"));
    });

    b.route("PUT", "/pictures/label", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString type = queryText(r, QStringLiteral("type"));
        const QString oldLabel = queryText(r, QStringLiteral("oldLabel"));
        const QString newLabel = queryText(r, QStringLiteral("newLabel")).trimmed();
        if (!validLabel(newLabel))
            return DevServer::fail(400, QStringLiteral("The new label is empty."));
        // Renames every match, so taking a label that already exists for this type merges the two
        // groups. No match at all still answers ok.
        for (Json& row : picturesOf(dev, *user)) {
            if (field(row, "Label") == oldLabel && field(row, "Type") == type)
                row["Label"] = s(newLabel);
        }
        return DevServer::ok();
    });

    b.route("PUT", "/pictures/labelAndType", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString oldLabel = queryText(r, QStringLiteral("oldLabel"));
        const QString oldType = queryText(r, QStringLiteral("oldType"));
        const QString newLabel = queryText(r, QStringLiteral("newLabel")).trimmed();
        const QString newType = queryText(r, QStringLiteral("newType")).trimmed();
        if (!validLabel(newLabel) || newType.isEmpty())
            return DevServer::fail(400, QStringLiteral("The new label and type are required."));
        // Label and type are changed together and only where both old values match; other types
        // under the old label stay as they are.
        for (Json& row : picturesOf(dev, *user)) {
            if (field(row, "Label") == oldLabel && field(row, "Type") == oldType) {
                row["Label"] = s(newLabel);
                row["Type"] = s(newType);
            }
        }
        return DevServer::ok();
    });

    b.route("DELETE", "/pictures/delete", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json& list = picturesOf(dev, *user);
        const QString id = queryText(r, QStringLiteral("pictureId"));
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (field(*it, "Id") == id) {
                // Erasing invalidates the iterator, so the handler returns at once instead of
                // continuing the loop.
                list.erase(it);
                return DevServer::ok();
            }
        }
        return DevServer::fail(404, QStringLiteral("Picture not found"));
    });

    b.route("DELETE", "/pictures/deleteByLabelAndType", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        Json& list = picturesOf(dev, *user);
        const QString label = queryText(r, QStringLiteral("label"));
        const QString type = queryText(r, QStringLiteral("type"));
        // Collects the records to keep instead of erasing while iterating. A record goes only when
        // both label and type match.
        Json kept = Json::array();
        for (const Json& row : list) {
            if (!(field(row, "Label") == label && field(row, "Type") == type))
                kept.push_back(row);
        }
        // list refers to the store, so this assignment is what deletes the pictures.
        list = kept;
        return DevServer::ok();
    });

    // The pictures themselves, public as on a media host.
    b.route("GET", "/media/training/*", [&dev](const RecordedRequest& r) {
        // "/media/training/ab12.jpg" gives the last segment "ab12.jpg" and, without its last four
        // characters, the id "ab12". The ".jpg" ending itself is tested in the loop.
        const QString id = r.path.section(QLatin1Char('/'), -1).chopped(4);
        // Reads the area directly because there is no caller to pass to picturesOf. Nothing is
        // seeded here: the demo pictures can be fetched only after one of the routes above has
        // created the list. The search then runs over all accounts, as the address names none.
        Json& all = dev.store().areas["trainingPictures"];
        if (all.is_object()) {
            for (auto user = all.begin(); user != all.end(); ++user) {
                for (const Json& row : user.value()) {
                    if (field(row, "Id") == id && r.path.endsWith(QLatin1String(".jpg"))) {
                        const auto bytes = QByteArray::fromBase64Encoding(field(row, "Image").toLatin1());
                        if (bytes)
                            return FakeResponse::text(200, *bytes, "image/jpeg");
                    }
                }
            }
        }
        return DevServer::fail(404, QStringLiteral("Not found"));
    });
});

}  // namespace picture_routes
}  // namespace casoru::devserver
