/*
 * Downloads and unpacks the program, then fetches voice files, and answers from the disk what is
 * installed. installVoice drives the work: ensureBinary comes first and returns early when the
 * executable is there, then the model and its configuration go through piperDownload into the
 * voices folder. Exceptions from those downloads are caught, printed and turned into false. The
 * class keeps no state of its own, so voiceFileName is what ties an address to its file when
 * installing, looking up and deleting. The settings live in the service registry, read on first
 * use.
 */
#include "app/voice_assist/piper_tts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <optional>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/archive_extract.h"
#include "app/platform/pinned_download.h"

namespace casoru {
namespace {

// A larger configuration file is not read at all, and the built-in defaults apply.
constexpr qint64 kPiperSettingsMaxFileBytes = 1024 * 1024;

// Empty until current or install first fills it; current reads the configuration file only while
// it is empty.
struct PiperSettingsState {
    std::optional<PiperSettings> settings;
};

int piperRound(double value)
{
    return int(std::lround(value));
}

QString piperDir(const char* name)
{
    const QString dir = QDir(PiperTts::baseDir()).filePath(QString::fromLatin1(name));
    AppPaths::ensurePrivateDir(dir);
    return dir;
}

// Downloads into target, reporting each whole percent through map.
QCoro::Task<> piperDownload(QString address, QString target, PinnedDownloadKind kind, QString pin,
                            std::function<void(int)> onPercent)
{
    PinnedDownloadRequest request;
    request.url = QUrl(address);
    request.target = target;
    request.kind = kind;
    request.sha256 = pin;
    // Shared because the callback has to remember the last percent between calls although its own
    // captures are const. Starting at -1 lets 0 percent be reported too.
    auto last = std::make_shared<int>(-1);
    request.onProgress = [onPercent, last](qint64 received, qint64 total) {
        // Without a known total there is no percent to give, and a total of 0 would divide by zero
        // below.
        if (!onPercent || total <= 0)
            return;
        // Integer division rounds down: 999 of 1000 bytes gives 99, so 100 is reported only when
        // everything has arrived.
        const int percent = int(received * 100 / total);
        if (percent != *last) {
            *last = percent;
            onPercent(percent);
        }
    };
    co_await PinnedDownload::fetch(request);
}

}  // namespace

PiperSettings PiperSettings::builtInDefaults()
{
    // Release "2023.11.14-2" for this system; without a pin it is not downloaded.
    return {QStringLiteral("https://github.com/rhasspy/piper/releases/download/2023.11.14-2/piper_linux_x86_64.tar.gz"),
            QString()};
}

PiperSettings PiperSettings::fromConfigJson(const QByteArray& json, QStringList* problems)
{
    // Each field starts from its default and is replaced only by a valid value, so one bad entry
    // does not discard the other.
    PiperSettings s = builtInDefaults();
    const nlohmann::ordered_json doc = parseJsonBounded(json);
    if (!doc.is_object() || !doc.contains("piper"))
        return s;
    const auto& v = doc["piper"];
    if (!v.is_object()) {
        if (problems)
            *problems << QStringLiteral("piper is not an object");
        return s;
    }
    if (v.contains("releaseUrl")) {
        const QString url =
            v["releaseUrl"].is_string() ? QString::fromStdString(v["releaseUrl"].get<std::string>()) : QString();
        // Strict parsing rejects a malformed address instead of repairing it. A value that is not
        // a string has become empty text by now and fails the host check.
        const QUrl parsed(url, QUrl::StrictMode);
        if (parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty())
            s.releaseUrl = url;
        else if (problems)
            *problems << QStringLiteral("piper.releaseUrl is not valid");
    }
    if (v.contains("releaseSha256")) {
        const QString pin =
            v["releaseSha256"].is_string() ? QString::fromStdString(v["releaseSha256"].get<std::string>()) : QString();
        if (PinnedDownload::isSha256(pin))
            s.releaseSha256 = pin.toLower();
        else if (problems)
            *problems << QStringLiteral("piper.releaseSha256 is not valid");
    }
    return s;
}

const PiperSettings& PiperSettings::current()
{
    PiperSettingsState& state = ServiceRegistry::current().state<PiperSettingsState>();
    if (!state.settings) {
        // A missing file has size 0 and fails to open, so the text stays empty and the defaults
        // are used.
        QFile file(appConfigPath());
        QByteArray text;
        if (file.size() <= kPiperSettingsMaxFileBytes && file.open(QIODevice::ReadOnly))
            text = file.readAll();
        state.settings = fromConfigJson(text);
    }
    return *state.settings;
}

void PiperSettings::install(const PiperSettings& settings)
{
    ServiceRegistry::current().state<PiperSettingsState>().settings = settings;
}

QString PiperTts::baseDir()
{
    const QString dir = QDir(AppPaths::supportDir()).filePath(QStringLiteral("piper"));
    AppPaths::ensurePrivateDir(dir);
    return dir;
}

QString PiperTts::executablePath()
{
    return QDir(baseDir()).filePath(QStringLiteral("bin/piper/piper"));
}

QString PiperTts::voiceFileName(const QString& address)
{
    // Takes what follows the last slash of the path: "/voices/en.onnx" gives "en.onnx", and a path
    // ending in a slash gives nothing.
    const QString path = QUrl(address).path();
    const QString last = path.section(QLatin1Char('/'), -1);
    if (last.isEmpty() || last == u"." || last == u".." || last.contains(QLatin1Char('\\')))
        return {};
    return last;
}

QCoro::Task<bool> PiperTts::isBinaryReady()
{
    co_return QFileInfo(executablePath()).isFile();
}

QCoro::Task<bool> PiperTts::ensureBinary(Progress onProgress)
{
    const bool ready = co_await isBinaryReady();
    if (ready)
        co_return true;
    // A copy, because install may replace the shared settings while the download below is
    // suspended.
    const PiperSettings settings = PiperSettings::current();
    const QString bin = piperDir("bin");
    const QString archive =
        QDir(bin).filePath(settings.releaseUrl.endsWith(QLatin1String(".zip")) ? QStringLiteral("piper.zip")
                                                                               : QStringLiteral("piper.tgz"));
    // Holds the error text past the handler, so that the archive is removed after success and
    // failure alike.
    std::optional<QString> failure;
    try {
        // Scales the download to 0..60: 50 percent becomes 30. Repeats are filtered before
        // scaling, so 1 and 2 percent both report 1.
        const std::function<void(int)> mapped = [onProgress](int p) {
            if (onProgress)
                onProgress(piperRound(p * 0.6));
        };
        co_await piperDownload(settings.releaseUrl, archive, PinnedDownloadKind::program, settings.releaseSha256,
                               mapped);
        const FlatExtract unpacked = co_await extractArchiveIntoAside(archive, bin);
        Q_UNUSED(unpacked);
        if (onProgress)
            onProgress(70);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    QFile::remove(archive);
    if (failure) {
        debugPrint(QStringLiteral("[PiperTts] binary setup failed: ") + *failure);
        co_return false;
    }
    // Unpacking without an error is not enough: the answer is yes only if a file now stands at
    // executablePath.
    const bool now = co_await isBinaryReady();
    co_return now;
}

QCoro::Task<bool> PiperTts::installVoice(QString address, Progress onProgress)
{
    // Reports nothing when the program is already there, so progress then begins at 70.
    const bool binary = co_await ensureBinary(onProgress);
    if (!binary)
        co_return false;
    const QString name = voiceFileName(address);
    if (name.isEmpty())
        co_return false;
    std::optional<QString> failure;
    try {
        const QString voices = piperDir("voices");
        // Maps the model's 0..100 onto 70..98: 50 percent becomes 70 + 14 = 84.
        const std::function<void(int)> mapped = [onProgress](int p) {
            if (onProgress)
                onProgress(70 + piperRound(p * 0.28));
        };
        co_await piperDownload(address, QDir(voices).filePath(name), PinnedDownloadKind::data, QString(), mapped);
        // The configuration comes from beside the voice the user allowed.
        const QString config = address + QStringLiteral(".json");
        // The companion address is allowed only when the voice's own address already is; otherwise
        // asking for a voice would be enough to allow a new address.
        if (PinnedDownload::isAllowed(QUrl(address)))
            PinnedDownload::allowAddress(QUrl(config));
        // Passes no progress callback, so the figure rests at 98 until both files are there.
        co_await piperDownload(config, QDir(voices).filePath(name + QStringLiteral(".json")), PinnedDownloadKind::data,
                               QString(), {});
        if (onProgress)
            onProgress(100);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        debugPrint(QStringLiteral("[PiperTts] installVoice failed: ") + *failure);
        co_return false;
    }
    const bool installed = co_await isVoiceInstalled(address);
    co_return installed;
}

QCoro::Task<QString> PiperTts::voiceOnnxPath(QString address)
{
    // Only builds the path; it does not look whether the file exists.
    co_return QDir(QDir(baseDir()).filePath(QStringLiteral("voices"))).filePath(voiceFileName(address));
}

QCoro::Task<bool> PiperTts::isVoiceInstalled(QString address)
{
    const QString name = voiceFileName(address);
    if (name.isEmpty())
        co_return false;
    // The size must exceed the limit: a file of exactly 1048576 bytes does not count as installed.
    const QFileInfo file(QDir(QDir(baseDir()).filePath(QStringLiteral("voices"))).filePath(name));
    co_return file.isFile() && file.size() > kInstalledAboveBytes;
}

QCoro::Task<> PiperTts::deleteVoice(QString address)
{
    const QString name = voiceFileName(address);
    if (name.isEmpty())
        co_return;
    const QDir voices(QDir(baseDir()).filePath(QStringLiteral("voices")));
    // Each file is tried on its own: one that is missing is passed over silently, and one that
    // cannot be removed does not keep the other.
    for (const QString& file : {name, name + QStringLiteral(".json")}) {
        const QString path = voices.filePath(file);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            debugPrint(QStringLiteral("[PiperTts] deleteVoice failed: cannot remove ") + path);
    }
}

}  // namespace casoru
