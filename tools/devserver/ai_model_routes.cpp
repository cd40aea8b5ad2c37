// The detector model catalog ("/ai-models/by-product") and the per-camera
// model assignments ("/api/cameras/<camera id>/ai-models"), each only for the
// caller's own account. The demo product (which the application's
// configuration names as the user's active subscription) lists a face model
// and a video model, each with a small Linux runner script of ours that
// prints what it was given and a few result lines; the model and runner
// files are served at "/ai-models/files/<name>" and listed with their
// SHA-256, except the video model's file, which comes without one.
#include <QCryptographicHash>
#include <QUuid>

#include "tools/devserver/demo_ai_models.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace ai_model_routes {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

// The limit is inclusive and counts raw body bytes: 65536 passes and 65537 makes
// aiAssignmentFromBody return none, which POST and PUT answer with 400.
constexpr qsizetype kMaxAssignmentBody = 64 * 1024;

// Json holds std::string, so Qt text crosses over here, as UTF-8; ids compared or used as keys
// must take the same way to match.
std::string aiText(const QString& text)
{
    return text.toStdString();
}

// The demo runners: small scripts of ours that say what they were given and
// print a few result lines, as a real detector would while it watches.
constexpr const char* kAiDemoFaceRunner = R"py(import argparse
import json
import os
import sys

parser = argparse.ArgumentParser(description="Demo face detector")
parser.add_argument("--model")
parser.add_argument("--pictures")
parser.add_argument("--camera", action="append", default=[])
args, rest = parser.parse_known_args()


def source(text):
    # Addresses with credentials arrive through the environment.
    if text.startswith("env:"):
        return os.environ.get(text[4:], "")
    return text


print("face runner arguments:", " ".join(sys.argv[1:]), flush=True)
size = os.path.getsize(args.model) if args.model and os.path.isfile(args.model) else 0
print("model loaded: %d bytes" % size, flush=True)
people = []
if args.pictures and os.path.isdir(args.pictures):
    for folder in sorted(os.listdir(args.pictures)):
        meta = os.path.join(args.pictures, folder, "metadata.json")
        if os.path.isfile(meta):
            with open(meta, encoding="utf-8") as f:
                data = json.load(f)
            people.append(data.get("label", folder))
            print("learned %s from %d pictures" % (data.get("label"), len(data.get("items", []))), flush=True)
for i, camera in enumerate(args.camera, start=1):
    name = people[(i - 1) % len(people)] if people else "unknown"
    print("camera %d (%s): 1 face, %s 0.9%d" % (i, "stream" if "://" in source(camera) else source(camera), name, i),
          flush=True)
print("face runner done", flush=True)
)py";

// The "py" delimiter lets the script hold quotes and parentheses freely, since just the closing
// mark with that delimiter ends it. Both runners use parse_known_args, so "--source" and
// "--threshold" from the parameter sample end up in "rest" and do not stop the script with a usage
// error.
constexpr const char* kAiDemoVideoRunner = R"py(import argparse
import sys

parser = argparse.ArgumentParser(description="Demo motion detector")
parser.add_argument("--model")
parser.add_argument("--camera", action="append", default=[])
args, rest = parser.parse_known_args()
print("video runner arguments:", " ".join(sys.argv[1:]), flush=True)
for i, camera in enumerate(args.camera, start=1):
    print("camera %d: motion in 3 of 40 frames" % i, flush=True)
print("video runner done", flush=True)
)py";

// The files of the demo catalog: name → content.
const QList<QPair<QString, QByteArray>>& aiDemoFiles()
{
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // process. The weights are repeated text: the face file is 37 bytes times 64, or 2368 bytes,
    // and the video file 36 times 64, or 2304.
    static const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("face-detector.bin"), QByteArray("casoru demo face detector weights v1\n").repeated(64)},
        {QStringLiteral("video-motion.bin"), QByteArray("casoru demo video motion weights v1\n").repeated(64)},
        {QStringLiteral("face_runner.py"), QByteArray(kAiDemoFaceRunner)},
        {QStringLiteral("video_runner.py"), QByteArray(kAiDemoVideoRunner)},
    };
    return files;
}

// Looks the name up by exact comparison and gives an empty array when there is none. The file
// route reads empty as "no such file", so an entry in the list has to have content.
QByteArray aiDemoFile(const QString& name)
{
    for (const auto& [fileName, content] : aiDemoFiles()) {
        if (fileName == name)
            return content;
    }
    return {};
}

// Lower-case hex, 64 characters, computed from the same bytes the file route serves. An unknown
// name is not reported: it gives the digest of empty input, so the name must be one from
// aiDemoFiles.
std::string aiDigest(const QString& name)
{
    return QCryptographicHash::hash(aiDemoFile(name), QCryptographicHash::Sha256).toHex().toStdString();
}

// A model file published without a checksum makes the application ask
// before it first uses it (the demo's video model); runner files always
// carry theirs, or the application does not fetch them.
Json aiDemoModel(const QString& base, const char* id, const char* name, const char* type, const QString& modelFile,
                 const QString& runnerFile, const char* runnerName, bool modelHashed)
{
    // The path brings its own leading slash, so base is expected without one at its end. URL, size
    // and digest below all come from the same file name, which keeps them describing the same
    // bytes.
    const std::string files = aiText(base) + "/ai-models/files/";
    // "{camera1}" is literal text for the reader of the catalog; nothing here replaces it.
    Json runner{{"order", 1},
                {"runnerName", runnerName},
                {"runnerParametersSample", "--source {camera1} --threshold 0.6"},
                {"runnerFileUrl", files + aiText(runnerFile)},
                {"fileName", aiText(runnerFile)},
                {"fileSizeBytes", aiDemoFile(runnerFile).size()},
                {"sha256", aiDigest(runnerFile)}};
    Json model{{"id", id},
               {"modelName", name},
               {"version", "1.0.0"},
               {"modelType", type},
               {"modelUrl", files + aiText(modelFile)},
               {"fileSizeBytes", aiDemoFile(modelFile).size()}};
    // Without a checksum the key is left out altogether, not sent as an empty text or null.
    if (modelHashed)
        model["sha256"] = aiDigest(modelFile);
    model["productIds"] = Json::array({aiText(demoAiProductId())});
    // Json::array is spelled out because bare braces around key and value pairs would be read as
    // an object, and the readers get lists here even with one entry or none.
    model["detectorRunners"] = Json::array({Json{{"os", "linux"}, {"runners", Json::array({runner})}}});
    model["trainerRunners"] = Json::array();
    model["note"] = "Demo model of the local backend.";
    return model;
}

// Settles whose assignments a request is about. The token decides; a "userId" in the query is
// optional but must name the same user. With a token for "u1", no userId or "u1" gives "u1", while
// "u2" gives none, which the handler answers just like a missing token.
std::optional<QString> aiCaller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

// The caller's assignments: camera id → list of records.
Json& aiAssignmentsOf(DevServer& dev, const QString& userId)
{
    // Asking for a missing key inserts null, and the is_object tests here and below turn null, or
    // a record of the wrong shape, into an empty object. The result points into the store, so
    // fetch it anew for each request and do not keep it.
    Json& all = dev.store().areas["aiModelAssignments"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = aiText(userId);
    if (!all.contains(key) || !all[key].is_object())
        all[key] = Json::object();
    return all[key];
}

// The assignment fields of a create or update body, or none when it is not
// one ("modelId" and "executionMode" texts, the lists and channels in shape).
std::optional<Json> aiAssignmentFromBody(const RecordedRequest& r)
{
    // Both tests come before any field is read, since the lookups below need an object.
    if (r.body.size() > kMaxAssignmentBody || !r.json.is_object())
        return std::nullopt;
    const Json& b = r.json;
    // Absent and wrongly typed look the same to the caller, who decides whether that is fatal
    // (modelId, executionMode) or just means a default (modelName, modelVersion).
    auto textOf = [&](const char* key) -> std::optional<std::string> {
        if (!b.contains(key) || !b[key].is_string())
            return std::nullopt;
        return b[key].get<std::string>();
    };
    const std::optional<std::string> modelId = textOf("modelId");
    const std::optional<std::string> mode = textOf("executionMode");
    if (!modelId || modelId->empty() || !mode)
        return std::nullopt;
    // rfind from position 0 is a "starts with" test, and the size test asks for something after
    // the prefix: "hub:" has 4 characters and is refused, "hub:a" has 5 and passes.
    if (*mode != "local" && *mode != "cloud" && !(mode->rfind("hub:", 0) == 0 && mode->size() > 4))
        return std::nullopt;
    Json a = Json::object();
    a["modelId"] = *modelId;
    // The name is stored even when absent, as an empty text, whereas the version key exists only
    // if one was sent.
    a["modelName"] = textOf("modelName").value_or("");
    if (const auto version = textOf("modelVersion"))
        a["modelVersion"] = *version;
    a["executionMode"] = *mode;
    // Labels are filtered, not judged: a value that is no list counts as an empty one, entries
    // that are not objects are dropped, and fields an entry lacks become empty texts. None of this
    // refuses the request.
    Json labels = Json::array();
    if (b.contains("labels") && b["labels"].is_array()) {
        for (const Json& l : b["labels"]) {
            if (l.is_object())
                labels.push_back(Json{{"label", l.value("label", "")},
                                      {"type", l.value("type", "")},
                                      {"labelId", l.value("labelId", "")}});
        }
    }
    a["labels"] = labels;
    // Falls back to an empty object so that the flag helper can ask it for keys whatever the body
    // held.
    const Json channels = b.contains("notificationChannels") && b["notificationChannels"].is_object()
        ? b["notificationChannels"]
        : Json::object();
    // Only a JSON true switches a channel on; the text "true", the number 1 and a missing key all
    // count as off. The contains test has to come first, because indexing a const Json needs the
    // key to exist.
    auto flag = [&](const char* key) {
        return channels.contains(key) && channels[key].is_boolean() && channels[key].get<bool>();
    };
    a["notificationChannels"] = Json{{"push", flag("push")}, {"email", flag("email")}, {"sms", flag("sms")}};
    Json recipients = Json::array();
    if (b.contains("notificationRecipients") && b["notificationRecipients"].is_array()) {
        for (const Json& id : b["notificationRecipients"]) {
            if (id.is_string())
                recipients.push_back(id);
        }
    }
    a["notificationRecipients"] = recipients;
    // A whole number is kept as sent, so 0 stays 0, while 45.5, a number sent as text, or no entry
    // gives 300.
    a["notificationCooldownSeconds"] =
        b.contains("notificationCooldownSeconds") && b["notificationCooldownSeconds"].is_number_integer()
        ? b["notificationCooldownSeconds"].get<qint64>()
        : 300;
    // The record has neither "id" nor "cameraId" yet; the POST and PUT branches add both.
    return a;
}

}  // namespace ai_model_routes

// Defined outside ai_model_routes so that code elsewhere in casoru::devserver can name it. The
// catalog route compares the query with it and aiDemoModel writes it into "productIds", so both
// follow a change made here.
QString demoAiProductId()
{
    return QStringLiteral("demo-vision-pack");
}

namespace ai_model_routes {
// The handlers hold dev by reference, so the server has to outlive its routes.
CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    casoru::testing::FakeBackend& b = dev.backend();

    b.route("GET", "/ai-models/by-product", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        Json models = Json::array();
        // An unknown or missing product is no error: the answer is 200 with an empty list.
        if (queryText(r, QStringLiteral("productId")) == demoAiProductId()) {
            // Asked on each request, so the file URLs carry the address the server has at that
            // moment.
            const QString base = dev.baseUrl();
            models.push_back(aiDemoModel(base, "demo-face-detector", "Face Detector", "face",
                                         QStringLiteral("face-detector.bin"), QStringLiteral("face_runner.py"),
                                         "face_runner", true));
            models.push_back(aiDemoModel(base, "demo-video-motion", "Video Motion Detector", "video",
                                         QStringLiteral("video-motion.bin"), QStringLiteral("video_runner.py"),
                                         "video_runner", false));
        }
        return DevServer::ok(models);
    });

    b.route("GET", "/ai-models/files/*", [](const RecordedRequest& r) {
        // Just the last path segment counts, and it is looked up in the in-memory list, not on
        // disk: "/ai-models/files/face_runner.py" gives "face_runner.py", and a trailing slash
        // gives an empty name and so 404.
        const QString name = r.path.section(QLatin1Char('/'), -1);
        const QByteArray content = aiDemoFile(name);
        if (content.isEmpty())
            return DevServer::fail(404, QStringLiteral("No such file"));
        return FakeResponse::text(200, content, "application/octet-stream");
    });

    // "/api/cameras/<camera id>/ai-models", ".../details" and ".../<assignment id>".
    auto assignments = [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = aiCaller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // Empty parts are skipped, so the leading slash adds none:
        // "/api/cameras/cam7/ai-models/a1" becomes five parts, with the camera at index 2 and the
        // assignment at index 4.
        const QStringList parts = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // api, cameras, <camera id>, ai-models[, details | <assignment id>]
        if (parts.size() < 4 || parts.size() > 5 || parts.at(3) != QLatin1String("ai-models") || parts.at(2).isEmpty())
            return DevServer::fail(404, QStringLiteral("Not found"));
        const std::string cameraId = aiText(parts.at(2));
        Json& mine = aiAssignmentsOf(dev, *user);
        // The first request for a camera creates its empty list, so a camera without assignments
        // answers with an empty list and not with 404.
        Json& onCamera = mine[cameraId];
        if (!onCamera.is_array())
            onCamera = Json::array();
        if (r.method == QLatin1String("GET") && parts.size() == 4)
            return DevServer::ok(onCamera);
        // Index 4 exists here, because a GET with four parts has already returned. A GET with
        // another fifth part falls through to the 405 at the end.
        if (r.method == QLatin1String("GET") && parts.at(4) == QLatin1String("details")) {
            Json details = Json::array();
            // Labels and execution mode are read without a default, which the const entry allows
            // just when the keys exist; aiAssignmentFromBody writes both into each record it
            // makes.
            for (const Json& a : onCamera)
                details.push_back(
                    Json{{"id", a["id"]},
                         {"camera", Json{{"id", cameraId}, {"name", ""}, {"streamUrl", ""}}},
                         {"model", Json{{"id", a.value("modelId", "")}, {"modelName", a.value("modelName", "")}}},
                         {"labels", a["labels"]},
                         {"executionMode", a["executionMode"]}});
            return DevServer::ok(details);
        }
        // Parsed once for both writing branches. A bad body matters only inside them, so a method
        // and path that fit neither still get 405 and not 400.
        const std::optional<Json> fields = aiAssignmentFromBody(r);
        if (r.method == QLatin1String("POST") && parts.size() == 4) {
            if (!fields)
                return DevServer::fail(400, QStringLiteral("Invalid assignment"));
            Json a = *fields;
            const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            a["id"] = id;
            a["cameraId"] = cameraId;
            onCamera.push_back(a);
            return DevServer::ok(Json{{"id", id}});
        }
        if (r.method == QLatin1String("PUT") && parts.size() == 5) {
            if (!fields)
                return DevServer::fail(400, QStringLiteral("Invalid assignment"));
            // An update replaces the whole record and merges nothing: a PUT without a cooldown
            // sets it back to 300. The id is saved first because the new fields carry none, and
            // the camera id is written again for the same reason.
            for (Json& a : onCamera) {
                if (a["id"] == aiText(parts.at(4))) {
                    const Json id = a["id"];
                    a = *fields;
                    a["id"] = id;
                    a["cameraId"] = cameraId;
                    return DevServer::ok(Json{{"id", id}});
                }
            }
            return DevServer::fail(404, QStringLiteral("No such assignment"));
        }
        return DevServer::fail(405, QStringLiteral("Method not allowed"));
    };
    // One handler serves the three methods and tells them apart by r.method and the number of path
    // parts.
    for (const char* method : {"GET", "POST", "PUT"})
        b.route(method, "/api/cameras/*", assignments);
});
}  // namespace ai_model_routes

}  // namespace casoru::devserver
