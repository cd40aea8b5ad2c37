// The hands-free conversation's backend turn on the local backend: POST
// "/Speech/voiceTurn" takes a WAV clip from a signed-in user and answers, as
// the real service does once a bridge has heard and answered it, with the
// transcript and the reply in the headers "x-transcript" and "x-reply" and
// the reply spoken as a WAV body (here a short chime, made so that no sound
// file ships). A clip under 2,048 bytes holds no speech: 204. The demo
// account's voice profile routes speech through its desk computer, so the
// application takes this road for it; a profile with both sides "managed"
// listens on the computer itself.
#include <QtEndian>

#include <cmath>
#include <vector>

#include "app/services/calls/call_sounds.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace voice_turn_routes {

constexpr qsizetype kVoiceTurnMinClip = 2048;
// A few minutes of 16 kHz speech at most.
constexpr qsizetype kVoiceTurnMaxClip = 8 * 1024 * 1024;

QByteArray voiceTurnChime()
{
    constexpr int rate = 16000;
    std::vector<qint16> samples;
    for (const double frequency : {784.0, 1046.5}) {
        for (int i = 0; i < rate / 5; ++i) {
            const double t = double(i) / rate;
            samples.push_back(qint16(8000.0 * std::exp(-7.0 * t) * std::sin(2.0 * M_PI * frequency * t)));
        }
    }
    return wrapPcm16Wav(samples, rate);
}

bool voiceTurnIsWav(const QByteArray& clip)
{
    return clip.size() >= 44 && clip.startsWith("RIFF") && clip.mid(8, 4) == "WAVE";
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("POST", "/Speech/voiceTurn", [&dev](const casoru::testing::RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        if (!r.header(QStringLiteral("Content-Type")).startsWith(QLatin1String("audio/wav")) ||
            r.body.size() > kVoiceTurnMaxClip || !voiceTurnIsWav(r.body))
            return DevServer::fail(400, QStringLiteral("Send a WAV clip."));
        if (r.body.size() < kVoiceTurnMinClip)
            return casoru::testing::FakeResponse::text(204, {});
        casoru::testing::FakeResponse answer = casoru::testing::FakeResponse::text(200, voiceTurnChime(), "audio/wav");
        answer.headers.insert("x-transcript", "(demo) I heard you");
        answer.headers.insert("x-reply", "This is the demo voice turn: your clip reached the local backend.");
        return answer;
    });
});

}  // namespace voice_turn_routes
}  // namespace casoru::devserver
