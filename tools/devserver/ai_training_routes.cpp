// The AI detector's backend: the catalog of models offered for training
// ("/ai-models/catalog"), training runs ("/ai-training/runs", each kept for
// its account and answered with a run id) and the service token the local
// AI runner presents ("/SubscriptionToken/Create", valid for 30 days).
#include <QDateTime>
#include <QUuid>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace ai_training_routes {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

// Registers three JSON endpoints on the fake backend, and each handler asks for the signed-in user
// before anything else. The catalog is constant data built afresh per call; the same data decides
// which model ids a new run may name. A run request passes through a chain of checks and reaches
// the store only after the last one, so a refused request changes nothing. Runs live in one store
// area, an object keyed by user id whose values are arrays in order of creation. The token
// endpoint builds its answer from the clock and random ids and writes nothing to the store.
constexpr qsizetype kMaxTrainingNotes = 4000;
// The limit is inclusive: 200 labels pass and 201 are refused.
constexpr qsizetype kMaxTrainingLabels = 200;
constexpr qint64 kServiceTokenDays = 30;

std::string aiTrainingStd(const QString& text)
{
    return text.toStdString();
}

// Converts to UTC before formatting, so the text ends in "Z" and carries three digits of
// milliseconds whatever time zone the input had.
QString aiTrainingIso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Entries do not share one shape: parameterCount is a number in the first, absent in the second
// and text in the third, and the requirement fields differ too. The "id" is the exception. It must
// be present and be text in every entry, because aiTrainingKnownModel reads it without checking.
Json aiTrainingCatalog()
{
    return Json::array({
        Json{{"id", "yolo-person-v8n"},
             {"model", "Person detector"},
             {"type", "object"},
             {"modelVersion", "8n"},
             {"description", "Finds people in a camera picture; small enough for a laptop."},
             {"implementation", "YOLO (ultralytics)"},
             {"bestPlatform", "CPU or any GPU"},
             {"pythonVersion", "3.11"},
             {"parameterCount", 3151904},
             {"fileName", "person-v8n.pt"},
             {"fileSizeBytes", 6534387},
             {"fileUrl", "https://models.casoru.test/person-v8n.pt"},
             {"pythonRunners", Json::array({Json{{"name", "Live camera runner"}, {"runnerId", "live"}}})},
             {"preRequirements", Json::array({"ultralytics", "opencv-python"})},
             {"minRequirements", Json{{"cpu", "4 cores"}, {"memory", "4 GB"}, {"storage", "100 MB"}}}},
        Json{{"id", "face-lbph-1"},
             {"model", "Face recogniser"},
             {"type", "face"},
             {"modelVersion", "1.0"},
             {"description", "Learns the faces of your labels and tells them apart."},
             {"implementation", "OpenCV LBPH"},
             {"pythonVersion", "3.11"},
             {"fileName", "faces.yml"},
             {"fileSizeBytes", 0},
             {"preRequirementApps",
              Json::array({Json{{"downloadUrl", "https://opencv.org"}, {"cmd", "apt install python3-opencv"}}})},
             {"notes", "Trains on face labels only."}},
        Json{{"id", "pet-detector-2"},
             {"model", "Pet detector"},
             {"type", "object"},
             {"modelVersion", "2"},
             {"description", "Cats and dogs in and around the house."},
             {"parameterCount", "11200000"},
             {"baseModelUrl", "https://models.casoru.test/base/pets"},
             {"preRequirementCodes", Json::array({Json{{"name", "Install"}, {"code", "pip install torch"}}})}},
    });
}

// Returns a reference into the store, so what the caller appends is kept without a separate save.
// Missing levels are created on the way: for a user's first run the area becomes {} and the user's
// entry becomes [].
Json& aiTrainingRunsOf(DevServer& dev, const QString& userId)
{
    Json& all = dev.store().areas["aiTrainingRuns"];
    // Indexing by a text key needs an object, so any other kind of value is replaced first, which
    // also discards what it held.
    if (!all.is_object())
        all = Json::object();
    Json& mine = all[aiTrainingStd(userId)];
    if (!mine.is_array())
        mine = Json::array();
    return mine;
}

// Compares against the catalog itself, so a model added there is accepted for training at once.
// The match is exact and case-sensitive, and an empty id finds nothing.
bool aiTrainingKnownModel(const QString& id)
{
    for (const Json& m : aiTrainingCatalog()) {
        if (QString::fromStdString(m["id"].get<std::string>()) == id)
            return true;
    }
    return false;
}

}  // namespace ai_training_routes

namespace ai_training_routes {
// The handlers hold the server by reference and run long after this function has returned, so the
// server must outlive its routes.
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    casoru::testing::FakeBackend& b = dev.backend();

    b.route("GET", "/ai-models/catalog", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(Json{{"items", aiTrainingCatalog()}});
    });

    b.route("POST", "/ai-training/runs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QString asked = queryText(r, QStringLiteral("userId"));
        // The userId in the query is optional. Left out, the run belongs to the signed-in user;
        // given, it must be that same user, so nobody can queue a run for another account.
        if (!asked.isEmpty() && asked != *user)
            return DevServer::fail(403, QStringLiteral("Not your account"));
        const Json& body = r.json;
        if (!body.is_object())
            return DevServer::fail(400, QStringLiteral("A JSON body is required"));
        const QString modelId = bodyText(r, "modelId");
        if (!aiTrainingKnownModel(modelId))
            return DevServer::fail(400, QStringLiteral("Unknown model"));
        const auto labels = body.find("labels");
        // The order of these tests matters: the iterator may be dereferenced only once it is known
        // not to be the end.
        if (labels == body.end() || !labels->is_array() || labels->empty() || labels->size() > kMaxTrainingLabels)
            return DevServer::fail(400, QStringLiteral("Select at least one label"));
        // One bad entry refuses the whole list, so a stored run holds only non-empty texts as
        // labels.
        for (const Json& l : *labels) {
            if (!l.is_string() || l.get<std::string>().empty())
                return DevServer::fail(400, QStringLiteral("Labels must be texts"));
        }
        const QString location = bodyText(r, "trainLocation");
        if (location != QLatin1String("cloud") && location != QLatin1String("local"))
            return DevServer::fail(400, QStringLiteral("trainLocation must be cloud or local"));
        if (bodyText(r, "notes").size() > kMaxTrainingNotes)
            return DevServer::fail(400, QStringLiteral("Notes are too long"));
        // Fetched only after all checks, because the call itself creates the user's empty list in
        // the store.
        Json& runs = aiTrainingRunsOf(dev, *user);
        // Numbered from the list's size before the append: with two runs stored, the next is
        // "run-3". The number is unique within one account only, since two users each have a
        // "run-1", and it relies on runs not being removed from the list.
        const QString runId = QStringLiteral("run-%1").arg(runs.size() + 1);
        runs.push_back(Json{{"runId", aiTrainingStd(runId)},
                            {"modelId", aiTrainingStd(modelId)},
                            {"labels", *labels},
                            {"trainLocation", aiTrainingStd(location)},
                            {"status", "queued"},
                            {"createdAt", aiTrainingStd(aiTrainingIso(QDateTime::currentDateTimeUtc()))}});
        if (dev.log)
            dev.log(QStringLiteral("[devserver] training run %1 queued for %2").arg(runId, *user));
        return DevServer::ok(Json{{"runId", aiTrainingStd(runId)}, {"status", "queued"}});
    });

    b.route("POST", "/SubscriptionToken/Create", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // Read once and used for both dates below, so expiry lies exactly 30 days after creation.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Id128 writes the UUID as 32 hex digits without braces or dashes, so the token is "svc_"
        // plus 32 characters.
        const QString token = QStringLiteral("svc_") + QUuid::createUuid().toString(QUuid::Id128);
        return DevServer::ok(Json{{"id", aiTrainingStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                  {"userId", aiTrainingStd(*user)},
                                  {"token", aiTrainingStd(token)},
                                  {"scopes", "ai-runner"},
                                  {"createdDate", aiTrainingStd(aiTrainingIso(now))},
                                  {"expiresAt", aiTrainingStd(aiTrainingIso(now.addDays(kServiceTokenDays)))},
                                  {"usageCount", 0},
                                  {"isActive", true},
                                  {"rateLimitPerHour", 1000}});
    });
})
}  // namespace ai_training_routes

}  // namespace casoru::devserver
