// The demo support assistant, on its own loopback port (the configuration's
// "supportBaseUrl"). A typed turn is a job that answers "running" to its
// first two polls and then a troubleshooting reply picked by the message's
// words; a voice turn answers at once with a transcript, a reply and a
// short chime as its spoken answer. Both keep a conversation id; the close
// is acknowledged and logged. Only live access tokens of the backend get in.
#include <QtEndian>

#include <cmath>
#include <map>
#include <vector>

#include "app/services/calls/call_sounds.h"
#include "tests/support/fake_support_service.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace support_routes {

using casoru::testing::FakeResponse;
using casoru::testing::FakeSupportService;
using casoru::testing::RecordedRequest;

constexpr int kSupportRunningPolls = 2;

// One typed turn, kept from its POST until the poll that delivers the reply. A job that is never
// polled that far stays in the map.
struct SupportJob {
    QString conversationId;
    QString message;
    int polls = 0;
};

// State shared by the typed and voice handlers for the whole run.
struct SupportDemo {
    std::map<QString, SupportJob> jobs;
    int next = 0;
    // One counter serves every prefix, so numbers never repeat across kinds: a first typed turn
    // without a conversation id takes "conv-1" and then "job-2".
    QString newId(const char* prefix) { return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(++next); }
};

// Errors on this service carry a "detail" text, so its handlers use this and not
// DevServer::unauthorized().
FakeResponse supportDenied()
{
    return FakeResponse::json(401, Json{{"detail", "Not authenticated"}});
}

// The first matching group wins, so the order of the tests matters: "the plug of my camera" gets
// the plug answer. Words match as parts of longer ones, so "microphone" counts as "mic", and
// lower-casing first makes capitals irrelevant. A message with none of the words, even an empty
// one, gets the closing question.
QString supportReplyFor(const QString& message)
{
    const QString m = message.toLower();
    if (m.contains(QLatin1String("plug")) || m.contains(QLatin1String("socket")))
        return QStringLiteral("Let's get your plug back. Hold its button for 5 seconds until the light blinks "
                              "quickly, then add it again under Devices → Add device. Keep the phone or computer "
                              "on the same 2.4 GHz Wi-Fi while it joins.");
    if (m.contains(QLatin1String("camera")))
        return QStringLiteral("For a camera that stays dark, check that it shows as online under Cameras, then "
                              "turn \"Background AI\" off and on again. If it still shows nothing, restart the "
                              "camera from its settings page.");
    if (m.contains(QLatin1String("call")) || m.contains(QLatin1String("mic")))
        return QStringLiteral("If people cannot hear you in calls, open Settings → Sound and pick the microphone "
                              "you use, then try a test call with Mia Chen.");
    return QStringLiteral("Thanks, I'm on it. Could you tell me which device or page this is about and what you "
                          "see on screen? A screenshot of any error helps too.");
}

// A soft two-note chime, made here so that no sound file ships.
QByteArray supportChime()
{
    constexpr int rate = 8000;
    std::vector<qint16> samples;
    for (const double frequency : {880.0, 1318.5}) {
        // Each note is 8000 / 4 = 2000 samples, so the chime has 4000 samples and lasts half a
        // second. Time restarts at 0 for each note, which makes the second one start at full
        // strength too.
        for (int i = 0; i < rate / 4; ++i) {
            const double t = double(i) / rate;
            const double fade = std::exp(-6.0 * t);
            // The peak of 9000 stays well inside the 16-bit range of 32767, so the cast cannot
            // overflow.
            samples.push_back(qint16(9000.0 * fade * std::sin(2.0 * M_PI * frequency * t)));
        }
    }
    return wrapPcm16Wav(samples, rate);
}

// How long the recording is, from its WAV header; 0 when it is no WAV.
double supportSeconds(const QByteArray& wav)
{
    if (wav.size() < 44 || !wav.startsWith("RIFF"))
        return 0;
    // Bytes 28 to 31 of the header hold the bytes per second. At 32000 of them, a file of 64044
    // bytes gives (64044 - 44) / 32000 = 2.0 seconds. The header is taken to be 44 bytes long, so
    // any extra chunks count as sound.
    const quint32 byteRate = qFromLittleEndian<quint32>(wav.constData() + 28);
    return byteRate == 0 ? 0 : double(wav.size() - 44) / byteRate;
}

// The routes go on the support service's own backend, while tokens are still checked by the main
// server. Handlers hold the state through a shared pointer, because they outlive this function.
void install(DevServer& dev)
{
    auto demo = std::make_shared<SupportDemo>();
    casoru::testing::FakeBackend& service = dev.supportService();

    service.route("POST", "/conversation/turn-async", [&dev, demo](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return supportDenied();
        // The checks run in this order because indexing a const object by a missing key is not
        // allowed; an earlier failure ends the test before that.
        if (!r.json.is_object() || !r.json.contains("message") || !r.json["message"].is_string())
            return FakeResponse::json(422, Json{{"detail", "message is required"}});
        SupportJob job;
        job.message = QString::fromStdString(r.json["message"].get<std::string>());
        // A conversation id sent by the client is kept as it is, without a check that it was
        // issued here. A missing or non-string one starts a new conversation.
        const auto given = r.json.find("conversation_id");
        job.conversationId = given != r.json.end() && given->is_string()
            ? QString::fromStdString(given->get<std::string>())
            : demo->newId("conv");
        const QString id = demo->newId("job");
        demo->jobs[id] = job;
        return FakeResponse::json(200, Json{{"job_id", id.toStdString()}});
    });

    service.route("GET", "/conversation/result/*", [&dev, demo](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return supportDenied();
        // For "/conversation/result/job-2" the sections are "", "conversation", "result" and
        // "job-2", so section 3 onward is the job id.
        const QString id = r.path.section(QLatin1Char('/'), 3);
        const auto it = demo->jobs.find(id);
        if (it == demo->jobs.end())
            return FakeResponse::json(404, Json{{"detail", "No such job"}});
        SupportJob& job = it->second;
        // The count goes up before the test: polls 1 and 2 see 1 and 2 and answer "running", and
        // poll 3 sees 3 and goes on to the reply.
        if (++job.polls <= kSupportRunningPolls)
            return FakeResponse::json(200, Json{{"status", "running"}});
        // The reply must be built before the erase below, since job refers into the map entry that
        // it removes. A finished job is delivered once; asking again gives 404.
        const Json reply{{"conversation_id", job.conversationId.toStdString()},
                         {"text", supportReplyFor(job.message).toStdString()}};
        demo->jobs.erase(it);
        return FakeResponse::json(200, Json{{"status", "done"}, {"reply", reply}});
    });

    service.route("POST", "/voice/turn", [&dev, demo](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return supportDenied();
        QByteArray audio;
        QString conversationId;
        // Parts with other names are skipped, and if a name is repeated the last one counts.
        for (const auto& part : FakeSupportService::formParts(r)) {
            if (part.name == QLatin1String("audio"))
                audio = part.data;
            else if (part.name == QLatin1String("conversation_id"))
                conversationId = QString::fromUtf8(part.data);
        }
        const double seconds = supportSeconds(audio);
        // This also catches a request without an audio part, as empty bytes measure 0 seconds, and
        // a WAV file with nothing after its header.
        if (seconds <= 0)
            return FakeResponse::json(422, Json{{"detail", "audio must be a WAV recording"}});
        if (conversationId.isEmpty())
            conversationId = demo->newId("voice");
        // Nothing is recognised in the sound: the transcript and the reply state only its length,
        // to one decimal, such as "2.0".
        const QString heard = QStringLiteral("(a %1 s voice message)").arg(seconds, 0, 'f', 1);
        const QString reply = QStringLiteral("I heard your %1 s message. Tell me which device is acting up and I'll "
                                             "walk you through it step by step.")
                                  .arg(seconds, 0, 'f', 1);
        return FakeResponse::json(200,
                                  Json{{"conversation_id", conversationId.toStdString()},
                                       {"transcript", heard.toStdString()},
                                       {"reply_text", reply.toStdString()},
                                       {"detected_language", "en"},
                                       {"gate_action", "none"},
                                       {"audio_base64", supportChime().toBase64().toStdString()}});
    });

    service.route("POST", "/conversation/*", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return supportDenied();
        // The pattern takes in more than closes, so other paths that reach this handler are turned
        // away here.
        if (!r.path.endsWith(QLatin1String("/close")))
            return FakeResponse::json(404, Json{{"detail", "Not Found"}});
        // Section 2 of "/conversation/conv-1/close" is "conv-1". Closing only logs the id: it need
        // not be known, and jobs of that conversation can still be polled.
        dev.log(
            QStringLiteral("[devserver] support conversation %1 closed").arg(r.path.section(QLatin1Char('/'), 2, 2)));
        return FakeResponse::json(200, Json{{"closed", true}});
    });
}

}  // namespace support_routes

CASORU_DEVSERVER_ROUTES(support_routes::install)

}  // namespace casoru::devserver
