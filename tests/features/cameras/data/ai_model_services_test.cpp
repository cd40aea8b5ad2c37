// The detector model catalog and the camera model assignments against the
// HTTPS fake backend: lenient reading of both records (a table of the
// shapes the backend sends), the requests each operation makes, the body
// that create and update send, and camera ids that go into the path.
#include <gtest/gtest.h>

#include "app/features/cameras/data/ai_models_service.h"
#include "app/features/cameras/data/camera_ai_model_assignments_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Sixty-four characters, the length of a SHA-256 digest in hex. The parentheses matter: with
// braces the string would hold just two characters, the one with code 64 and 'a'.
const std::string kDigest(64, 'a');

TEST(AiModelRecord, ReadsLenientlyWithTheDefaultsOfMalformedFields)
{
    // The camel-case text carries a 7, an "x" and a "junk" that the Pascal-case text lacks. The
    // two records can be equal only if the reader drops list entries that are not objects, so the
    // comparison covers key spelling and dropping together.
    const Json camel = Json::parse(R"({"id": "m1", "modelName": "Face", "detectorRunners":
        [{"os": "Linux", "runners": [{"runnerName": "face_runner", "order": 2}, 7, "x"]}, "junk"]})");
    const Json pascal = Json::parse(R"({"Id": "m1", "ModelName": "Face", "DetectorRunners":
        [{"Os": "Linux", "Runners": [{"RunnerName": "face_runner", "Order": 2}]}]})");
    EXPECT_EQ(AiModelDto::fromMap(camel), AiModelDto::fromMap(pascal));
    const AiModelDto m = AiModelDto::fromMap(camel);
    ASSERT_EQ(m.detectorRunners.size(), 1);
    EXPECT_EQ(m.detectorRunners[0].os, "Linux") << "kept as written";
    ASSERT_EQ(m.detectorRunners[0].runners.size(), 1);
    EXPECT_EQ(m.detectorRunners[0].runners[0].order, 2);

    // A row pairs a text with the check it needs. fileSizeBytes cuts the fraction (12.9 gives 12),
    // clamps 1e300 to the largest qint64 and stays empty for the string "12". A runner list of the
    // wrong type reads as empty, and a runner without an order gets 0.
    struct Case {
        const char* json;
        std::function<void(const AiModelDto&)> check;
    } cases[] = {
        {R"({"modelName": "no id"})", [](const AiModelDto& d) { EXPECT_EQ(d.id, ""); }},
        {R"({"fileSizeBytes": 12.9})", [](const AiModelDto& d) { EXPECT_EQ(d.fileSizeBytes, 12); }},
        {R"({"fileSizeBytes": "12"})", [](const AiModelDto& d) { EXPECT_FALSE(d.fileSizeBytes); }},
        {R"({"fileSizeBytes": 1e300})",
         [](const AiModelDto& d) { EXPECT_EQ(d.fileSizeBytes, std::numeric_limits<qint64>::max()); }},
        {R"({"detectorRunners": "linux"})", [](const AiModelDto& d) { EXPECT_TRUE(d.detectorRunners.isEmpty()); }},
        {R"({"detectorRunners": [{"os": "linux", "runners": [{"runnerName": "r"}]}]})",
         [](const AiModelDto& d) { EXPECT_EQ(d.detectorRunners[0].runners[0].order, 0); }},
        {R"({"version": 2, "modelType": null})",
         [](const AiModelDto& d) {
             // Text fields turn other JSON values into text: the number 2 reads as "2", and an
             // object becomes its compact JSON. Null counts as absent.
             EXPECT_EQ(d.version, "2");
             EXPECT_FALSE(d.modelType);
         }},
        {R"({"modelName": {"a": 1}})", [](const AiModelDto& d) { EXPECT_EQ(d.modelName, R"({"a":1})"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(AiModelDto::fromMap(Json::parse(c.json)));
    }
}

TEST(AiModelRecord, ReadsADigestOnlyAsSixtyFourHexDigits)
{
    // Upper-case digits are accepted but stored in lower case. The near misses are one digit
    // short, one digit too long, one with a final 'g', and a number; they give an empty optional,
    // not an exception.
    const std::string upper(64, 'F');
    struct Case {
        Json value;
        std::optional<QString> expected;
    } cases[] = {
        {kDigest, QString::fromStdString(kDigest)}, {upper, QString(64, QLatin1Char('f'))},
        {std::string(63, 'a'), std::nullopt},       {std::string(65, 'a'), std::nullopt},
        {std::string(63, 'a') + "g", std::nullopt}, {42, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(AiModelDto::fromMap(Json{{"sha256", c.value}}).sha256, c.expected);
        // The same value also goes through a runner, under "Sha256" inside otherwise camel-case
        // objects. A runner with a malformed digest stays in the list and loses just the digest,
        // which is why index 0 exists for every row.
        const Json runner{
            {"detectorRunners",
             Json::array({Json{{"os", "linux"}, {"runners", Json::array({Json{{"Sha256", c.value}}})}}})}};
        EXPECT_EQ(AiModelDto::fromMap(runner).detectorRunners[0].runners[0].sha256, c.expected);
    }
}

TEST(AiModelRecord, TravelsToTheNextPageUnchanged)
{
    // Fills fields at both levels, because one that is left out here could get lost in toMap()
    // without the comparison noticing. The raw string is closed and reopened around kDigest, since
    // nothing is substituted inside a raw literal.
    const AiModelDto m = AiModelDto::fromMap(Json::parse(R"({"id": "m1", "modelName": "Face", "version": "1",
        "fileSizeBytes": 9, "sha256": ")" + kDigest + R"(", "note": "n",
        "detectorRunners": [{"os": "linux", "runners": [{"order": 1, "runnerName": "r", "fileName": "r.py",
        "runnerFileUrl": "https://x/r.py", "fileSizeBytes": 3, "sha256": ")" +
                                                         kDigest + R"("}]}]})"));
    EXPECT_EQ(AiModelDto::fromMap(Json::parse(m.toMap().dump())), m);
    EXPECT_EQ(m.runnersFor("linux").size(), 1);
    EXPECT_TRUE(m.runnersFor("windows").isEmpty());
}

TEST(AssignmentRecord, ReadsTheBackendsShapes)
{
    // Scalars of this record fall back to defaults, while a list or object field of the wrong JSON
    // type throws, as the loop after the table shows. The model record is more forgiving:
    // "detectorRunners": "linux" reads as an empty list.
    struct Case {
        const char* json;
        std::function<void(const CameraAiModelAssignmentDto&)> check;
    } cases[] = {
        {R"({})",
         [](const CameraAiModelAssignmentDto& a) {
             EXPECT_EQ(a.executionMode, "local");
             // The cooldown takes an integer or a string holding one, so 45 and "45" both give 45.
             // The default of 300 also stands in for 45.0, which parses as a floating-point
             // number, and for text that is no number.
             EXPECT_EQ(a.notificationCooldownSeconds, 300);
             EXPECT_EQ(a.notificationChannels, (CameraAiModelNotificationChannels{false, false, false}));
         }},
        {R"({"notificationCooldownSeconds": "45"})",
         [](const CameraAiModelAssignmentDto& a) { EXPECT_EQ(a.notificationCooldownSeconds, 45); }},
        {R"({"notificationCooldownSeconds": 45})",
         [](const CameraAiModelAssignmentDto& a) { EXPECT_EQ(a.notificationCooldownSeconds, 45); }},
        {R"({"notificationCooldownSeconds": 45.0})",
         [](const CameraAiModelAssignmentDto& a) { EXPECT_EQ(a.notificationCooldownSeconds, 300); }},
        {R"({"notificationCooldownSeconds": "soon"})",
         [](const CameraAiModelAssignmentDto& a) { EXPECT_EQ(a.notificationCooldownSeconds, 300); }},
        {R"({"notificationChannels": {"Push": true, "email": 1, "sms": "true"}})",
         [](const CameraAiModelAssignmentDto& a) {
             // A channel is on only for a JSON true under the lower-case key. "Push" is a
             // different key here, and neither 1 nor the string "true" counts.
             EXPECT_EQ(a.notificationChannels, (CameraAiModelNotificationChannels{false, false, false}));
         }},
        {R"({"notificationChannels": {"push": true, "sms": "true"}})",
         [](const CameraAiModelAssignmentDto& a) {
             EXPECT_EQ(a.notificationChannels, (CameraAiModelNotificationChannels{true, false, false}));
         }},
        {R"({"NotificationRecipientIds": ["u2", 7, "u3", null]})",
         [](const CameraAiModelAssignmentDto& a) {
             // The ids key is an alternative source for the recipients; entries that are not
             // strings fall out. When both keys are present, as in the next row,
             // notificationRecipients wins and the lists are not merged.
             EXPECT_EQ(a.notificationRecipients, (QList<QString>{"u2", "u3"}));
         }},
        {R"({"notificationRecipients": ["a"], "notificationRecipientIds": ["b"]})",
         [](const CameraAiModelAssignmentDto& a) { EXPECT_EQ(a.notificationRecipients, (QList<QString>{"a"})); }},
        {R"({"labels": [{"Label": "Alice", "type": "face", "LabelId": "face::Alice"}, 3]})",
         [](const CameraAiModelAssignmentDto& a) {
             ASSERT_EQ(a.labels.size(), 1);
             // "Label" is not read here, so the text stays empty, although "LabelId" is read.
             // readDetails() does accept "Label", so sharing one label reader between the two
             // would change one of the results.
             EXPECT_EQ(a.labels[0], (CameraAiModelAssignmentLabel{"", "face", "face::Alice"}));
         }},
        {R"({"Id": 12, "ModelId": "m1", "ExecutionMode": "hub:h1"})",
         [](const CameraAiModelAssignmentDto& a) {
             EXPECT_EQ(a.id, "12");
             EXPECT_EQ(a.modelId, "m1");
             EXPECT_EQ(a.executionMode, "hub:h1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(CameraAiModelAssignmentDto::fromMap(Json::parse(c.json)));
    }
    for (const char* wrong :
         {R"({"labels": "face"})", R"({"notificationChannels": [true]})", R"({"notificationRecipients": "u2"})"}) {
        SCOPED_TRACE(wrong);
        EXPECT_THROW((void)CameraAiModelAssignmentDto::fromMap(Json::parse(wrong)), JsonTypeError);
        EXPECT_THROW((void)CameraAiModelAssignmentDto::fromMap(Json::parse(wrong)), JsonTypeError);
    }
    EXPECT_THROW((void)CameraAiModelAssignmentsService::readList(Json{{"items", Json::array()}}), JsonTypeError);
}

TEST(AssignmentRecord, DetailsResolveTheCameraAndTheModel)
{
    const auto rows = CameraAiModelAssignmentsService::readDetails(
        Json{{"value", Json::parse(R"([{"Id": "a1", "Camera": {"Id": "c1", "Name": "Door", "StreamUrl": "rtsp://d"},
            "model": {"id": "m1", "modelName": "Face"}, "Labels": [{"Label": "Alice", "Type": "face"}]},
            {"id": "a2", "camera": "no object"}, 5])")}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].camera, (CameraInfoDto{"c1", "Door", "rtsp://d"}));
    ASSERT_TRUE(rows[0].model);
    EXPECT_EQ(rows[0].model->modelName, "Face");
    EXPECT_EQ(rows[0].labels[0].label, "Alice") << "details labels read PascalCase";
    // A camera that is not an object reads as a default CameraInfoDto, while a missing model stays
    // an empty optional. A caller can test the model for presence but has to look into the
    // camera's fields.
    EXPECT_EQ(rows[1].camera, CameraInfoDto{});
    EXPECT_FALSE(rows[1].model);
    // One row with a wrongly typed notificationChannels fails the whole read; it is not skipped
    // like the 5 above.
    EXPECT_THROW((void)CameraAiModelAssignmentsService::readDetails(
                     Json{{"value", Json::array({Json{{"notificationChannels", "all"}}})}}),
                 JsonTypeError);
}

TEST(AssignmentBody, KeepsTheKeyOrderAndLeavesOutAnEmptyVersion)
{
    CameraAiModelAssignmentFields f;
    f.executionMode = "hub:h1";
    f.labels = {{"Alice", "face", "face::Alice"}};
    f.modelId = "m1";
    f.modelName = "Face";
    f.modelVersion = "";
    f.notificationChannels = {true, false, true};
    f.notificationCooldownSeconds = 90;
    f.notificationRecipients = {"u2", "u3"};
    // Compares the dumped text and not two Json objects, so the order of the keys is part of the
    // expectation. The empty modelVersion set above leaves no key behind.
    EXPECT_EQ(CameraAiModelAssignmentsService::body(f).dump(),
              R"({"modelId":"m1","modelName":"Face","executionMode":"hub:h1",)"
              R"("labels":[{"label":"Alice","type":"face","labelId":"face::Alice"}],)"
              R"("notificationChannels":{"push":true,"email":false,"sms":true},)"
              R"("notificationRecipients":["u2","u3"],"notificationCooldownSeconds":90})");
    f.modelVersion = "2.1";
    const Json withVersion = CameraAiModelAssignmentsService::body(f);
    std::vector<std::string> keys;
    for (const auto& [k, v] : withVersion.items())
        keys.push_back(k);
    EXPECT_EQ(keys[2], "modelVersion");
    EXPECT_EQ(withVersion["modelVersion"], "2.1");
}

class AiModelRequests : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
    }
};

TEST_F(AiModelRequests, TheCatalogOfAProduct)
{
    EXPECT_TRUE(runSync(AiModelsService::listByProductId("")).isEmpty());
    EXPECT_TRUE(backend->requests().isEmpty()) << "nothing is asked for no product";

    const Json models = Json::parse(R"([{"id": "m1", "modelName": "Face"}, 4, {"modelName": "No id"}])");
    backend->route("GET", "/ai-models/by-product", [&](const RecordedRequest& r) {
        return r.query.queryItemValue("productId") == "bare" ? FakeResponse::json(200, models)
                                                             : FakeResponse::envelope(models);
    });
    // The space and the ampersand have to be escaped in the query; an ampersand sent as it is
    // would end the value at "p 1".
    const QList<AiModelDto> enveloped = runSync(AiModelsService::listByProductId("p 1&x"));
    const QList<AiModelDto> bare = runSync(AiModelsService::listByProductId("bare"));
    EXPECT_EQ(enveloped, bare);
    ASSERT_EQ(bare.size(), 2);
    EXPECT_EQ(bare[1].id, "") << "kept; the view drops it";
    const auto sent = backend->requestsTo("GET", "/ai-models/by-product");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].query.queryItemValue("productId", QUrl::FullyDecoded), "p 1&x");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer access-1");

    // Routing the same method and path again replaces the handler above. An object in place of the
    // list is a type error and a 500 is an ApiException, so neither looks like an empty catalog.
    backend->route("GET", "/ai-models/by-product", FakeResponse::envelope(Json{{"models", Json::array()}}));
    EXPECT_THROW(runSync(AiModelsService::listByProductId("p")), JsonTypeError);
    backend->route("GET", "/ai-models/by-product", FakeResponse::json(500, Json{{"message", "down"}}));
    EXPECT_THROW(runSync(AiModelsService::listByProductId("p")), ApiException);
}

TEST_F(AiModelRequests, AssignmentsGoToTheCameraPercentEncoded)
{
    backend->route("GET", "/api/cameras/*", FakeResponse::envelope(Json::array({Json{{"id", "a1"}}})));
    backend->route("POST", "/api/cameras/*", FakeResponse::envelope(Json{{"Id", "a9"}}));
    backend->route("PUT", "/api/cameras/*", FakeResponse::envelope(nullptr));

    EXPECT_EQ(runSync(CameraAiModelAssignmentsService::list("u1", "door cam?#1")).size(), 1);
    (void)runSync(CameraAiModelAssignmentsService::details("u1", "c1"));
    CameraAiModelAssignmentFields f;
    f.cameraId = "door cam?#1";
    f.modelId = "m1";
    f.userId = "u1";
    // The id is taken from "Id" in the answer. Without one create() returns an empty string and
    // does not throw, so a caller has to check for it.
    EXPECT_EQ(runSync(CameraAiModelAssignmentsService::create(f)), "a9");
    EXPECT_TRUE(runSync(CameraAiModelAssignmentsService::update("a 9", f)));
    backend->route("POST", "/api/cameras/*", FakeResponse::envelope(Json{{"name", "x"}}));
    EXPECT_EQ(runSync(CameraAiModelAssignmentsService::create(f)), "") << "an answer without an id";

    const auto& sent = backend->requests();
    ASSERT_EQ(sent.size(), 5);
    // rawPath keeps the escapes, path is decoded. In the camera id a bare '?' would start the
    // query and a bare '#' would cut off the rest, so they must arrive as %3F and %23.
    EXPECT_TRUE(sent[0].rawPath.startsWith("/api/cameras/door%20cam%3F%231/ai-models?")) << sent[0].rawPath.data();
    EXPECT_EQ(sent[1].path, "/api/cameras/c1/ai-models/details");
    EXPECT_EQ(sent[2].method, "POST");
    EXPECT_EQ(sent[2].path, "/api/cameras/door cam?#1/ai-models");
    EXPECT_EQ(sent[3].method, "PUT");
    EXPECT_TRUE(sent[3].rawPath.startsWith("/api/cameras/door%20cam%3F%231/ai-models/a%209?"));
    for (const RecordedRequest& r : sent)
        EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
    // The camera id and the user id are absent from the body, since they travel in the path and
    // the query. modelVersion was never set, so it is missing too.
    EXPECT_EQ(sent[2].jsonKeys(),
              (QStringList{"modelId", "modelName", "executionMode", "labels", "notificationChannels",
                           "notificationRecipients", "notificationCooldownSeconds"}));

    backend->clearRequests();
    // These ids would change the path itself: an empty one leaves a segment out, ".." climbs to
    // the parent, and a slash adds a segment. The empty request log at the end proves that both
    // calls throw before they send.
    for (const char* bad : {"", "..", "a/b"}) {
        f.cameraId = bad;
        EXPECT_THROW(runSync(CameraAiModelAssignmentsService::list("u1", bad)), InvalidCameraIdError);
        EXPECT_THROW(runSync(CameraAiModelAssignmentsService::create(f)), InvalidCameraIdError);
    }
    EXPECT_TRUE(backend->requests().isEmpty());
}

}  // namespace
