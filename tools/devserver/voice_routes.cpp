// Voice on the local backend. "SendVoice" (recipient, base64 audio, reply
// id or "") on the direct-message hub keeps the note and hands it to the
// sender's connections as "DirectVoiceSent" and to the recipient's as
// "DirectVoiceReceived"; the demo account's connection (Mia Chen) answers a
// note 2 s later with a short note of her own. "SendVoice" (audio, flag,
// room id) on the AI chat hub is answered for the caller's own rooms with a
// short spoken reply ("ReceiveVoice", a WAV) that the room keeps. POST
// "/VoiceChat/processJson", the first voice message of a new AI chat, opens
// a room holding that spoken turn and its answer.
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <cmath>

#include "tools/devserver/demo_chat_rooms.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/direct_message_hub.h"

namespace casoru::devserver {
namespace voice_routes {

using Hub = casoru::testing::FakeSignalRHub;
using dm::argumentText;
using dm::callerOn;
using dm::messages;
using dm::text;
using dm::toUser;

// Checks incoming base64 audio, stores it as JSON and answers with a WAV synthesised in memory,
// through two hub handlers and one POST route. Each entry point identifies the caller first, then
// checks the input, and only then stores anything, so a refused call adds no note or spoken turn.
// Direct notes go into one shared message list, AI turns into a room of the caller's. Delayed
// answers are pushed to a user's hub connections from single-shot timers tied to the server
// object.
constexpr const char* kDmPath = dm::kHubPath;
constexpr const char* kAiPath = ai_rooms::kHubPath;
constexpr const char* kDemoPeer = "mia@casoru.test";
constexpr int kAnswerMs = 2000;
constexpr int kAiAnswerMs = 1200;
// Base64 of a few minutes of speech at most.
constexpr qsizetype kMaxAudio = 8 * 1024 * 1024;

// Writes v low byte first and keeps only the first bytes of it, so a 2-byte field gets the low
// half: 16000 (0x3E80) becomes 80 3E. The count must not exceed 4, the size of the buffer.
void put(QByteArray& out, quint32 v, int bytes)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, bytes);
}

// A short two-note chime: 16 kHz mono 16-bit PCM in a RIFF/WAVE file.
QByteArray chime(double seconds)
{
    // The rate drives both the tone and the header fields below. A 0.8 s chime has 12,800 samples,
    // so 25,600 bytes of PCM.
    constexpr int rate = 16000;
    const int samples = int(seconds * rate);
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The pitch changes at the halfway sample. For the lengths used here both tones complete
        // whole cycles by then (at 0.4 s, 264 and 352), so the wave passes through zero and the
        // change makes no click.
        const double tone = i < samples / 2 ? 660.0 : 880.0;
        // Ramps the volume over the first and last 1/20 s, because a tone cut off at full level
        // would click. At t = 0.025 s the factor is 0.5.
        const double fade = std::min(1.0, std::min(t, seconds - t) * 20);
        const auto v = qint16(std::lround(9000 * fade * std::sin(2 * M_PI * tone * t)));
        // The cast to quint16 keeps the two's complement bits of a negative sample: -2 is written
        // as FE FF.
        put(pcm, quint16(v), 2);
    }
    QByteArray wav("RIFF");
    // Counts everything after this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // chunk's header, then the samples. For 0.8 s that is 25,636.
    put(wav, quint32(36 + pcm.size()), 4);
    wav.append("WAVEfmt ");
    put(wav, 16, 4);
    put(wav, 1, 2);
    put(wav, 1, 2);
    put(wav, rate, 4);
    // Bytes per second, which must agree with the rate and the 2-byte mono frame written next.
    put(wav, rate * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav.append("data");
    put(wav, quint32(pcm.size()), 4);
    return wav + pcm;
}

// Only builds the note; the caller has to store and send it. Every call draws a new id and reads
// the store's clock, so call it at the moment the note should be dated.
Json voiceNote(DevServer& dev, const QString& from, const QString& to, const QString& audio)
{
    return Json{{"id", text(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                {"from", text(from)},
                {"to", text(to)},
                {"body", ""},
                {"audio", text(audio)},
                {"type", "voice"},
                {"timestamp", text(dev.store().now().toString(Qt::ISODateWithMs))},
                {"isDelivered", false},
                {"isRead", false}};
}

bool isAudio(const QString& audio)
{
    // The limit counts base64 characters, so 8 MiB of text is about 6 MiB of sound. The size is
    // tested before decoding to spare the work on oversized input. Without the abort option Qt
    // skips invalid characters and would accept them. The decoded bytes are not checked for being
    // a WAV.
    return !audio.isEmpty() && audio.size() <= kMaxAudio &&
        QByteArray::fromBase64Encoding(audio.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
}

void answerSpoken(DevServer& dev, const QString& userId, const QString& roomId, const QString& audio)
{
    // With the server as context object, the timer is dropped if the server is destroyed first, so
    // the captured reference is never used after its end. The strings are captured by value
    // because the caller has returned by then.
    QTimer::singleShot(kAiAnswerMs, &dev, [&dev, userId, roomId, audio] {
        toUser(dev, kAiPath, userId, QStringLiteral("ReceiveVoice"),
               Json{{"chatRoomId", text(roomId)}, {"audio", text(audio)}});
    });
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    Hub& dm = dev.hub(QString::fromLatin1(kDmPath));
    dm.onInvoke("SendVoice", [&dev](const Hub::Invocation& inv) {
        const QString sender = callerOn(dev, kDmPath, inv);
        if (sender.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const QString recipient = argumentText(inv, 0).trimmed();
        const QString audio = argumentText(inv, 1);
        const QString replyTo = argumentText(inv, 2);
        if (recipient.isEmpty())
            return Hub::Reply::fail(QStringLiteral("A recipient is required"));
        if (audio.isEmpty() || audio.size() > kMaxAudio ||
            !QByteArray::fromBase64Encoding(audio.toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
            return Hub::Reply::fail(QStringLiteral("The voice message holds no audio"));
        Json note = voiceNote(dev, sender, recipient, audio);
        // The key is left out altogether when the note replies to nothing.
        if (!replyTo.isEmpty())
            note["reply"] = Json{{"id", text(replyTo)}};
        messages(dev).push_back(note);
        dev.log(QStringLiteral("[devserver] %1: a voice note to %2").arg(QString::fromLatin1(kDmPath), recipient));
        toUser(dev, kDmPath, sender, QStringLiteral("DirectVoiceSent"), note);
        // A note to oneself is announced once, as sent.
        if (recipient != sender)
            toUser(dev, kDmPath, recipient, QStringLiteral("DirectVoiceReceived"), note);

        const DevUser* mia = dev.store().findByLogin(QString::fromLatin1(kDemoPeer));
        if (mia && recipient == mia->id && sender != mia->id) {
            // The id is copied so that the timer does not rely on the pointer into the store still
            // being good 2 s later.
            const QString miaId = mia->id;
            QTimer::singleShot(kAnswerMs, &dev, [&dev, sender, miaId] {
                // Built when the timer fires, so the answer's timestamp falls after that of the
                // note it answers.
                const Json answer = voiceNote(dev, miaId, sender, QString::fromLatin1(chime(0.8).toBase64()));
                messages(dev).push_back(answer);
                toUser(dev, kDmPath, sender, QStringLiteral("DirectVoiceReceived"), answer);
            });
        }
        // The call itself returns no value; the client learns the note's id from the
        // "DirectVoiceSent" event.
        return Hub::Reply::none();
    });

    Hub& ai = dev.hub(QString::fromLatin1(kAiPath));
    ai.onInvoke("SendVoice", [&dev](const Hub::Invocation& inv) {
        const QString sender = callerOn(dev, kAiPath, inv);
        if (sender.isEmpty())
            return Hub::Reply::fail(QStringLiteral("Unauthorized"));
        const QString audio = argumentText(inv, 0);
        const QString roomId = argumentText(inv, 2).trimmed();
        // The search covers the caller's own rooms only, so another user's room id is reported as
        // not found.
        Json* room = ai_rooms::findRoom(ai_rooms::roomsOf(dev, sender), roomId);
        if (!room)
            return Hub::Reply::fail(QStringLiteral("Chat room not found"));
        if (!isAudio(audio))
            return Hub::Reply::fail(QStringLiteral("The voice message holds no audio"));
        const QString answer = QString::fromLatin1(chime(1.0).toBase64());
        // Both turns are in the room before the push is scheduled, so a client that reloads the
        // room within those 1.2 s already finds the answer there.
        ai_rooms::addVoiceExchange(*room, audio, answer, dev.store().now());
        answerSpoken(dev, sender, roomId, answer);
        return Hub::Reply::none();
    });

    dev.backend().route("POST", "/VoiceChat/processJson", [&dev](const casoru::testing::RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        const QString asked = queryText(r, QStringLiteral("userId"));
        // The userId in the query is optional, but when given it must be the signed-in user's.
        if (!user || (!asked.isEmpty() && asked != *user))
            return DevServer::unauthorized();
        const QString audio = bodyText(r, "audioBase64");
        if (!isAudio(audio))
            return DevServer::fail(400, QStringLiteral("The voice message holds no audio"));
        Json& rooms = ai_rooms::roomsOf(dev, *user);
        // The room is added only after the audio has passed, so a bad request leaves no empty room
        // behind.
        rooms.push_back(ai_rooms::newRoom(*user, dev.store().now()));
        // A reference into the array, good only until another room is added.
        Json& room = rooms.back();
        const QString answer = QString::fromLatin1(chime(1.0).toBase64());
        ai_rooms::addVoiceExchange(room, audio, answer, dev.store().now());
        const QString roomId = QString::fromStdString(room.value("id", std::string()));
        dev.log(QStringLiteral("[devserver] AI room %1: opened by a voice message").arg(roomId));
        // The delay lets the response below deliver the new room's id before "ReceiveVoice" refers
        // to it.
        answerSpoken(dev, *user, roomId, answer);
        return DevServer::ok(Json{{"chatRoomId", text(roomId)}});
    });
});

}  // namespace voice_routes
}  // namespace casoru::devserver
