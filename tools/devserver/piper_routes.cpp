// Piper's release and voice downloads (see demo_piper.h). Like the real
// hosts, they need no session.
#include <QCryptographicHash>

#include "tests/support/zip_maker.h"
#include "tools/devserver/demo_piper.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace piper_routes {

// 1.5 MiB, the full length of each voice, its four-byte start included.
constexpr qsizetype kPiperDemoVoiceBytes = 1536 * 1024;

// Built once and kept, so each download has exactly the bytes that piperDemoConfig hashed. The
// mode 0755 marks the program as executable in the archive.
const QByteArray& piperDemoRelease()
{
    // The program is never started; it says what it would have been asked.
    static const QByteArray zip =
        casoru::testing::makeZip({casoru::testing::ZipEntry::dir("piper/"),
                                  {"piper/piper", "#!/bin/sh\necho \"piper stand-in: $*\" >&2\nexit 0\n", 0755},
                                  {"piper/README.md", "A stand-in Piper for the local backend's demo.\n"}});
    return zip;
}

QByteArray piperDemoVoice(int which)
{
    // Filled with 'a' for voice 0 and 'b' for voice 1, so the two files differ. Four bytes then
    // replace four, which leaves the length unchanged.
    QByteArray voice(kPiperDemoVoiceBytes, char('a' + which));
    voice.replace(0, 4, "ONNX");
    return voice;
}

}  // namespace piper_routes

casoru::testing::Json piperDemoConfig(const QString& baseUrl)
{
    // Hashed from the same bytes the release route serves, so the checksum follows when the
    // archive's content is edited.
    const QString pin = QString::fromLatin1(
        QCryptographicHash::hash(piper_routes::piperDemoRelease(), QCryptographicHash::Sha256).toHex());
    return casoru::testing::Json{{"releaseUrl", (baseUrl + kPiperDemoReleasePath).toStdString()},
                                 {"releaseSha256", pin.toStdString()}};
}

}  // namespace casoru::devserver

CASORU_DEVSERVER_ROUTES([](casoru::devserver::DevServer& dev) {
    using casoru::testing::FakeResponse;
    using casoru::testing::RecordedRequest;
    dev.backend().route("GET", casoru::devserver::kPiperDemoReleasePath, [](const RecordedRequest&) {
        return FakeResponse::text(200, casoru::devserver::piper_routes::piperDemoRelease(), "application/zip");
    });
    // Each voice gets two routes, the model and its description at the same path plus ".json". The
    // handlers run after this loop has ended, so they capture i by value; index 0 is described as
    // fa_IR and index 1 as en_US.
    for (int i = 0; i < 2; ++i) {
        const QString path = QString::fromLatin1(casoru::devserver::kPiperDemoVoicePaths[i]);
        dev.backend().route("GET", path, [i](const RecordedRequest&) {
            return FakeResponse::text(200, casoru::devserver::piper_routes::piperDemoVoice(i),
                                      "application/octet-stream");
        });
        dev.backend().route("GET", path + ".json", [i](const RecordedRequest&) {
            return FakeResponse::json(200,
                                      casoru::testing::Json{{"audio", {{"sample_rate", 22050}}},
                                                            {"language", {{"code", i == 0 ? "fa_IR" : "en_US"}}}});
        });
    }
});
