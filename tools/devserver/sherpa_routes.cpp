// The neural voice archives (see demo_sherpa.h). Like the real hosts, they
// need no session.
#include <QCryptographicHash>

#include "tests/support/zip_maker.h"
#include "tools/devserver/demo_sherpa.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

constexpr qsizetype kSherpaDemoModelBytes = 1536 * 1024;

// The index is not checked: it must be 0 or 1, as in the loops below.
const QByteArray& sherpaDemoArchive(int which)
{
    // Both archives are built together on the first call and kept for the rest of the run. The
    // digests and the downloads read these same bytes, so a pin always matches what is served.
    static const QByteArray archives[2] = {
        casoru::testing::makeTarBz2(
            {casoru::testing::ZipEntry::dir("vits-piper-en_US-amy-low/"),
             {"vits-piper-en_US-amy-low/en_US-amy-low.onnx", QByteArray(kSherpaDemoModelBytes, 'a')},
             {"vits-piper-en_US-amy-low/tokens.txt", "_ 0\na 1\n"},
             {"vits-piper-en_US-amy-low/README.md", "A placeholder voice of the local backend; it does not speak.\n"}}),
        casoru::testing::makeTarBz2(
            {casoru::testing::ZipEntry::dir("vits-piper-fa_IR-gyro-medium/"),
             {"vits-piper-fa_IR-gyro-medium/fa_IR-gyro-medium.onnx", QByteArray(kSherpaDemoModelBytes, 'g')},
             {"vits-piper-fa_IR-gyro-medium/tokens.txt", "_ 0\na 1\n"},
             {"vits-piper-fa_IR-gyro-medium/README.md",
              "A placeholder voice of the local backend; it does not speak.\n"}}),
    };
    return archives[which];
}

}  // namespace

casoru::testing::Json sherpaDemoConfig(const QString& baseUrl)
{
    casoru::testing::Json pins = casoru::testing::Json::object();
    for (int i = 0; i < 2; ++i) {
        const QByteArray digest = QCryptographicHash::hash(sherpaDemoArchive(i), QCryptographicHash::Sha256).toHex();
        // The key is the full download address, joined just as the catalogue's "url" is, so an
        // entry's url finds its digest here.
        pins[(baseUrl + QLatin1String(kSherpaDemoVoices[i].path)).toStdString()] = digest.toStdString();
    }
    return casoru::testing::Json{{"pins", pins}};
}

casoru::testing::Json sherpaDemoCatalogEntries(const QString& baseUrl)
{
    casoru::testing::Json entries = casoru::testing::Json::array();
    // This walks the whole voice table, while the pins and the routes stop at 2. A further voice
    // also needs an archive at the same index and both bounds raised.
    for (const SherpaDemoVoice& voice : kSherpaDemoVoices)
        entries.push_back(casoru::testing::Json{
            {"id", voice.id},
            {"name", voice.name},
            {"publisher", "k2-fsa"},
            {"description",
             "A neural voice of the local backend: it installs and lists; only a real voice file speaks."},
            {"tasks", {"tts"}},
            {"modalities", {"audio"}},
            {"url", (baseUrl + QLatin1String(voice.path)).toStdString()},
            {"sizeMb", 2},
            {"minRamMb", 256},
            {"format", "task"},
            {"modelType", "general"},
            {"platforms", {"windows", "macos", "linux"}},
            {"gated", false},
            {"licenseName", "MIT"},
            {"licenseUrl", nullptr}});
    return entries;
}

}  // namespace casoru::devserver

CASORU_DEVSERVER_ROUTES([](casoru::devserver::DevServer& dev) {
    using casoru::testing::FakeResponse;
    using casoru::testing::RecordedRequest;
    for (int i = 0; i < 2; ++i)
        dev.backend().route(
            "GET", QString::fromLatin1(casoru::devserver::kSherpaDemoVoices[i].path), [i](const RecordedRequest&) {
                // The index is captured by value because the handler runs after the loop has
                // ended.
                return FakeResponse::text(200, casoru::devserver::sherpaDemoArchive(i), "application/x-bzip2");
            });
});
