// The local backend keeps what the application's own uploader sends to
// "/DirectMessage/attachment" and serves it back at the answered address,
// which the application's download manager fetches; a file over 10 MB and a
// request without a token are refused.
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/attachment_upload_service.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Checks attachment handling from end to end, with application code as the client and a server
// held by the fixture on the other side. Each test starts with a new server, whose store issued
// the session the application is signed in with. Two tests send files over HTTP, by the upload
// service or a bare request; the other two open a hub connection and compare the messages that
// come back with what was stored or sent. Asynchronous application calls are run to their end by
// runSync, so the steps of a test stay in order.
class DevServerAttachments : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerAttachments, AnUploadedFileIsServedAtItsAddress)
{
    QTemporaryDir dir;
    const QString picked = dir.filePath("plan.pdf");
    QFile f(picked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line breaks and the line starting with two dashes look like multipart framing. A parser
    // that split on anything but the real boundary would cut the file here, and the comparison at
    // the end would fail.
    const QByteArray content = "%PDF-1.4 the floor plan\r\n--not-a-boundary\r\n" + QByteArray(50000, 'x');
    f.write(content);
    // Closed before the upload so that all bytes are on disk when the service opens the file by
    // its path.
    f.close();

    AttachmentUploadRequest r;
    r.filePath = picked;
    r.fileName = "plan.pdf";
    r.mimeType = "application/pdf";
    r.kind = ChatAttachmentKind::file;
    r.userId = "friend-1";
    const ChatAttachment sent = runSync(AttachmentUploadService::upload(r));
    EXPECT_TRUE(sent.url.startsWith(server.baseUrl() + "/DirectMessage/attachment/")) << sent.url.toStdString();

    AttachmentDownloadManager media;
    const std::optional<QString> path = runSync(media.download(sent.url, sent.fileName));
    ASSERT_TRUE(path);
    // The ending comes from the file name handed to the download.
    EXPECT_TRUE(path->endsWith(".pdf"));
    QFile got(*path);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), content);

    // An unknown address is a failed download.
    EXPECT_EQ(runSync(media.download(server.baseUrl() + "/DirectMessage/attachment/nothing-here")), std::nullopt);
    // The manager keeps a state for each address, so the reason can still be read after the
    // download has returned nothing.
    EXPECT_EQ(media.stateFor(server.baseUrl() + "/DirectMessage/attachment/nothing-here")->error(),
              "Download failed (404)");
}

TEST_F(DevServerAttachments, TooLargeAndUnsignedUploadsAreRefused)
{
    // One byte over, as another client might send it, is answered 413.
    const QByteArray boundary = "b0undary";
    // The body is built with the application's encoder but posted without the upload service, so
    // the size reaches the server whatever the service itself checks.
    const QByteArray body =
        ApiClient::encodeMultipart({{"userId", "friend-1", {}, {}},
                                    {"file", QByteArray(AttachmentUploadService::kMaxBytes + 1, 'b'), "big.bin", {}}},
                                   boundary);
    QNetworkRequest req(QUrl(server.baseUrl() + "/DirectMessage/attachment"));
    // A bare request gets nothing from ApiClient, so the TLS trust, the content type with the same
    // boundary as the body, and the token are all set by hand.
    TlsTrust::apply(req);
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    // A live token makes sure the refusal is about size and not about a missing sign-in.
    req.setRawHeader("Authorization", "Bearer " + session().token.value_or(QString()).toUtf8());
    QNetworkAccessManager http;
    QNetworkReply* reply = http.post(req, body);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 20000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 413);
    reply->deleteLater();

    AttachmentUploadRequest r;
    r.fileName = "big.bin";
    r.userId = "friend-1";
    // Past the client's own check, as another client might send it.
    r.bytes = QByteArray(AttachmentUploadService::kMaxBytes, 'b');
    // With the 413 above this fixes the limit as inclusive: kMaxBytes passes and one byte more
    // does not. The limit is on the file, since the multipart body around it is already longer
    // than kMaxBytes.
    EXPECT_NO_THROW(runSync(AttachmentUploadService::upload(r), 20000)) << "exactly 10 MiB is taken";

    // Refused, the token cannot be renewed either: the session ends, and
    // the upload with it.
    signIn(demo.userId, "not-a-live-token", "not-a-refresh-token");
    // Small enough that only the token can be the reason for a refusal.
    r.bytes = QByteArray("small");
    try {
        runSync(AttachmentUploadService::upload(r));
        ADD_FAILURE() << "an upload without a live token was taken";
    } catch (const AttachmentUploadException& e) {
        // Two endings are accepted: a failed upload with this message, or a cancelled one, which
        // counts only if the session is gone as well.
        EXPECT_EQ(e.message(), "Upload failed — please try again");
    } catch (const AttachmentUploadCancelled&) {
        EXPECT_EQ(session().token, std::nullopt);
    }
}

TEST_F(DevServerAttachments, TheDemoConversationHoldsAPhotoAndAPdfTheDemoAccountSent)
{
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + demo.userId);
    const QString token = session().token.value_or(QString());
    // The token is captured by value, so the client keeps its own copy inside the options it takes
    // over by move.
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    SignalRHubClient client(std::move(o));
    runSync(client.start());
    runSync(client.invoke("GetMessages", Json::array({"nobody", 200})));
    const QString mia = server.store().findByLogin("mia@casoru.test")->id;
    // Stored by an earlier run of the server, on another port.
    for (Json& m : server.store().areas["direct_messages"])
        if (m.contains("attachment")) {
            QUrl earlier(QString::fromStdString(m["attachment"]["url"].get<std::string>()));
            // Picks a port that surely differs from the present one: 1 becomes 2, and any other
            // port, or none, becomes 1. The downloads below then work only if the server answers
            // with its current address instead of the stored one.
            earlier.setPort(earlier.port() == 1 ? 2 : 1);
            m["attachment"]["url"] = earlier.toString().toStdString();
        }
    const Json all = runSync(client.invoke("GetMessages", Json::array({mia.toStdString(), 200})));
    runSync(client.stop());

    std::vector<ChatAttachment> sent;
    // Keeps attachments the demo account sent and leaves out those it received. One that fromMap
    // cannot read is skipped too, and then shows as a wrong count below.
    for (const Json& m : all)
        if (m.value("type", std::string()) == "attachment" && m["from"] == demo.userId.toStdString())
            if (const std::optional<ChatAttachment> a = ChatAttachment::fromMap(m["attachment"]))
                sent.push_back(*a);
    ASSERT_EQ(sent.size(), 2u);
    AttachmentDownloadManager media;
    for (const ChatAttachment& a : sent) {
        const std::optional<QString> path = runSync(media.download(a.url, a.fileName));
        ASSERT_TRUE(path) << a.url.toStdString();
        QFile got(*path);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        // The size in the message has to match the bytes really served.
        EXPECT_EQ(got.size(), a.sizeBytes);
        // Eight bytes are just enough for the PDF signature compared below; a JPEG is known by its
        // first two, FF D8.
        const QByteArray head = got.read(8);
        if (a.kind == ChatAttachmentKind::image) {
            EXPECT_EQ(a.mimeType, "image/jpeg");
            EXPECT_TRUE(head.startsWith("\xFF\xD8"));
            // A photo without a width counts as 0 and fails.
            EXPECT_GT(a.width.value_or(0), 0);
        } else {
            EXPECT_EQ(a.fileName, "living-room-plan.pdf");
            EXPECT_TRUE(head.startsWith("%PDF-1.4"));
        }
    }
}

TEST_F(DevServerAttachments, ASentAttachmentIsKeptWithItsPublicFieldsAndItsCaption)
{
    SignalRHubClient::Options o;
    o.url = QUrl(server.baseUrl() + "/ConnectionsChatHub?userId=" + demo.userId);
    const QString token = session().token.value_or(QString());
    o.accessToken = [token]() -> QCoro::Task<QString> { co_return token; };
    SignalRHubClient client(std::move(o));
    runSync(client.start());
    runSync(client.invoke("GetMessages", Json::array({"nobody", 200})));
    const std::string mia = server.store().findByLogin("mia@casoru.test")->id.toStdString();
    // The local path is a field of the sender's own machine, put in to see that the server drops
    // it while the others are kept.
    const Json sent{{"url", (server.baseUrl() + "/DirectMessage/attachment/demo-photo").toStdString()},
                    {"fileName", "lamp.jpg"},
                    {"mimeType", "image/jpeg"},
                    {"sizeBytes", 18},
                    {"kind", "image"},
                    {"localPath", "/home/someone/Pictures/lamp.jpg"}};
    // The attachment travels as JSON text inside a string argument, followed by the caption.
    runSync(client.invoke("SendAttachment", Json::array({mia, sent.dump(), "The lamp", ""})));
    // Text that does not parse has to fail the call. The messages are read afterwards, so a
    // refused attachment that was stored anyway would turn up as the newest.
    EXPECT_THROW(runSync(client.invoke("SendAttachment", Json::array({mia, "not json", "", ""}))), std::exception);
    const Json all = runSync(client.invoke("GetMessages", Json::array({mia, 200})));
    runSync(client.stop());

    ASSERT_FALSE(all.empty());
    // Messages come newest first, so index 0 is the one just sent. The reference points into the
    // answer, which has to stay alive while it is used.
    const Json& newest = all[0];
    EXPECT_EQ(newest["type"], "attachment");
    EXPECT_EQ(newest["body"], "The lamp");
    EXPECT_EQ(newest["from"], demo.userId.toStdString());
    EXPECT_EQ(newest["attachment"]["fileName"], "lamp.jpg");
    EXPECT_EQ(newest["attachment"]["url"], sent["url"]);
    EXPECT_FALSE(newest["attachment"].contains("localPath"));
}

}  // namespace
