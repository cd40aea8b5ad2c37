// What a speech job's answer costs when its audio is large: a WAV of N MB
// (default 50) is made by a stand-in offline voice, and the job runs with
// hosting on against the fake hub (TLS on loopback), from the run request
// to the ChatComplete the hub received. Printed: the Base64 encoding and the
// answer's JSON text on their own, the whole job, and the process's peak
// memory (VmHWM) before and after each. Run by hand; nothing is asserted.
//
//   build/bin/speech_answer_bench [megabytes, default 50]
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/platform/app_paths.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/page_bench.h"

namespace speech_answer_bench {

using namespace casoru;
using namespace casoru::testing;

// Peak resident memory of this process so far, in MB.
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QByteArray wavOf(qsizetype bytes)
{
    QByteArray samples(bytes, Qt::Uninitialized);
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32*>(samples.data()), samples.size() / 4);
    QByteArray out = "RIFF";
    const auto le32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    le32(quint32(36 + samples.size()));
    out += "WAVEfmt ";
    le32(16);
    out += QByteArray("\x01\x00\x01\x00", 4);
    le32(16000);
    le32(32000);
    out += QByteArray("\x02\x00\x10\x00", 4);
    out += "data";
    le32(quint32(samples.size()));
    return out + samples;
}

}  // namespace speech_answer_bench

int main(int argc, char** argv)
{
    using namespace speech_answer_bench;
    PageBench bench(argc, argv, QStringLiteral("bench"));
    const int megabytes = bench.runs(50);

    QTemporaryDir work;
    const QString wavPath = QDir(work.path()).filePath(QStringLiteral("speech.wav"));
    {
        QFile f(wavPath);
        f.open(QIODevice::WriteOnly);
        f.write(wavOf(qsizetype(megabytes) * 1024 * 1024));
    }
    const double start = peakMb();

    // The two steps on their own, on the same bytes.
    QByteArray wav;
    {
        QFile f(wavPath);
        f.open(QIODevice::ReadOnly);
        wav = f.readAll();
    }
    QElapsedTimer t;
    t.start();
    const QByteArray b64 = wav.toBase64();
    const double encodeMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    Json answer = Json::object();
    answer["audioB64"] = b64.toStdString();
    answer["format"] = "wav";
    answer["engine"] = "espeak-ng";
    const std::string text = answer.dump();
    const double jsonMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("%d MB WAV: Base64 %.1f ms (%lld bytes), answer JSON %.1f ms (%zu bytes); peak %.0f MB -> %.0f MB\n",
                megabytes, encodeMs, qlonglong(b64.size()), jsonMs, text.size(), start, peakMb());

    // The whole job: a stand-in offline voice copies the WAV to its -w file.
    const QString voice = QDir(work.path()).filePath(QStringLiteral("espeak-ng"));
    {
        QFile f(voice);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -w ] && cp '%1' \"$2\"; shift; done\n")
                    .arg(wavPath)
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ExecutableFinder::instance().assume(ExecutableFinder::Tool::espeak, voice);
    ExecutableFinder::instance().assume(ExecutableFinder::Tool::edgeTts, std::nullopt);

    FakeSignalRHub hub(bench.backend(), QStringLiteral("/AiHostHub"));
    for (const char* method : {"RegisterHost", "Heartbeat", "HostJobProgress", "ChatError"})
        hub.onInvoke(QString::fromLatin1(method),
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    qint64 receivedBytes = -1;
    double receivedMs = 0;
    QElapsedTimer job;
    hub.onInvoke(QStringLiteral("ChatComplete"), [&](const FakeSignalRHub::Invocation& inv) {
        receivedMs = double(job.nsecsElapsed()) / 1e6;
        receivedBytes = qint64(inv.arguments[1].get<std::string>().size());
        return FakeSignalRHub::Reply::none();
    });
    AiHostService& host = AiHostService::instance();
    host.discovery().setCatalogLoader([]() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
    runSync(host.start(), 15000);
    if (!host.session().hasConnection()) {
        std::printf("hosting did not start\n");
        return 1;
    }
    wav.clear();
    const double before = peakMb();
    job.start();
    hub.invokeClient(
        QStringLiteral("RunRequest"),
        Json::array({Json{
            {"correlationId", "big"}, {"kind", "tts"}, {"backend", "espeak-ng"}, {"request", Json{{"text", "hello"}}}}
                         .dump()}));
    waitUntil([&] { return receivedBytes >= 0 || hub.invocations().size() > 100000; }, 120000);
    std::printf("whole job to the hub's ChatComplete: %.0f ms, answer %lld bytes; peak %.0f MB -> %.0f MB\n",
                receivedMs, qlonglong(receivedBytes), before, peakMb());
    runSync(host.stop());
    return 0;
}
