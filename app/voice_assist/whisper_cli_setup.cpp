/*
 * Gets a speech-to-text program and its model in place, and turns the program's JSON output into
 * plain text. Settings come from built-in values overlaid by the configuration file and are held
 * per service root. A full setup takes the stored program path, or else downloads or searches for
 * the program, and then sees to the model; the two steps hand over only through paths in the
 * preferences. Concurrent callers share one Flight, which carries callbacks, waiting slots and the
 * answer. The download steps throw, and the full run turns those exceptions into an error text and
 * a false answer.
 */
#include "app/voice_assist/whisper_cli_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/archive_extract.h"
#include "app/platform/pinned_download.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/face_wait.h"

namespace casoru {
namespace {

// 1 MiB: a configuration file of exactly 1048576 bytes is still read, one byte more and it is left
// unread.
constexpr qint64 kWhisperSettingsMaxFileBytes = 1024 * 1024;

// Held by the ServiceRegistry; settings stays empty until the first current() or install().
struct WhisperSettingsState {
    std::optional<WhisperCliSettings> settings;
};

void whisperLog(const QString& line)
{
    debugPrint(line);
}

bool whisperIsHttps(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Reads one text field; an invalid value is described and leaves the field alone.
void whisperReadText(const nlohmann::ordered_json& object, const char* key, const QString& where, QString& field,
                     QStringList& problems, bool (*valid)(const QString&))
{
    // A missing key is no problem: the field keeps the value it came with.
    if (!object.contains(key))
        return;
    const auto& v = object[key];
    const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
    // Empty text is accepted without asking valid, so "" in the configuration clears a default;
    // for a source's url that means searching for an installed program. A number, null or other
    // non-string is reported instead.
    if (v.is_string() && (text.isEmpty() || !valid || valid(text)))
        field = text;
    else
        problems << QStringLiteral("%1.%2 is not valid").arg(where, QString::fromLatin1(key));
}

bool whisperIsPin(const QString& text)
{
    return PinnedDownload::isSha256(text);
}

// downloadBinary compares this name with the bare file names of the unpacked files, so a value
// with a folder in it could never match.
bool whisperIsFileName(const QString& text)
{
    return !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\')) && text != QLatin1String(".") &&
        text != QLatin1String("..");
}

QString whisperPrefix()
{
    return QStringLiteral("Whisper setup failed: ");
}

bool whisperIsFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool whisperIsExecutable(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// A link is removed as a link, never followed into the folder it points to. exists() is false for
// a dangling link, hence the extra isSymLink() test.
void whisperRemoveAll(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

// Only an HTTP failure is worded here, for example "Model download failed: HTTP 404 from …"; other
// kinds bring their own text. The address goes through redactedAddress because the text ends up in
// the log and in the error callbacks.
QString whisperDownloadText(const PinnedDownloadError& e, const QString& what, const QString& address)
{
    if (e.kind() == PinnedDownloadError::Kind::http)
        return QStringLiteral("%1 failed: HTTP %2 from %3").arg(what).arg(e.status()).arg(redactedAddress(address));
    return e.text();
}

// The file a setting names, while it is still there; a setting naming a
// file that went is forgotten.
std::optional<QString> storedFilePath(const QString& key)
{
    // Reading can write: if the file is missing at this moment, even just because its drive is not
    // mounted, the setting is gone for later reads too.
    PreferencesStore& prefs = PreferencesStore::instance();
    const std::optional<QString> stored = prefs.getString(key);
    if (!stored)
        return std::nullopt;
    if (whisperIsFile(*stored))
        return stored;
    prefs.remove(key);
    return std::nullopt;
}

}  // namespace

// --- settings ------------------------------------------------------------------------------

WhisperCliSettings WhisperCliSettings::builtInDefaults()
{
    // Platforms without an entry behave like those with an empty url: autoDownloadSupported() is
    // false for both, so the setup searches.
    WhisperCliSettings s;
    // Only a platform with a pinned release downloads the program; here an
    // installed whisper-cli is looked for unless the configuration names one.
    s.sources.insert(QStringLiteral("linux-x64"), {QString(), QStringLiteral("whisper-cli"), QString()});
    s.sources.insert(QStringLiteral("linux-arm64"), {QString(), QStringLiteral("whisper-cli"), QString()});
    s.modelUrl = QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin");
    s.smallModelUrl = QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin");
    return s;
}

// Starts from the defaults and replaces field by field, so one bad value does not cost the others.
// A document that is no object, or has no whisperCli, gives the defaults and reports no problem.
WhisperCliSettings WhisperCliSettings::fromConfigJson(const QByteArray& json, QStringList* problems)
{
    WhisperCliSettings s = builtInDefaults();
    QStringList found;
    const nlohmann::ordered_json doc = parseJsonBounded(json);
    if (doc.is_object() && doc.contains("whisperCli")) {
        const auto& v = doc["whisperCli"];
        if (!v.is_object()) {
            found << QStringLiteral("whisperCli is not an object");
        } else {
            whisperReadText(v, "modelUrl", QStringLiteral("whisperCli"), s.modelUrl, found, whisperIsHttps);
            whisperReadText(v, "modelSha256", QStringLiteral("whisperCli"), s.modelSha256, found, whisperIsPin);
            // Pins are held in lower case, whichever case the configuration uses.
            s.modelSha256 = s.modelSha256.toLower();
            whisperReadText(v, "smallModelUrl", QStringLiteral("whisperCli"), s.smallModelUrl, found, whisperIsHttps);
            whisperReadText(v, "smallModelSha256", QStringLiteral("whisperCli"), s.smallModelSha256, found,
                            whisperIsPin);
            s.smallModelSha256 = s.smallModelSha256.toLower();
            if (v.contains("sources") && v["sources"].is_object()) {
                for (const auto& [key, entry] : v["sources"].items()) {
                    const QString platform = QString::fromStdString(key);
                    // Makes messages such as "whisperCli.sources.linux-x64.url is not valid".
                    const QString where = QStringLiteral("whisperCli.sources.") + platform;
                    if (!entry.is_object()) {
                        found << where + QStringLiteral(" is not an object");
                        continue;
                    }
                    // An entry changes only the fields it has: one with just a url for linux-x64
                    // keeps "whisper-cli" as executable. A platform without a default starts from
                    // the same executable name and an empty url.
                    WhisperCliSource source = s.sources.value(platform, {QString(), QStringLiteral("whisper-cli"), {}});
                    whisperReadText(entry, "url", where, source.url, found, whisperIsHttps);
                    whisperReadText(entry, "executable", where, source.executable, found, whisperIsFileName);
                    whisperReadText(entry, "sha256", where, source.sha256, found, whisperIsPin);
                    source.sha256 = source.sha256.toLower();
                    // whisperReadText lets an empty name through, but downloadBinary needs one to
                    // look for in the archive.
                    if (source.executable.isEmpty())
                        source.executable = QStringLiteral("whisper-cli");
                    s.sources.insert(platform, source);
                }
            } else if (v.contains("sources")) {
                found << QStringLiteral("whisperCli.sources is not an object");
            }
        }
    }
    // Appended, so what the caller's list already holds stays.
    if (problems)
        *problems << found;
    return s;
}

// The file is read once per service root, so later edits to it are not seen there. A missing or
// oversized file leaves text empty. The reference points into shared state that install()
// overwrites; copy what is needed across a co_await.
const WhisperCliSettings& WhisperCliSettings::current()
{
    WhisperSettingsState& state = ServiceRegistry::current().state<WhisperSettingsState>();
    if (!state.settings) {
        QFile file(appConfigPath());
        QByteArray text;
        if (file.size() <= kWhisperSettingsMaxFileBytes && file.open(QIODevice::ReadOnly))
            text = file.readAll();
        state.settings = fromConfigJson(text);
    }
    return *state.settings;
}

// Replaces settings already read; when called before the first current(), the configuration file
// is not read at all.
void WhisperCliSettings::install(const WhisperCliSettings& settings)
{
    ServiceRegistry::current().state<WhisperSettingsState>().settings = settings;
}

// --- the setup -----------------------------------------------------------------------------

struct WhisperCliSetup::Flight {
    // One caller's callbacks; each may be empty and is then skipped.
    struct Listener {
        TextCallback onError;
        ProgressCallback onProgress;
        TextCallback onStatus;
    };
    std::vector<Listener> listeners;
    // One slot for each caller that joined. The caller that started the run has none, since it
    // awaits the work directly.
    std::vector<std::shared_ptr<FaceWaitSlot>> waiters;
    // Must be written before the waiters are settled, because they read it as soon as they resume.
    bool result = false;

    void status(const QString& text) const
    {
        for (const Listener& l : listeners)
            if (l.onStatus)
                l.onStatus(text);
    }
    void progress(double fraction) const
    {
        for (const Listener& l : listeners)
            if (l.onProgress)
                l.onProgress(fraction);
    }
    void error(const QString& text) const
    {
        for (const Listener& l : listeners)
            if (l.onError)
                l.onError(text);
    }
};

WhisperCliSetup::WhisperCliSetup()
{
    candidates_ << QDir::home().filePath(QStringLiteral(".local/bin/whisper-cli"))
                << QStringLiteral("/usr/local/bin/whisper-cli");
}

WhisperCliSetup::~WhisperCliSetup() = default;

// The result has to equal a key of the sources map. "linux" and "x86_64" give "linux-x64"; names
// not listed here pass unchanged, so "riscv64" gives "linux-riscv64".
QString WhisperCliSetup::platformKey()
{
    const QString kernel = QSysInfo::kernelType();
    QString os = kernel;
    if (kernel == QLatin1String("winnt"))
        os = QStringLiteral("windows");
    else if (kernel == QLatin1String("darwin"))
        os = QStringLiteral("macos");
    const QString cpu = QSysInfo::currentCpuArchitecture();
    QString arch = cpu;
    if (cpu == QLatin1String("x86_64"))
        arch = QStringLiteral("x64");
    else if (cpu == QLatin1String("arm64") || cpu == QLatin1String("aarch64"))
        arch = QStringLiteral("arm64");
    return os + QLatin1Char('-') + arch;
}

// Each call makes sure the folder exists, so clear() leaves an empty folder behind rather than
// none.
QString WhisperCliSetup::baseDir()
{
    const QString dir = QDir(AppPaths::supportDir()).filePath(QStringLiteral("whisper_cli"));
    AppPaths::ensurePrivateDir(dir);
    return dir;
}

QString WhisperCliSetup::notFoundText()
{
    return QStringLiteral(
        "whisper-cli was not found. Use \"Pick whisper-cli\u2026\" to point at an existing whisper-cli executable.");
}

QString WhisperCliSetup::notConfiguredText()
{
    return QStringLiteral(
        "Whisper CLI is not configured yet. Open Voice Settings \u25B8 Whisper (CLI) and run the setup.");
}

bool WhisperCliSetup::autoDownloadSupported() const
{
    // A copy, so the iterator below stays tied to a map that lives as long as it does.
    const auto sources = WhisperCliSettings::current().sources;
    const auto it = sources.find(platformKey());
    return it != sources.end() && !it->url.isEmpty();
}

QCoro::Task<bool> WhisperCliSetup::runFullSetup(TextCallback onError, ProgressCallback onProgress,
                                                TextCallback onStatus)
{
    Flight::Listener listener{std::move(onError), std::move(onProgress), std::move(onStatus)};
    if (flight_) {
        // Joins the run in progress: its callbacks hear the rest of it.
        const std::shared_ptr<Flight> joined = flight_;
        // Listener and slot are both added before the await, so the finishing run finds them. The
        // local pointer keeps the Flight readable after flight_ has been reset.
        joined->listeners.push_back(std::move(listener));
        auto slot = std::make_shared<FaceWaitSlot>();
        joined->waiters.push_back(slot);
        co_await FaceWait(slot);
        const bool shared = joined->result;
        co_return shared;
    }
    auto flight = std::make_shared<Flight>();
    flight->listeners.push_back(std::move(listener));
    // Set before the work starts, so a call arriving while it is suspended joins instead of
    // starting a second download to the same files.
    flight_ = flight;
    // Expires together with this object. After the await it must be tested before flight_, which
    // is a member and may no longer exist.
    const std::weak_ptr<bool> alive = alive_;
    const bool ok = co_await runFullSetupNow(flight);
    flight->result = ok;
    // The setup may have gone with its root meanwhile.
    if (alive.lock() && flight_ == flight)
        flight_.reset();
    // Runs after flight_ is reset, so a resumed caller that asks again starts a new run instead of
    // joining a finished one. The list is moved out first, so the loop does not depend on the
    // Flight while callers resume.
    for (const std::shared_ptr<FaceWaitSlot>& waiter : std::exchange(flight->waiters, {}))
        settleFaceWait(waiter);
    co_return ok;
}

QCoro::Task<bool> WhisperCliSetup::runFullSetupNow(std::shared_ptr<Flight> flight)
{
    // Holds the Flight itself, so callers that join halfway through a download hear its progress
    // too.
    const ProgressCallback progress = [flight](double f) { flight->progress(f); };
    // Set by a search without result, with its text as it stands, or by an exception, with the
    // prefix added. Either way it is reported in one place below.
    std::optional<QString> failure;
    try {
        // A stored program that still exists is kept. A run that failed at the model therefore
        // goes straight to the model when repeated.
        const std::optional<QString> stored = co_await getBinaryPath();
        if (!stored) {
            if (autoDownloadSupported()) {
                flight->status(QStringLiteral("Downloading whisper-cli\u2026"));
                flight->progress(0.0);
                co_await downloadBinary(progress);
            } else {
                flight->status(QStringLiteral("Locating whisper-cli\u2026"));
                // Search is used only where no download is configured; a failed download does not
                // fall back to it.
                const std::optional<QString> found = co_await tryDiscoverBinary();
                if (!found)
                    failure = notFoundText();
                else
                    co_await setBinaryPath(*found);
            }
        }
        if (!failure) {
            // Sent before downloadModel checks for a usable copy, so it is heard even when nothing
            // has to be fetched.
            flight->status(QStringLiteral("Downloading model (~140 MB)\u2026"));
            flight->progress(0.0);
            co_await downloadModel(progress);
        }
    } catch (const WhisperSetupError& e) {
        // WhisperSetupError is a std::exception as well, so its handler has to come first.
        failure = whisperPrefix() + e.text();
    } catch (const std::exception& e) {
        failure = whisperPrefix() + QString::fromUtf8(e.what());
    }
    if (failure) {
        whisperLog(QStringLiteral("WhisperCliSetup.runFullSetup: ") + *failure);
        flight->error(*failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<QString> WhisperCliSetup::downloadBinary(ProgressCallback onProgress)
{
    const QString key = platformKey();
    const auto sources = WhisperCliSettings::current().sources;
    const auto it = sources.find(key);
    if (it == sources.end() || it->url.isEmpty())
        throw WhisperSetupError(QStringLiteral("No auto-download URL configured for platform \"%1\". Please install "
                                               "whisper-cli manually and set its path in Voice Settings.")
                                    .arg(key));
    // Copied out so that the name and address stay the same across the awaits below, even if other
    // settings are installed meanwhile.
    const WhisperCliSource source = *it;
    const QDir dir(baseDir());
    const QString archive = dir.filePath(QString::fromLatin1(kArchiveName));
    QFile::remove(archive);

    PinnedDownloadRequest request;
    request.url = QUrl(source.url);
    request.target = archive;
    request.kind = PinnedDownloadKind::program;
    request.sha256 = source.sha256;
    // Without a known total there is no fraction to give, and the callback stays silent. With one,
    // 35 of 140 bytes gives 0.25.
    request.onProgress = [onProgress](qint64 received, qint64 total) {
        if (onProgress && total > 0)
            onProgress(double(received) / double(total));
    };
    std::optional<QString> failure;
    try {
        co_await PinnedDownload::fetch(request);
    } catch (const PinnedDownloadError& e) {
        // A wrong checksum gets its own wording; the other kinds go through whisperDownloadText.
        if (e.kind() == PinnedDownloadError::Kind::digest)
            failure = QStringLiteral("the downloaded archive's checksum does not match its SHA-256 pin.");
        else
            failure = whisperDownloadText(e, QStringLiteral("Download"), source.url);
    }
    if (failure) {
        QFile::remove(archive);
        throw WhisperSetupError(*failure);
    }

    const QString extracted = dir.filePath(QString::fromLatin1(kExtractedName));
    // The previous extraction goes before the new one is unpacked. If unpacking then fails, a
    // stored path into it names no file, and the next getBinaryPath() forgets it.
    whisperRemoveAll(extracted);
    if (!AppPaths::ensurePrivateDir(extracted)) {
        QFile::remove(archive);
        throw WhisperSetupError(QStringLiteral("cannot create ") + extracted);
    }
    FlatExtract unpacked;
    try {
        unpacked = co_await extractZipFlatAside(archive, extracted);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The archive goes whether or not unpacking worked, which is why the failure is kept and
    // thrown only afterwards.
    QFile::remove(archive);
    if (failure)
        throw WhisperSetupError(*failure);
    // Skipped entries are only logged; if the program was among them, the search below finds
    // nothing and throws.
    if (!unpacked.skipped.isEmpty())
        whisperLog(QStringLiteral("WhisperCliSetup.downloadBinary: skipped ") + unpacked.skipped.join(u", "));
    std::optional<QString> executable;
    // Case is ignored, so "Whisper-CLI" matches "whisper-cli". With several matches the last one
    // written wins.
    for (const QString& path : unpacked.written)
        if (QFileInfo(path).fileName().compare(source.executable, Qt::CaseInsensitive) == 0)
            executable = path;
    if (!executable)
        throw WhisperSetupError(QStringLiteral("whisper-cli executable (%1) not found inside the downloaded archive.")
                                    .arg(source.executable));
    // The archive may not carry the executable bit.
    QFile(*executable).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Stored last, so a download that fails on the way never records a path.
    co_await setBinaryPath(*executable);
    const QString answer = *executable;
    co_return answer;
}

// PATH comes first, then the candidates in list order; the first executable file wins. Finding
// nothing is an empty answer, not an exception, and storing the path is left to the caller.
QCoro::Task<std::optional<QString>> WhisperCliSetup::tryDiscoverBinary()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("whisper-cli"));
    if (!onPath.isEmpty() && whisperIsExecutable(onPath))
        co_return QFileInfo(onPath).absoluteFilePath();
    const QStringList candidates = candidates_;
    for (const QString& candidate : candidates)
        if (whisperIsExecutable(candidate))
            co_return candidate;
    co_return std::nullopt;
}

QCoro::Task<QString> WhisperCliSetup::downloadModel(ProgressCallback onProgress)
{
    const QString model = QDir(baseDir()).filePath(QString::fromLatin1(kModelName));
    const QFileInfo existing(model);
    // Size alone decides about a copy already there. The file name is fixed, so a changed modelUrl
    // takes effect only once the old copy is gone, for instance after clear().
    if (!(existing.isFile() && existing.size() > kModelKeepAboveBytes)) {
        const WhisperCliSettings& settings = WhisperCliSettings::current();
        PinnedDownloadRequest request;
        request.url = QUrl(settings.modelUrl);
        request.target = model;
        request.kind = PinnedDownloadKind::data;
        request.sha256 = settings.modelSha256;
        request.onProgress = [onProgress](qint64 received, qint64 total) {
            if (onProgress && total > 0)
                onProgress(double(received) / double(total));
        };
        // Taken before the await: install() could change the settings during the fetch, and the
        // message should name the address that was used.
        const QString address = settings.modelUrl;
        std::optional<QString> failure;
        try {
            co_await PinnedDownload::fetch(request);
        } catch (const PinnedDownloadError& e) {
            failure = whisperDownloadText(e, QStringLiteral("Model download"), address);
        }
        if (failure)
            throw WhisperSetupError(*failure);
    }
    // Also done for a kept copy, which restores a setting that was lost while the file stayed.
    co_await setModelPath(model);
    co_return model;
}

QCoro::Task<std::optional<QString>> WhisperCliSetup::getBinaryPath()
{
    co_return storedFilePath(QString::fromLatin1(kBinPathKey));
}

QCoro::Task<std::optional<QString>> WhisperCliSetup::getModelPath()
{
    co_return storedFilePath(QString::fromLatin1(kModelPathKey));
}

// The path is stored unchecked; getBinaryPath() tests it on each read.
QCoro::Task<> WhisperCliSetup::setBinaryPath(QString path)
{
    PreferencesStore::instance().setString(QString::fromLatin1(kBinPathKey), path);
    co_return;
}

QCoro::Task<> WhisperCliSetup::setModelPath(QString path)
{
    PreferencesStore::instance().setString(QString::fromLatin1(kModelPathKey), path);
    co_return;
}

// Goes through the getters, so a path whose file is gone shows up as missing and is dropped from
// the preferences.
QCoro::Task<WhisperCliStatus> WhisperCliSetup::readStatus()
{
    WhisperCliStatus status;
    status.binaryPath = co_await getBinaryPath();
    status.modelPath = co_await getModelPath();
    co_return status;
}

// Only the setup folder's contents are deleted. A program picked or found elsewhere stays on disk,
// and just its setting is forgotten.
QCoro::Task<> WhisperCliSetup::clear()
{
    const QDir dir(baseDir());
    // Hidden and System are needed to list dot files and dangling links too.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Links are tested first, because isDir() is also true for a link to a folder, and
        // removeRecursively() would then work on the target.
        if (entry.isSymLink() || entry.isFile())
            QFile::remove(entry.absoluteFilePath());
        else if (entry.isDir())
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
    try {
        PreferencesStore::instance().removeKeys({QString::fromLatin1(kBinPathKey), QString::fromLatin1(kModelPathKey)});
    } catch (const std::exception& e) {
        whisperLog(QStringLiteral("WhisperCliSetup.clear: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

QString WhisperCliSetup::parseWhisperJson(const QString& content)
{
    const nlohmann::ordered_json doc = parseJsonBounded(content.toUtf8());
    // Output that is not a JSON object is taken as the transcript itself.
    if (doc.is_discarded() || !doc.is_object())
        return content.trimmed();
    const auto it = doc.find("transcription");
    // No transcription means nothing was heard: the answer is empty, not the raw JSON.
    if (it == doc.end() || it->is_null())
        return {};
    if (!it->is_array())
        return content.trimmed();
    QString joined;
    // Texts are joined without a separator, so spacing must come from the segments: " Hello" and "
    // world." give "Hello world." after the final trim. Segments without a text string are passed
    // over.
    for (const auto& segment : *it) {
        if (!segment.is_object())
            continue;
        const auto text = segment.find("text");
        if (text != segment.end() && text->is_string() && !text->get<std::string>().empty())
            joined += QString::fromStdString(text->get<std::string>());
    }
    return joined.trimmed();
}

}  // namespace casoru
