// The whisper command-line engine's release and model downloads (see
// demo_whisper.h). Like the real release and model hosts, they need no
// session.
#include <QCryptographicHash>
#include <QFile>

#include "tests/support/test_paths.h"
#include "tests/support/zip_maker.h"
#include "tools/devserver/demo_whisper.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace whisper_routes {

using casoru::testing::FakeResponse;

// Builds a small zip and a large model file in memory, hashes them, and serves those same bytes
// from two GET routes. The configuration writer publishes their URLs and hashes from the same
// cached object, so what a client downloads matches the hashes it was given. Everything is made
// once per process, on first use, and stays in memory until exit.
constexpr qint64 kWhisperDemoModelBytes = 104857601;

QByteArray whisperDemoStandin()
{
    // Read from the source tree at run time. If it can't be opened, the zip carries an empty
    // whisper-cli, and its hash still matches.
    QFile script(casoru::testing::sourcePath("/tests/helpers/whisper_cli_standin.py"));
    return script.open(QIODevice::ReadOnly) ? script.readAll() : QByteArray();
}

QString whisperDemoHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

WhisperDemoFiles whisperDemoMake()
{
    WhisperDemoFiles files;
    // Mode 0755 marks the engine as executable, so that an unpacker which honours modes leaves it
    // ready to run.
    files.releaseZip = casoru::testing::makeZip(
        {casoru::testing::ZipEntry::dir("whisper-bin-linux-x64/"),
         {"whisper-bin-linux-x64/whisper-cli", whisperDemoStandin(), 0755},
         {"whisper-bin-linux-x64/README.md", "A stand-in whisper-cli: every recording reads \"Demo transcript\".\n"},
         {"whisper-bin-linux-x64/LICENSE", "For the local backend's demo only.\n"}});
    files.model = QByteArray(kWhisperDemoModelBytes, '\0');
    char* at = files.model.data();
    // Stamps one byte in every 4,096 with the block's number, so that the file isn't all zeros.
    // The value wraps after 256 blocks: block 1 gets 1, block 256 gets 0 again.
    for (qint64 i = 0; i < kWhisperDemoModelBytes; i += 4096)
        at[i] = char(i / 4096);
    // The hashes must come last, once the bytes above are final.
    files.releaseSha256 = whisperDemoHex(files.releaseZip);
    files.modelSha256 = whisperDemoHex(files.model);
    return files;
}

}  // namespace whisper_routes

const WhisperDemoFiles& whisperDemoFiles()
{
    // A function-local static is initialised once even when several threads arrive together; later
    // calls return the same object, so references to it stay good.
    static const WhisperDemoFiles files = whisper_routes::whisperDemoMake();
    return files;
}

// Calling this builds the files if no request has done so yet, since the hashes need the finished
// bytes. The base URL is joined to the paths with nothing in between.
casoru::testing::Json whisperDemoConfig(const QString& baseUrl)
{
    const WhisperDemoFiles& files = whisperDemoFiles();
    const std::string base = baseUrl.toStdString();
    return casoru::testing::Json{{"sources",
                                  {{"linux-x64",
                                    {{"url", base + kWhisperDemoReleasePath},
                                     {"executable", "whisper-cli"},
                                     {"sha256", files.releaseSha256.toStdString()}}}}},
                                 {"modelUrl", base + kWhisperDemoModelPath},
                                 {"modelSha256", files.modelSha256.toStdString()}};
}

}  // namespace casoru::devserver

// The handlers capture nothing, as the files belong to the process and not to one server; several
// servers share one copy.
CASORU_DEVSERVER_ROUTES([](casoru::devserver::DevServer& dev) {
    using casoru::testing::FakeResponse;
    using casoru::testing::RecordedRequest;
    // Made on the first request (or the first configuration written), not
    // for every server a test starts.
    dev.backend().route("GET", casoru::devserver::kWhisperDemoReleasePath, [](const RecordedRequest&) {
        return FakeResponse::text(200, casoru::devserver::whisperDemoFiles().releaseZip, "application/zip");
    });
    dev.backend().route("GET", casoru::devserver::kWhisperDemoModelPath, [](const RecordedRequest&) {
        return FakeResponse::text(200, casoru::devserver::whisperDemoFiles().model, "application/octet-stream");
    });
});
