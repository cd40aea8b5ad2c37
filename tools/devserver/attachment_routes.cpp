// Direct-message attachments: POST "/DirectMessage/attachment" takes a
// multipart form (userId, fileName, kind, file), keeps the file in memory and
// answers its address on this server; GET on that address serves it, without
// a token, as a media host does. Files live as long as the server runs; the
// oldest go when the kept ones pass 128 MB.
#include <QRegularExpression>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>

#include "tools/devserver/demo_attachments.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace attachment_routes {

// Accepts uploads and serves them back from one in-memory queue that both handlers share. An
// upload is parsed into parts, checked, copied into a stored file under a fresh UUID and appended
// at the back, after older files have been dropped from the front to make room. The answered
// address is the server's base address, the common prefix and that UUID. A download cuts the same
// prefix off the path and looks the rest up, first among the built-in demo files and then in the
// queue.
constexpr qsizetype kMaxFile = 10 * 1024 * 1024;
// Must not be smaller than kMaxFile, or one permitted upload could exceed the total even with
// everything else dropped.
constexpr qsizetype kMaxKept = 128 * 1024 * 1024;
// Used to build the answered address, to register the download route and to cut the id out of its
// path, so the three cannot drift apart. The closing slash is part of it.
constexpr const char* kPrefix = "/DirectMessage/attachment/";

// One kept upload. The content type is the one the uploader declared, or application/octet-stream
// if there was none, and is sent back on download.
struct StoredFile {
    QString id;
    QString ownerId;
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
};

// One section of the form. A text left null means the header or parameter was absent; data holds
// the raw bytes, without the line break that precedes the next delimiter.
struct Part {
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

// A value of a Content-Disposition parameter (name="…", filename="…").
QString dispositionValue(const QByteArray& header, const QByteArray& key)
{
    // The parameter must follow a semicolon or the start of the text, so that looking for "name"
    // does not match inside "filename". The key goes into the pattern unescaped and so must hold
    // no regex characters.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QString::fromLatin1(key)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromUtf8(header));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Splits a form body at its boundary and answers nothing if the type is wrong or the structure
// breaks at any point, even when earlier parts were read well. A body with only the closing
// delimiter gives an empty list instead, which the upload handler then refuses for lack of a file.
std::optional<std::vector<Part>> parseMultipart(const QByteArray& body, const QString& contentType)
{
    const QRegularExpression re(QStringLiteral("boundary=\"?([^\";]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(contentType);
    if (!contentType.startsWith(QLatin1String("multipart/form-data"), Qt::CaseInsensitive) || !m.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    std::vector<Part> parts;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    // At the top of each round "at" stands on a delimiter. With boundary abc the delimiter "--abc"
    // is 5 bytes: from 0, "at" moves to 5 and past the line break to 7. If the headers take 10
    // bytes, headEnd is 17 and the data starts at 21. For the data "hi", next is 23 and "at"
    // becomes 25, the following delimiter.
    while (true) {
        at += delimiter.size();
        // Two dashes right after the delimiter mark the end of the form; this is the only
        // successful way out of the loop.
        if (body.mid(at, 2) == "--")
            return parts;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return std::nullopt;
        Part part;
        for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
            const QByteArray l = line.trimmed();
            // Lower-cased for the comparison only, so the value keeps its case. The 20 and 13
            // below are the lengths of the two header names with their colons.
            if (l.toLower().startsWith("content-disposition:")) {
                part.name = dispositionValue(l.mid(20), "name");
                part.fileName = dispositionValue(l.mid(20), "filename");
            } else if (l.toLower().startsWith("content-type:")) {
                part.contentType = l.mid(13).trimmed();
            }
        }
        const qsizetype dataStart = headEnd + 4;
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        at = next + 2;
    }
}

// The demo conversation's own files.
std::optional<casoru::testing::FakeResponse> demoFile(const QString& id)
{
    if (id != QLatin1String("demo-photo") && id != QLatin1String("demo-plan"))
        return std::nullopt;
    // The choice between two files is enough only because any other id has already returned above.
    const DemoAttachment& demo = id == QLatin1String("demo-photo") ? demoPhoto() : demoPlan();
    casoru::testing::FakeResponse response = casoru::testing::FakeResponse::text(200, demo.bytes, demo.contentType);
    // Tells browsers to keep to the declared content type instead of guessing one from the bytes.
    response.headers.insert("X-Content-Type-Options", "nosniff");
    return response;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    // Both handlers hold a share of the queue, so it lives on after this function returns.
    auto files = std::make_shared<std::deque<StoredFile>>();

    dev.backend().route("POST", "/DirectMessage/attachment", [&dev, files](const casoru::testing::RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const std::optional<std::vector<Part>> parts = parseMultipart(r.body, r.header(QStringLiteral("content-type")));
        if (!parts)
            return DevServer::fail(400, QStringLiteral("A multipart form is required"));
        const Part* file = nullptr;
        QString recipient;
        QString fileName;
        for (const Part& p : *parts) {
            // A "file" part counts only if it carried a filename parameter. The pointer leads into
            // the parts list, which stays unchanged until the handler ends. If a field is
            // repeated, the last one wins.
            if (p.name == QLatin1String("file") && !p.fileName.isNull())
                file = &p;
            else if (p.name == QLatin1String("userId"))
                recipient = QString::fromUtf8(p.data).trimmed();
            else if (p.name == QLatin1String("fileName"))
                fileName = QString::fromUtf8(p.data);
        }
        if (!file)
            return DevServer::fail(400, QStringLiteral("A file is required"));
        if (recipient.isEmpty())
            return DevServer::fail(400, QStringLiteral("A recipient is required"));
        if (file->data.size() > kMaxFile)
            return DevServer::fail(413, QStringLiteral("File too large"));

        StoredFile stored{
            QUuid::createUuid().toString(QUuid::WithoutBraces), *user, fileName.isEmpty() ? file->fileName : fileName,
            file->contentType.isEmpty() ? QByteArray("application/octet-stream") : file->contentType, file->data};
        // Counts the new file before it is added, so room is made first. With twelve files of 10
        // MB kept, another of 10 MB gives 130, over 128; dropping the oldest brings it to 120 and
        // the loop stops.
        qsizetype kept = stored.bytes.size();
        for (const StoredFile& f : *files)
            kept += f.bytes.size();
        while (!files->empty() && kept > kMaxKept) {
            kept -= files->front().bytes.size();
            files->pop_front();
        }
        // The address and the log line read from the stored file, so both must come before it is
        // moved into the queue.
        const QString url = dev.baseUrl() + QLatin1String(kPrefix) + stored.id;
        dev.log(QStringLiteral("[devserver] /DirectMessage/attachment: %1 bytes for %2")
                    .arg(stored.bytes.size())
                    .arg(recipient));
        files->push_back(std::move(stored));
        return DevServer::ok(Json{{"fileUrl", url.toStdString()}});
    });

    dev.backend().route("GET", QString::fromLatin1(kPrefix) + QLatin1Char('*'),
                        [files](const casoru::testing::RecordedRequest& r) {
                            const QString id = r.path.mid(qsizetype(qstrlen(kPrefix)));
                            if (const std::optional<casoru::testing::FakeResponse> demo = demoFile(id))
                                return *demo;
                            for (const StoredFile& f : *files) {
                                // Ids are compared without regard to case, unlike the demo ids. A
                                // file already dropped to make room ends in the same 404 as an id
                                // that never existed.
                                if (f.id.compare(id, Qt::CaseInsensitive) == 0) {
                                    casoru::testing::FakeResponse response =
                                        casoru::testing::FakeResponse::text(200, f.bytes, f.contentType);
                                    response.headers.insert("X-Content-Type-Options", "nosniff");
                                    return response;
                                }
                            }
                            return DevServer::fail(404, QStringLiteral("Not found"));
                        });
});

}  // namespace attachment_routes
}  // namespace casoru::devserver
