// The training pictures client against the loopback fake backend.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include "app/core/spawn.h"
#include "app/services/faces/pictures_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

namespace {

using casoru::ApiException;
using casoru::LabelType;
using casoru::PendingUpload;
using casoru::PicturesService;
using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;
using casoru::testing::runSync;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

// Runs PicturesService against a fake HTTP backend and checks both what it returns and what it
// sent. Each test scripts the replies, runs the call, then reads the recorded requests. The
// fixture signs a user in first, which is where the expected bearer token comes from. Most calls
// run to their end through runSync, while the time-out test spawns its upload so that it can move
// a virtual clock meanwhile. For uploads, one helper builds the items and another cuts the
// multipart body back into the parts held here.
struct PicturesServicePart {
    QString name;
    QString fileName;
    QByteArray data;
    QString head;
};

// The parts of a multipart/form-data body, in the order sent.
QList<PicturesServicePart> picturesServiceParts(const RecordedRequest& r)
{
    // The quotes round the boundary are optional, and the capture stops at a quote or a semicolon.
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch m = boundaryPattern.match(r.header(QStringLiteral("content-type")));
    QList<PicturesServicePart> out;
    // Without a boundary the list is empty, which the caller's check of the size reports.
    if (!m.hasMatch())
        return out;
    // In the body each boundary is preceded by two dashes that the header does not show.
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    qsizetype at = r.body.indexOf(delimiter);
    while (at >= 0) {
        // The 2 skips the line break after the delimiter.
        const qsizetype headStart = at + delimiter.size() + 2;
        const qsizetype headEnd = r.body.indexOf("\r\n\r\n", headStart);
        // Searching for the line break together with the delimiter keeps that break out of the
        // part's data.
        const qsizetype next = headEnd < 0 ? -1 : r.body.indexOf("\r\n" + delimiter, headEnd);
        // After the closing delimiter no blank line follows, so headEnd is -1 and the loop ends
        // here.
        if (next < 0)
            break;
        PicturesServicePart part;
        part.head = QString::fromUtf8(r.body.mid(headStart, headEnd - headStart));
        // This pattern also fits inside filename=, so it yields the field name only because name
        // comes first in the part's header.
        static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
        static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
        part.name = nameRe.match(part.head).captured(1);
        part.fileName = fileRe.match(part.head).captured(1);
        // The 4 is the length of the blank line's two breaks. With headEnd at 100 and next at 110,
        // the data is the 6 bytes from 104 on.
        part.data = r.body.mid(headEnd + 4, next - headEnd - 4);
        out.push_back(part);
        // Steps over the line break so that at stands on the delimiter itself, as the top of the
        // loop expects.
        at = next + 2;
    }
    return out;
}

PendingUpload picturesServiceItem(const QString& label)
{
    PendingUpload item;
    item.label = label;
    item.type = QStringLiteral("face");
    item.points = {{30.4, 10.6}, {5, 50}};
    // The bytes carry the label, so a recorded request shows which item it belongs to.
    item.bytes = QByteArray("PNG-") + label.toUtf8();
    // Sizes of 0 mean unknown, which makes the region that is sent say normalized.
    item.imageWidth = 0;
    item.imageHeight = 0;
    item.shape = QStringLiteral("box");
    item.color = QStringLiteral("#00FF00");
    item.opacity = 0.3;
    return item;
}

class PicturesServiceTest : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("tok-1"), QStringLiteral("r1"));
    }
};

TEST_F(PicturesServiceTest, LabelListsInTheirThreeForms)
{
    backend->route("GET", "/pictures/labelsAndTypes", [](const RecordedRequest& r) {
        // The user id picks the form of the reply, so one route serves all the cases below.
        const QString form = r.query.queryItemValue(QStringLiteral("userId"));
        if (form == "items")
            return FakeResponse::envelope(Json::parse(
                R"({"Items": [{"label": "Ann", "type": "face"}, {"Label": "Rex", "Type": "dog"}, {"label": "NoType"}, 7]})"));
        if (form == "labels")
            return FakeResponse::envelope(Json::parse(R"({"labels": ["Ann", "Bob"]})"));
        if (form == "typed")
            return FakeResponse::envelope(Json::parse(R"({"Labels": ["Cat"], "Types": ["pet", "x"]})"));
        return FakeResponse::envelope(Json::object());
    });
    // The entry without a type and the bare 7 are dropped, and the capitalised keys are read like
    // the others.
    EXPECT_EQ(runSync(PicturesService::getLabelsTypes("items")), (QList<LabelType>{{"Ann", "face"}, {"Rex", "dog"}}));
    // Labels that come without types are taken as faces.
    EXPECT_EQ(runSync(PicturesService::getLabelsTypes("labels")), (QList<LabelType>{{"Ann", "face"}, {"Bob", "face"}}));
    // The first type goes with the only label, and the surplus "x" yields nothing.
    EXPECT_EQ(runSync(PicturesService::getLabelsTypes("typed")), (QList<LabelType>{{"Cat", "pet"}}));
    EXPECT_TRUE(runSync(PicturesService::getLabelsTypes("none")).isEmpty());
}

TEST_F(PicturesServiceTest, PicturesOfALabelSkipRecordsThatAreNoObjects)
{
    backend->route("GET", "/pictures/byLabelAndType",
                   FakeResponse::envelope(Json::parse(
                       R"({"Pictures": [{"id": "p1", "label": "Ann", "type": "face"}, "junk", null, {"Id": "p2"}]})")));
    // The label holds an ampersand, which would end the query value early if it were sent
    // unescaped.
    const QList<casoru::PictureItem> pictures = runSync(PicturesService::getByLabelAndType("u1", "Ann & co", "face"));
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures[0].id, "p1");
    EXPECT_EQ(pictures[1].id, "p2");
    const RecordedRequest& r = backend->requests().last();
    // Fully decoded, because the default form of queryItemValue may leave some characters escaped.
    EXPECT_EQ(r.query.queryItemValue("label", QUrl::FullyDecoded), "Ann & co");
    EXPECT_EQ(r.query.queryItemValue("type"), "face");
    EXPECT_EQ(r.header("authorization"), "Bearer tok-1");

    // Routing the path again replaces the earlier reply. A pictures value that is no list must
    // fail, not pass for an empty result.
    backend->route("GET", "/pictures/byLabelAndType", FakeResponse::envelope(Json::parse(R"({"pictures": 5})")));
    EXPECT_ANY_THROW(runSync(PicturesService::getByLabelAndType("u1", "Ann", "face")));
}

TEST_F(PicturesServiceTest, RegionUpdateBodyIsTheRegionAsAJsonString)
{
    backend->route("PUT", "/pictures/boundingBox", [](const RecordedRequest& r) {
        // The body is one JSON string whose text is the region object.
        if (!r.json.is_string())
            return FakeResponse::json(400, {{"success", false}, {"message", "not a string"}});
        // With exceptions off, bad text gives a discarded value, which is no object and so ends in
        // the 400 below.
        const Json inner = Json::parse(r.json.get<std::string>(), nullptr, false);
        if (!inner.is_object() || inner["shape"] != "box")
            return FakeResponse::json(400, {{"success", false}, {"message", "not a region"}});
        return FakeResponse::envelope(nullptr);
    });
    // A wrong body is answered with 400, which makes this call throw, so the handler's checks
    // count as well as those below.
    runSync(
        PicturesService::updateBoundingBox("u1", "p 1", {{30.4, 10.6}, {5, 50}}, "#FF0000", "box", "face", 0, 0, 0.5));
    const RecordedRequest& r = backend->requests().last();
    ASSERT_TRUE(r.json.is_string());
    const Json inner = Json::parse(r.json.get<std::string>());
    // Two corners become four, plus the closing point.
    EXPECT_EQ(inner["points"].size(), 5u);
    EXPECT_TRUE(inner["normalized"].get<bool>());
    EXPECT_FALSE(inner.contains("width"));
    EXPECT_EQ(r.query.queryItemValue("pictureId", QUrl::FullyDecoded), "p 1");
    EXPECT_TRUE(r.header("content-type").startsWith("application/json"));

    // A box without points is refused before anything is sent.
    const auto before = backend->requests().size();
    // The region is built before the request, so the exception has to come with the request count
    // unchanged.
    EXPECT_THROW(runSync(PicturesService::updateBoundingBox("u1", "p1", {}, "#FF0000", "box", "face", 1, 1, 0.5)),
                 std::invalid_argument);
    EXPECT_EQ(backend->requests().size(), before);
}

TEST_F(PicturesServiceTest, LabelEditsAndDeletesSendTheirQueries)
{
    // The fallback accepts whatever is sent, leaving the recorded requests as the only thing under
    // test.
    backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(nullptr); });
    runSync(PicturesService::updateLabel("u1", "face", "Ann", "Anna"));
    runSync(PicturesService::updateLabelAndType("u1", "Ann", "face", "Rex", "dog"));
    runSync(PicturesService::deletePicture("u1", "p1"));
    runSync(PicturesService::deleteByLabelAndType("u1", "Ann", "face"));
    const auto& rs = backend->requests();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(rs.size(), 4);
    EXPECT_EQ(rs[0].method + " " + rs[0].path, "PUT /pictures/label");
    // The whole query is compared as text, so the order of its parameters is fixed too.
    EXPECT_EQ(rs[0].query.toString(), "userId=u1&type=face&oldLabel=Ann&newLabel=Anna");
    EXPECT_EQ(rs[1].query.toString(), "userId=u1&oldLabel=Ann&oldType=face&newLabel=Rex&newType=dog");
    EXPECT_EQ(rs[2].method + " " + rs[2].path, "DELETE /pictures/delete");
    EXPECT_EQ(rs[3].method + " " + rs[3].path, "DELETE /pictures/deleteByLabelAndType");
    EXPECT_EQ(rs[3].query.toString(), "userId=u1&label=Ann&type=face");
}

TEST_F(PicturesServiceTest, UploadSendsOneMultipartRequestPerItemAndStopsAtTheFirstRefusal)
{
    int seen = 0;
    backend->route("POST", "/pictures", [&seen](const RecordedRequest&) {
        ++seen;
        // The refusal carries no message, so the exception has to bring the service's own "Upload
        // failed".
        return seen == 2 ? FakeResponse::json(500, {{"success", false}}) : FakeResponse::envelope(nullptr);
    });
    try {
        runSync(PicturesService::upload(
            "u1", {picturesServiceItem("Ann"), picturesServiceItem("Bob"), picturesServiceItem("Cy")}));
        ADD_FAILURE() << "the refused upload did not fail";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.message(), "Upload failed");
    }
    const auto sent = backend->requestsTo("POST", "/pictures");
    ASSERT_EQ(sent.size(), 2);  // the third is never sent
    const RecordedRequest& first = sent[0];
    EXPECT_EQ(first.query.queryItemValue("userId"), "u1");
    EXPECT_EQ(first.header("authorization"), "Bearer tok-1");
    const QList<PicturesServicePart> parts = picturesServiceParts(first);
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].name, "label");
    EXPECT_EQ(parts[0].data, "Ann");
    EXPECT_EQ(parts[1].name, "type");
    EXPECT_EQ(parts[1].data, "face");
    EXPECT_EQ(parts[2].name, "boundingBoxes");
    // Here the region is sent as a plain JSON object, not wrapped in a JSON string as
    // updateBoundingBox does.
    const Json box = Json::parse(parts[2].data.toStdString());
    EXPECT_EQ(box["points"],
              Json::parse(R"([{"x":5,"y":11},{"x":30,"y":11},{"x":30,"y":50},{"x":5,"y":50},{"x":5,"y":11}])"));
    EXPECT_TRUE(box["normalized"].get<bool>());
    EXPECT_EQ(parts[3].name, "files");
    EXPECT_EQ(parts[3].fileName, "image.png");
    EXPECT_EQ(parts[3].data, "PNG-Ann");
    // The refused request was Bob's, so the items go out in the order given.
    EXPECT_EQ(picturesServiceParts(sent[1])[0].data, "Bob");

    // Nothing to upload sends nothing.
    backend->clearRequests();
    runSync(PicturesService::upload("u1", {}));
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(PicturesServiceTest, AnUploadThatIsNeverAnsweredFailsAfterTheTimeOut)
{
    // Created before the upload starts, so that the time-out is measured on this clock and the
    // test need not wait for it.
    casoru::testing::VirtualClock clock;
    FakeResponse hang;
    hang.hang = true;
    backend->route("POST", "/pictures", hang);
    bool finished = false;
    std::optional<ApiException> failure;
    casoru::spawnGuarded([&]() -> QCoro::Task<> {
        // The arguments live in the coroutine itself, so they last while the upload is suspended.
        const QList<PendingUpload> items{picturesServiceItem("Ann"), picturesServiceItem("Bob")};
        const QString user = QStringLiteral("u1");
        try {
            co_await PicturesService::upload(user, items);
        } catch (const ApiException& e) {
            failure = e;
        }
        finished = true;
    });
    // The clock moves only once the request has arrived, so the upload is known to be waiting for
    // its answer.
    ASSERT_TRUE(waitUntil([&] { return backend->requests().size() == 1; }));
    clock.advance(std::chrono::milliseconds(PicturesService::kUploadTimeout).count() - 1);
    // Lets a time-out that fired too early come through before finished is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    // The last missing millisecond completes the limit.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(failure);
    // Status 0 stands for no HTTP answer at all, as opposed to the 500 of a refusal.
    EXPECT_EQ(failure->status(), 0);
    EXPECT_EQ(failure->message(), "Upload timed out");
    // Bob's item is not sent once Ann's has timed out.
    EXPECT_EQ(backend->requests().size(), 1);
}

}  // namespace
