#pragma once
// The installer of Piper voices (the catalog's "piper-" entries): the Piper
// program from its release archive, then each voice's model file S and its
// "S.json" into <support>/piper/voices. Nothing speaks with them yet: the
// program is never started.
//
//   PiperTts& piper = ServiceRegistry::current().get<PiperTts>();
//   const bool ok = co_await piper.installVoice(address, [](int percent) { ... });
//
// The release address and its SHA-256 are settings ("piper" in the
// configuration file: {"releaseUrl": "https://…", "releaseSha256": "<hex>"});
// a release without a pin is never downloaded. A voice is fetched only from
// an address the user allowed (PinnedDownload), and every download lands
// whole and verified or not at all. Progress: the program's download 0..60,
// 70 once unpacked, the voice's download 70..98, then 100.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace casoru {

struct PiperSettings {
    QString releaseUrl;
    QString releaseSha256;

    static PiperSettings builtInDefaults();
    static PiperSettings fromConfigJson(const QByteArray& json, QStringList* problems = nullptr);
    static const PiperSettings& current();
    static void install(const PiperSettings& settings);
};

class PiperTts {
public:
    using Progress = std::function<void(int percent)>;
    static constexpr qint64 kInstalledAboveBytes = 1048576;

    // <support>/piper, created when missing.
    static QString baseDir();
    static QString executablePath();

    QCoro::Task<bool> installVoice(QString address, Progress onProgress);
    QCoro::Task<bool> isVoiceInstalled(QString address);
    QCoro::Task<QString> voiceOnnxPath(QString address);
    // Never fails.
    QCoro::Task<> deleteVoice(QString address);
    QCoro::Task<bool> isBinaryReady();

    // The last path segment of a voice address; "" when it may not be a file name.
    static QString voiceFileName(const QString& address);

private:
    QCoro::Task<bool> ensureBinary(Progress onProgress);
};

}  // namespace casoru
