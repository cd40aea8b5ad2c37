// Attachment upload against the fake backend over TLS on loopback: the form
// as sent, progress, the renewal after a 401, the failure sentences, the size
// limit checked before reading, cancelling, and the answer's URL placed on
// the API's origin.
#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/attachment_upload_service.h"

#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTemporaryDir>

#include "app/core/spawn.h"
#include "app/shared/services/auth_storage.h"
#include "tests/support/api_fixture.h"
#include "tests/support/tls_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Both the routes and the request counts use this one path, so they cannot drift apart.
const QString kPath = QStringLiteral("/DirectMessage/attachment");

// The parts of a multipart body in order: name, file name, content type, data.
struct SentPart {
    QString name;
    // Stays empty for a plain form field, which has no filename parameter.
    QString fileName;
    // Stays empty when the part has no Content-Type line.
    QString contentType;
    QByteArray data;
};

// Splits a recorded body at its boundary and reads each part's headers and data. It handles just
// the form the service sends: header names in this exact letter case, and a body whose last
// delimiter is followed by two dashes.
std::vector<SentPart> partsOf(const RecordedRequest& r)
{
    const QString type = r.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    // The 9 is the length of boundary=. The rest of the header is taken as it stands, so the
    // boundary must be the last parameter and unquoted. In the body each delimiter has two more
    // dashes in front.
    const QByteArray delimiter = "--" + type.mid(at + 9).toLatin1();
    std::vector<SentPart> parts;
    qsizetype pos = r.body.indexOf(delimiter);
    // A delimiter followed by a line break opens another part; the closing one is followed by two
    // dashes, which ends the loop.
    while (pos >= 0 && r.body.mid(pos + delimiter.size(), 2) == "\r\n") {
        const qsizetype head = pos + delimiter.size() + 2;
        const qsizetype headEnd = r.body.indexOf("\r\n\r\n", head);
        // The line break before a delimiter belongs to the delimiter, so the search includes it
        // and the part's data ends in front of it.
        const qsizetype next = r.body.indexOf("\r\n" + delimiter, headEnd);
        SentPart p;
        for (const QByteArray& line : r.body.mid(head, headEnd - head).split('\n')) {
            // Splitting at the line feed leaves the carriage return on each line; trimming removes
            // it.
            const QString l = QString::fromUtf8(line).trimmed();
            if (l.startsWith("Content-Disposition:")) {
                // The text name=" also occurs inside filename=", so this relies on the name
                // parameter coming first. The second cut then ends the value at its closing quote.
                p.name = l.section("name=\"", 1).section('"', 0, 0);
                if (l.contains("filename=\""))
                    p.fileName = l.section("filename=\"", 1).section('"', 0, 0);
            } else if (l.startsWith("Content-Type:")) {
                // 13 is the length of the header name with its colon.
                p.contentType = l.mid(13).trimmed();
            }
        }
        // The 4 skips the blank line after the headers. With headEnd at 100 and the 11 bytes of
        // hello world, the data starts at 104, next is 115, and 115 - 100 - 4 gives 11.
        p.data = r.body.mid(headEnd + 4, next - headEnd - 4);
        parts.push_back(p);
        // Skipping the two bytes of the line break puts pos on the delimiter, where the loop
        // condition expects it.
        pos = next + 2;
    }
    return parts;
}

// Every test starts signed in and with an empty temporary folder, which is deleted with the
// fixture. The progress list gathers the reports of all uploads in one test, so a test with
// several uploads sees them one after another.
class AttachmentUploadTest : public ApiFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because it provides the backend; the sign-in then gives the
        // uploads the token tok that they send.
        ApiFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        signIn("me", "tok", "r1");
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        // The file is closed when f goes out of scope, so its content is on disk before the caller
        // uses the path. A second call with the same name replaces the content.
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    AttachmentUploadRequest request(const QByteArray& content = "hello")
    {
        AttachmentUploadRequest r;
        r.filePath = writeFile("note.txt", content);
        r.fileName = "note.txt";
        r.mimeType = "text/plain";
        r.kind = ChatAttachmentKind::file;
        r.userId = "peer";
        // The callback holds a pointer to the fixture, so the request must not outlive the test.
        r.onProgress = [this](double f) { progress.push_back(f); };
        return r;
    }

    // The sentence of the upload's failure; empty when it succeeded.
    QString failureOf(AttachmentUploadRequest r)
    {
        try {
            // The request came in by value, so moving it away here leaves the caller's own copy
            // usable for another attempt.
            runSync(AttachmentUploadService::upload(std::move(r)), 15000);
        } catch (const AttachmentUploadException& e) {
            // Only upload failures become a sentence; an exception of an unrelated type passes
            // through and fails the test.
            return e.message();
        }
        return {};
    }

    QTemporaryDir files;
    std::vector<double> progress;
};

TEST_F(AttachmentUploadTest, SendsTheFormAndAnswersTheAttachment)
{
    backend->route("POST", kPath, FakeResponse::envelope(Json{{"fileUrl", "/media/abc.txt"}}));
    AttachmentUploadRequest r = request("hello world");
    r.width = 3;
    r.height = 4;
    r.thumbnailUrl = "data:image/jpeg;base64,AA==";
    // The path is copied now because the request is moved into the upload and must not be read
    // afterwards.
    const QString picked = r.filePath;
    const ChatAttachment a = runSync(AttachmentUploadService::upload(std::move(r)));

    // The server answered a path without a host; it is completed with the API's origin.
    EXPECT_EQ(a.url, backend->baseUrl() + "/media/abc.txt");
    EXPECT_EQ(a.fileName, "note.txt");
    EXPECT_EQ(a.mimeType, "text/plain");
    EXPECT_EQ(a.sizeBytes, 11);
    EXPECT_EQ(a.kind, ChatAttachmentKind::file);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.height, 4);
    EXPECT_EQ(a.localPath, picked);
    EXPECT_EQ(a.thumbnailUrl, QString("data:image/jpeg;base64,AA=="));
    // No duration was set on the request, so none appears in the attachment.
    EXPECT_EQ(a.durationMs, std::nullopt);

    const auto sent = backend->requestsTo("POST", kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer tok");
    EXPECT_TRUE(sent[0].header("content-type").startsWith("multipart/form-data; boundary="));
    const auto parts = partsOf(sent[0]);
    // The three text fields come first and the file last. Width, height and thumbnail are absent
    // from the form; they pass from the request straight into the returned attachment.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].name, "userId");
    EXPECT_EQ(parts[0].data, "peer");
    EXPECT_EQ(parts[1].name, "fileName");
    EXPECT_EQ(parts[1].data, "note.txt");
    EXPECT_EQ(parts[2].name, "kind");
    EXPECT_EQ(parts[2].data, "file");
    EXPECT_EQ(parts[3].name, "file");
    EXPECT_EQ(parts[3].fileName, "note.txt");
    EXPECT_EQ(parts[3].contentType, "text/plain");
    EXPECT_EQ(parts[3].data, "hello world");

    // The check for an empty list guards the call to back(), which has no defined result on an
    // empty vector.
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(AttachmentUploadTest, TheHostTheServerNamesForAnUploadMayServeDownloads)
{
    // The learned origins are shared by the whole process, so they are cleared first, or an
    // earlier upload could make the next check fail, and cleared again at the end for the tests
    // that follow.
    AttachmentDownloadManager::forgetServedOrigins();
    const QUrl stored("https://files.service.test:9443/u/abc.txt");
    EXPECT_FALSE(AttachmentDownloadManager::isAllowedSource(stored));
    backend->route("POST", kPath, FakeResponse::envelope(Json{{"fileUrl", stored.toString().toStdString()}}));
    // The upload's answer is what admits the host: the same host was refused just above.
    const ChatAttachment a = runSync(AttachmentUploadService::upload(request("hello world")));
    // The address is kept on the API's scheme and port, as every stored address is.
    const QUrl served(a.url);
    EXPECT_EQ(served.host(), "files.service.test");
    EXPECT_EQ(served.path(), "/u/abc.txt");

    QUrl other = served;
    // The file differs from the uploaded one, which shows that the whole origin is admitted and
    // not a single address.
    other.setPath("/other.png");
    EXPECT_TRUE(AttachmentDownloadManager::isAllowedSource(other));
    // Only that origin: the scheme, the host and the port all count.
    QUrl otherPort = other;
    otherPort.setPort(other.port() + 1);
    EXPECT_FALSE(AttachmentDownloadManager::isAllowedSource(otherPort));
    QUrl plain = other;
    plain.setScheme("http");
    EXPECT_FALSE(AttachmentDownloadManager::isAllowedSource(plain));
    QUrl elsewhere = other;
    elsewhere.setHost("elsewhere.test");
    EXPECT_FALSE(AttachmentDownloadManager::isAllowedSource(elsewhere));
    AttachmentDownloadManager::forgetServedOrigins();
}

TEST_F(AttachmentUploadTest, PreparedBytesGoInsteadOfTheFileWithAFallbackTypeAndName)
{
    // The answer is a bare address rather than JSON, which the service accepts too.
    backend->route("POST", kPath, FakeResponse::text(200, "https://cdn.example.com/x.jpg"));
    AttachmentUploadRequest r = request("original bytes");
    // The prepared bytes replace the file's content entirely: the size, the body and the limit all
    // follow them, here 307200 bytes and not the 14 in the file.
    r.bytes = QByteArray(300 * 1024, 'j');
    r.fileName.clear();
    r.mimeType.clear();
    r.kind = ChatAttachmentKind::image;
    const ChatAttachment a = runSync(AttachmentUploadService::upload(std::move(r)));
    // Another host is kept; the API base's scheme and explicit port apply.
    EXPECT_EQ(a.url, "https://cdn.example.com:" + QString::number(backend->port()) + "/x.jpg");
    EXPECT_EQ(a.sizeBytes, 300 * 1024);
    const auto parts = partsOf(backend->requestsTo("POST", kPath).at(0));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[2].data, "image");
    // With no name and no type given the part still needs both, so neutral values stand in. The
    // kind is sent as set and is not derived from them.
    EXPECT_EQ(parts[3].fileName, "attachment");
    EXPECT_EQ(parts[3].contentType, "application/octet-stream");
    EXPECT_EQ(parts[3].data.size(), 300 * 1024);
    EXPECT_GT(progress.size(), 2u) << "a larger body reports progress per chunk";
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(AttachmentUploadTest, A401IsAnsweredByOneRenewalAndOneMoreAttempt)
{
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(Json{
                       {"token", "new"}, {"refreshToken", "r2"}, {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    // The route answers by token: the first attempt with tok gets a 401, and only a repeat that
    // carries the renewed token succeeds. A repeat with the old token could not pass this test.
    backend->route("POST", kPath, [](const RecordedRequest& r) {
        if (r.header("authorization") == "Bearer new")
            return FakeResponse::envelope(Json{{"url", "https://cdn.example.com/f"}});
        return FakeResponse::json(401, Json{{"message", "expired"}});
    });
    const ChatAttachment a = runSync(AttachmentUploadService::upload(request()));
    EXPECT_EQ(QUrl(a.url).path(), "/f");
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 1);
    EXPECT_EQ(backend->requestsTo("POST", kPath).size(), 2);
    // The body goes out whole both times, so each attempt ends its own run of reports with 1.0,
    // and progress as a whole is not sorted here.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 2) << "progress starts again for the second attempt";

    // A second 401 after the renewal ends the upload.
    backend->route("POST", kPath, FakeResponse::json(401, Json{{"message", "no"}}));
    // The earlier requests are dropped so that the count below covers this upload alone.
    backend->clearRequests();
    // The server's message is not shown for a 401; the general sentence is used instead.
    EXPECT_EQ(failureOf(request()), "Upload failed — please try again");
    // The first attempt and its one repeat make two; a refused repeat must not start another
    // round.
    EXPECT_EQ(backend->requestsTo("POST", kPath).size(), 2);
}

TEST_F(AttachmentUploadTest, FailureSentences)
{
    struct Case {
        FakeResponse answer;
        const char* sentence;
    };
    // A 413 has a fixed sentence that wins over the server's message. Otherwise a message found in
    // the answer is used, trimmed, and HTML or JSON without a message falls back to the status
    // code. A success without a usable address is a failure as well, blank text included, and a
    // redirect is reported rather than followed.
    const Case cases[] = {
        {FakeResponse::json(413, Json{{"message", "big"}}), "File too large — max 10 MB"},
        {FakeResponse::text(500, "<html><body>Oops</body></html>", "text/html"), "Upload failed (500)"},
        {FakeResponse::json(500, Json{{"error", "  disk full  "}}), "disk full"},
        {FakeResponse::json(400, Json{{"Title", "Bad kind"}}), "Bad kind"},
        {FakeResponse::text(502, "gateway down"), "gateway down"},
        {FakeResponse::json(403, Json::array()), "Upload failed (403)"},
        {FakeResponse::text(200, "<html>ok</html>", "text/html"),
         "Upload succeeded but the server returned no file URL"},
        {FakeResponse::envelope(Json{{"url", "  "}}), "Upload succeeded but the server returned no file URL"},
        {FakeResponse::text(302, ""), "Upload failed (302)"},
    };
    for (const Case& c : cases) {
        backend->route("POST", kPath, c.answer);
        EXPECT_EQ(failureOf(request()), c.sentence) << c.answer.body.toStdString();
    }

    // The connection is dropped without any status, so there is no code to name and the general
    // sentence applies.
    backend->route("POST", kPath, FakeResponse{.close = true});
    EXPECT_EQ(failureOf(request()), "Upload failed — please try again");
}

TEST_F(AttachmentUploadTest, TheSizeLimitIsCheckedBeforeAnyRequest)
{
    // The route would succeed, so a missing limit check would show up as an empty sentence and a
    // recorded request.
    backend->route("POST", kPath, FakeResponse::envelope(Json{{"url", "https://cdn.example.com/f"}}));
    // One byte over, as a sparse file: its size on disk decides.
    const QString big = files.filePath("big.bin");
    {
        // The inner block closes the file before the upload looks at its size.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file sets its length without writing the content byte by byte.
        ASSERT_TRUE(f.resize(AttachmentUploadService::kMaxBytes + 1));
    }
    AttachmentUploadRequest r = request();
    r.filePath = big;
    EXPECT_EQ(failureOf(r), "File too large — max 10 MB");
    r.filePath = writeFile("small.bin", "x");
    // The file on disk is now one byte long, so only the length of the prepared bytes can cause
    // this failure.
    r.bytes = QByteArray(AttachmentUploadService::kMaxBytes + 1, 'b');
    EXPECT_EQ(failureOf(r), "File too large — max 10 MB");
    EXPECT_TRUE(backend->requestsTo("POST", kPath).isEmpty());

    // Exactly the limit goes out.
    r.bytes = QByteArray(AttachmentUploadService::kMaxBytes, 'b');
    EXPECT_EQ(failureOf(r), "");
    EXPECT_EQ(backend->requestsTo("POST", kPath).size(), 1);

    // A file that cannot be read says so.
    r.bytes.reset();
    r.filePath = files.filePath("missing.bin");
    EXPECT_TRUE(failureOf(r).startsWith("Couldn't read the file"));
}

TEST_F(AttachmentUploadTest, CancellingDuringTheBodyEndsWithCancelledAndTwiceIsOnce)
{
    backend->route("POST", kPath, FakeResponse::envelope(Json{{"url", "https://cdn.example.com/f"}}));
    auto token = std::make_shared<AttachmentUploadCancelToken>();
    AttachmentUploadRequest r = request();
    // The body is large enough to be reported in several steps, which gives the callback a value
    // strictly between 0 and 1 to act on.
    r.bytes = QByteArray(4 * 1024 * 1024, 'c');
    r.cancelToken = token;
    r.onProgress = [&](double f) {
        progress.push_back(f);
        if (f > 0 && f < 1) {
            // The cancel comes from inside the service's own progress callback, so it must cope
            // with being stopped while it is reporting. The second call has no further effect.
            token->cancel();
            token->cancel();
        }
    };
    EXPECT_THROW(runSync(AttachmentUploadService::upload(r), 15000), AttachmentUploadCancelled);
    EXPECT_TRUE(token->isCancelled());
    EXPECT_STREQ(AttachmentUploadCancelled().what(), "Upload cancelled");

    // A cancelled token sends nothing at all.
    backend->clearRequests();
    // The same token is used again on purpose: once cancelled it stays so, and a new upload needs
    // a new token.
    EXPECT_THROW(runSync(AttachmentUploadService::upload(r)), AttachmentUploadCancelled);
    EXPECT_TRUE(backend->requestsTo("POST", kPath).isEmpty());
}

// A sign-out ends the upload where it is: the rest of the file does not go
// out, and nothing is sent again, under the old session's token.
TEST_F(AttachmentUploadTest, ASignOutDuringTheBodyEndsTheUploadAndSendsNothingAgain)
{
    // Both routes answer 401, the answer that normally leads to a renewal and a repeat, so any
    // such attempt after the sign-out would be recorded.
    backend->route("POST", "/token/refresh", FakeResponse::json(401, Json{{"message", "revoked"}}));
    backend->route("POST", kPath, FakeResponse::json(401, Json{{"message", "revoked"}}));
    AttachmentUploadRequest r = request();
    r.bytes = QByteArray(8 * 1024 * 1024, 's');
    bool signedOut = false;
    r.onProgress = [&](double f) {
        progress.push_back(f);
        // More reports may follow before the sign-out has taken effect; the flag keeps it from
        // being started again.
        if (f > 0 && f < 1 && !signedOut) {
            signedOut = true;
            // The callback is an ordinary function and cannot await, so the sign-out runs as a
            // task of its own while the body is still going out.
            spawnGuarded(AuthStorage::clear(), QStringLiteral("test.signOut"));
        }
    };
    // A sign-out ends the upload as cancelled and not as a failure, so there is no failure
    // sentence for the user.
    EXPECT_THROW(runSync(AttachmentUploadService::upload(r), 15000), AttachmentUploadCancelled);
    EXPECT_TRUE(signedOut);
    // The backend records a request once its whole body has arrived.
    EXPECT_FALSE(waitUntil([&] { return !backend->requestsTo("POST", kPath).isEmpty(); }, 300))
        << "the file went out whole after the sign-out";
    // The old session must not be renewed on behalf of the ended upload.
    EXPECT_TRUE(backend->requestsTo("POST", "/token/refresh").isEmpty());
}

// The TCP state of the loopback connection from port `from` to port `to` as
// the kernel lists it ("01" established, "04" closed by this end with data
// still queued...), empty when there is none.
QString loopbackTcpState(quint16 from, quint16 to)
{
    // This table exists on Linux only; where it cannot be opened the answer is empty, the same as
    // for no connection.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QString local = QStringLiteral("0100007F:%1").arg(from, 4, 16, QLatin1Char('0')).toUpper();
    const QString remote = QStringLiteral("0100007F:%1").arg(to, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The columns are padded with varying spaces, so they are collapsed first. After the row
        // number come the local address, the remote address and the state.
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // Both ends of a loopback connection are listed, with their addresses swapped. Matching
        // from as the local side picks the row of the end that was asked for.
        if (f.size() > 3 && f[1] == local && f[2] == remote)
            return f[3];
    }
    return {};
}

// The same while the link is stalled (a server that reads slowly, a body
// the network layer already holds): no progress report comes to notice the
// sign-out, so the sign-out itself ends the request: the client closes its
// end at once, and the server, reading again, finds the body cut short.
TEST_F(AttachmentUploadTest, ASignOutWhileTheServerStallsEndsTheBodyAtOnce)
{
    TlsLoopbackServer slow;
    // The guarded pointer is null until a client connects and becomes null again if the socket is
    // deleted, so the waits below can test it.
    QPointer<QSslSocket> peer;
    bool reading = false;
    bool ended = false;
    qint64 received = 0;
    QObject::connect(&slow, &TlsLoopbackServer::secureConnection, &slow, [&](QSslSocket* socket) {
        // It reads nothing at first: the client's buffers fill and the body stops.
        peer = socket;
        // With a bounded buffer the socket stops taking data from the system once 16 KiB wait
        // unread, and the stall then reaches back to the sender.
        socket->setReadBufferSize(16 * 1024);
        QObject::connect(socket, &QSslSocket::readyRead, &slow, [&, socket] {
            if (reading)
                received += socket->readAll().size();
        });
        QObject::connect(socket, &QSslSocket::disconnected, &slow, [&] { ended = true; });
    });
    ASSERT_TRUE(slow.listen());
    useApiBase(QStringLiteral("https://127.0.0.1:%1").arg(slow.port()));
    AttachmentUploadRequest r = request();
    // Nine MiB stays within the upload limit yet is more than the connection's buffers are
    // expected to swallow; the check that progress is below 1.0 confirms it.
    r.bytes = QByteArray(9 * 1024 * 1024, 'z');
    bool done = false;
    bool cancelled = false;
    // The upload runs as a task beside the test, because the test must go on and sign out while
    // the upload hangs.
    spawnGuarded([&]() -> QCoro::Task<> {
        try {
            auto upload = AttachmentUploadService::upload(r);
            co_await upload;
        } catch (const AttachmentUploadCancelled&) {
            cancelled = true;
        } catch (...) {
        }
        // Set after any outcome, so that the wait below ends and the cancelled flag alone tells
        // whether it was the right one.
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return peer && !progress.empty(); }, 10000));
    // Until the reports stop: the link is stalled.
    for (std::size_t reports = 0, round = 0; reports != progress.size(); ++round) {
        ASSERT_LT(round, 50u);
        reports = progress.size();
        waitUntil([] { return false; }, 200);
    }
    ASSERT_LT(progress.back(), 1.0);
    // Seen from the server, the peer's port is the client's local port. It is read now, while the
    // connection is still up.
    const quint16 clientPort = peer->peerPort();
    // This also proves that the table can be read, so a later answer other than 01 means a real
    // change and not a missing table.
    ASSERT_EQ(loopbackTcpState(clientPort, slow.port()), "01");

    runSync(AuthStorage::clear());
    // The server is still not reading, so the change can only come from the client's side. No row
    // at all counts as closed too.
    EXPECT_TRUE(waitUntil([&] { return loopbackTcpState(clientPort, slow.port()) != "01"; }, 3000))
        << "the body stays open under the old token";
    ASSERT_TRUE(waitUntil([&] { return done; }, 3000));
    EXPECT_TRUE(cancelled);

    reading = true;
    peer->setReadBufferSize(0);
    // Data that was already buffered may bring no further readyRead signal, so it is drained by
    // hand after the flag is set and the buffer limit is lifted.
    received += peer->readAll().size();
    EXPECT_TRUE(waitUntil([&] { return ended; }, 5000));
    // The count includes the request's headers and form fields, and even so it stays below the
    // length of the file alone.
    EXPECT_LT(received, r.bytes->size());
}

TEST_F(AttachmentUploadTest, CancellingAfterTheAnswerChangesNothing)
{
    backend->route("POST", kPath, FakeResponse::envelope(Json{{"url", "https://cdn.example.com/f"}}));
    auto token = std::make_shared<AttachmentUploadCancelToken>();
    AttachmentUploadRequest r = request();
    r.cancelToken = token;
    const ChatAttachment a = runSync(AttachmentUploadService::upload(r));
    // The upload has already ended, so the late cancel finds nothing to stop and the attachment
    // stays valid.
    token->cancel();
    EXPECT_EQ(QUrl(a.url).host(), "cdn.example.com");
}

TEST_F(AttachmentUploadTest, AnApiBaseWithoutHttpsSendsNothing)
{
    // A plain http base is refused with its own sentence instead of the general one a failed
    // connection gives.
    useApiBase("http://127.0.0.1:9");
    EXPECT_EQ(failureOf(request()), "Insecure API URL — HTTPS is required for attachments");
}

TEST(AttachmentUploadRules, AnsweredUrlsArePlacedOnTheApiOrigin)
{
    struct Case {
        const char* base;
        const char* answered;
        const char* expected;
    };
    // The API's scheme always replaces the answered one, except where the text is blank or cannot
    // be parsed. A loopback host becomes the API's host, while another host is kept. The API's
    // explicit port wins, so 5000 becomes 8443; without one the answered port stays, and 443
    // disappears as the default of https. Query and fragment are kept.
    const Case cases[] = {
        {"https://api.example.com", "/files/a.png", "https://api.example.com/files/a.png"},
        {"https://api.example.com:8443", "files/a.png?v=2", "https://api.example.com:8443/files/a.png?v=2"},
        {"https://api.example.com", "http://localhost:5000/x", "https://api.example.com:5000/x"},
        {"https://api.example.com:8443", "http://127.0.0.1:5000/x", "https://api.example.com:8443/x"},
        {"https://api.example.com", "http://cdn.example.com:443/y#f", "https://cdn.example.com/y#f"},
        {"https://api.example.com", "http://cdn.example.com/y?q=1", "https://cdn.example.com/y?q=1"},
        {"https://api.example.com", "  ", ""},
        {"https://api.example.com", "http://[::1", "http://[::1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentUploadService::normaliseUrl(c.answered, QUrl(c.base)), c.expected) << c.answered;
}

TEST(AttachmentUploadRules, AnswerReaders)
{
    using S = AttachmentUploadService;
    // An object under data or Data is searched for the address, and a null or plain text there is
    // passed over in favour of the next place, down to the top level. Empty values are skipped in
    // the same way.
    EXPECT_EQ(S::urlFromAnswer(R"({"data":{"fileUrl":"/a"}})"), QString("/a"));
    EXPECT_EQ(S::urlFromAnswer(R"({"data":null,"Data":{"Link":"/b"}})"), QString("/b"));
    EXPECT_EQ(S::urlFromAnswer(R"({"data":"text","PictureUrl":"/c"})"), QString("/c"));
    EXPECT_EQ(S::urlFromAnswer(R"({"url":"","Url":" /d "})"), QString(" /d ")) << "returned untrimmed";
    EXPECT_EQ(S::urlFromAnswer(R"("https://e")"), QString("https://e"));
    EXPECT_EQ(S::urlFromAnswer("[1]"), std::nullopt);
    // Text that is not JSON is trimmed, unlike a value taken from JSON, and counts only when it is
    // a web address: the ftp one below is refused.
    EXPECT_EQ(S::urlFromAnswer("  https://f \n"), QString("https://f"));
    EXPECT_EQ(S::urlFromAnswer("ftp://g"), std::nullopt);
    EXPECT_EQ(S::urlFromAnswer(""), std::nullopt);

    // A blank message is passed over for the next key that holds text.
    EXPECT_EQ(S::messageFromAnswer(R"({"message":" ","Error":"E"})"), QString("E"));
    EXPECT_EQ(S::messageFromAnswer(R"("plain")"), QString("plain"));
    // An HTML page is no sentence for the user, even with spaces in front, and neither is a bare
    // JSON number.
    EXPECT_EQ(S::messageFromAnswer("  <!DOCTYPE html>"), std::nullopt);
    EXPECT_EQ(S::messageFromAnswer("42"), std::nullopt);
}

TEST(AttachmentUploadRules, PartMediaTypes)
{
    struct Case {
        const char* given;
        const char* sent;
    };
    // The type and the parameter names are put in lower case while parameter values keep theirs,
    // quotes included. Anything without exactly one slash falls back to the neutral type, and so
    // does text with a line break, which would otherwise add a header line of its own to the part.
    const Case cases[] = {
        {"", "application/octet-stream"},
        {"image/JPEG", "image/jpeg"},
        {"text/plain; Charset=utf-8", "text/plain; charset=utf-8"},
        {"text/plain;name=\"a b\"", "text/plain; name=\"a b\""},
        {"jpeg", "application/octet-stream"},
        {"a/b/c", "application/octet-stream"},
        {"image/(x)", "image/(x)"},
        {"image/x\r\nX-Evil: 1", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentUploadService::partMediaType(c.given), c.sent) << c.given;
    const auto fields = AttachmentUploadService::buildUploadFields("a.mp3", ChatAttachmentKind::audio, "u9");
    // The fields have a fixed order that differs from the order of the arguments; the file part is
    // not among them.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], std::make_pair(QString("userId"), QString("u9")));
    EXPECT_EQ(fields[1], std::make_pair(QString("fileName"), QString("a.mp3")));
    EXPECT_EQ(fields[2], std::make_pair(QString("kind"), QString("audio")));
}

}  // namespace
