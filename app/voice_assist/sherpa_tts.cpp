/*
 * Installs voices, loads them into the neural runtime and turns text into WAV files that it plays.
 * speak calls synthesizeToFile, which gets a runtime handle from loadVoice, generates the samples
 * and has a worker thread write them. loaded_, loading_ and deletions_ are keyed by voice id and
 * let overlapping calls share one load and notice a deletion that happened meanwhile. alive_ tells
 * a resumed coroutine whether the object still exists. Public methods check an id with isVoiceId
 * before a path is built from it; loadVoice relies on its caller for that.
 */
#include "app/voice_assist/sherpa_tts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/archive_extract.h"
#include "app/platform/audio_player.h"
#include "app/platform/pinned_download.h"
#include "app/platform/private_audio_files.h"
#include "app/shared/utils/completion.h"
#include "app/voice_assist/neural_tts_runtime.h"

namespace casoru {
namespace {

constexpr qint64 kSherpaSettingsMaxFileBytes = 1024 * 1024;

struct SherpaTtsSettingsState {
    std::optional<SherpaTtsSettings> settings;
};

// The id must have passed isVoiceId: it becomes a path segment as it stands, and ".." would lead
// out of the base folder.
QString sherpaVoiceDir(const QString& id)
{
    return QDir(SherpaTts::baseDir()).filePath(id);
}

// Either path is empty when no such file was found; a voice is usable only with both.
struct SherpaVoiceFiles {
    QString model;
    QString tokens;
};

// The first ".onnx" file (any case) and the first "tokens.txt" below the
// voice folder, in the listing order of the file system. Links are passed
// over: unpacking never makes one, so one there was not put by us.
SherpaVoiceFiles sherpaFindFiles(const QString& dir)
{
    SherpaVoiceFiles found;
    // The iterator's filter covers what lies below the folder, not the folder itself, so a link in
    // its place is turned away here.
    if (!QFileInfo(dir).isDir() || QFileInfo(dir).isSymLink())
        return found;
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext() && (found.model.isEmpty() || found.tokens.isEmpty())) {
        const QString path = it.next();
        if (found.model.isEmpty() && path.toLower().endsWith(QLatin1String(".onnx")))
            found.model = path;
        if (found.tokens.isEmpty() && it.fileName() == QLatin1String("tokens.txt"))
            found.tokens = path;
    }
    return found;
}

// Needs both files, and a model larger than the limit, so a stub or cut-off model does not pass as
// a voice.
bool sherpaInstalledAt(const QString& dir)
{
    const SherpaVoiceFiles files = sherpaFindFiles(dir);
    return !files.model.isEmpty() && !files.tokens.isEmpty() &&
        QFileInfo(files.model).size() > SherpaTts::kInstalledAboveBytes;
}

int sherpaRound(double value)
{
    return int(std::lround(value));
}

// The archive, downloaded to its place with the percent scaled to 0..80.
QCoro::Task<> sherpaDownload(QString address, QString target, SherpaTts::Progress onProgress)
{
    PinnedDownloadRequest request;
    request.url = QUrl(address);
    request.target = target;
    request.kind = PinnedDownloadKind::data;
    // The pin is looked up under the address exactly as passed in.
    request.sha256 = SherpaTtsSettings::current().pinFor(address);
    auto last = std::make_shared<int>(-1);
    request.onProgress = [onProgress, last](qint64 received, qint64 total) {
        if (!onProgress || total < 1)
            return;
        // Clamped because received may exceed the announced total, which would otherwise push the
        // figure past 80.
        const int percent = std::clamp(sherpaRound(double(received) * 100.0 / double(total)), 0, 100);
        const int scaled = sherpaRound(percent * 0.8);
        // Compares after scaling, because neighbouring percents can meet: 2 and 3 percent become
        // 1.6 and 2.4, both round to 2, and 2 is reported once.
        if (scaled != *last) {
            *last = scaled;
            onProgress(scaled);
        }
    };
    try {
        const QString digest = co_await PinnedDownload::fetch(request);
        Q_UNUSED(digest);
    } catch (const PinnedDownloadError& e) {
        // Replaces only an HTTP status error, to name the status and the address in the printed
        // message; other download errors pass through unchanged.
        if (e.kind() == PinnedDownloadError::Kind::http)
            throw std::runtime_error(QStringLiteral("HTTP %1 for %2").arg(e.status()).arg(address).toStdString());
        throw;
    }
}

// Writes the utterance's WAV file and trims the cache to its newest files.
QString sherpaWriteUtterance(const std::vector<float>& samples, int rate, const QString& path)
{
    const QByteArray wav = SherpaTts::floatPcmToWav(samples, rate);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier file of this name intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.commit())
        throw std::runtime_error(("cannot write " + path).toStdString());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDir folder = QFileInfo(path).absoluteDir();
    QFileInfoList kept = folder.entryInfoList({QStringLiteral("sherpatts_*.wav")}, QDir::Files | QDir::NoSymLinks);
    // Newest first, with equal times ordered by name so that the choice of files to drop is
    // definite.
    std::sort(kept.begin(), kept.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta > tb : a.fileName() < b.fileName();
    });
    // Files beyond the kept count go. The one just written is spared even if it sorts late, for
    // instance beside files with later time stamps, because the caller is about to use it.
    for (qsizetype i = SherpaTts::kKeptUtterances; i < kept.size(); ++i)
        if (kept[i].absoluteFilePath() != QFileInfo(path).absoluteFilePath())
            QFile::remove(kept[i].absoluteFilePath());
    return path;
}

QCoro::Task<QString> sherpaWriteUtteranceAside(std::vector<float> samples, int rate, QString path)
{
    // Owns its samples and path, so the worker does not depend on the caller's variables. An
    // exception is carried back as text in the second member and thrown again after the wait.
    const auto work = [samples = std::move(samples), rate, path]() -> std::pair<QString, QString> {
        try {
            return {sherpaWriteUtterance(samples, rate, path), QString()};
        } catch (const std::exception& e) {
            return {QString(), QString::fromUtf8(e.what())};
        }
    };
    QFuture<std::pair<QString, QString>> future = QtConcurrent::run(work);
    const std::pair<QString, QString> done = co_await future;
    if (!done.second.isEmpty())
        throw std::runtime_error(done.second.toStdString());
    co_return done.first;
}

}  // namespace

SherpaTtsSettings SherpaTtsSettings::fromConfigJson(const QByteArray& json, QStringList* problems)
{
    SherpaTtsSettings s;
    const nlohmann::ordered_json doc = parseJsonBounded(json);
    if (!doc.is_object() || !doc.contains("sherpaTts"))
        return s;
    const auto& v = doc["sherpaTts"];
    // A section or pin list of the wrong type is dropped as a whole, while inside a proper list
    // each entry is judged by itself and the good ones stay.
    if (!v.is_object() || (v.contains("pins") && !v["pins"].is_object())) {
        if (problems)
            *problems << QStringLiteral("sherpaTts is not an object of pins");
        return s;
    }
    if (!v.contains("pins"))
        return s;
    for (const auto& [address, pin] : v["pins"].items()) {
        const QString url = QString::fromStdString(address);
        const QUrl parsed(url, QUrl::StrictMode);
        const QString digest = pin.is_string() ? QString::fromStdString(pin.get<std::string>()) : QString();
        // The address is kept as written, since it serves as the lookup key; the digest is brought
        // to lower case.
        if (parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty() &&
            PinnedDownload::isSha256(digest))
            s.pins.insert(url, digest.toLower());
        else if (problems)
            *problems << QStringLiteral("sherpaTts.pins holds an entry that is not an https address and a SHA-256");
    }
    return s;
}

const SherpaTtsSettings& SherpaTtsSettings::current()
{
    SherpaTtsSettingsState& state = ServiceRegistry::current().state<SherpaTtsSettingsState>();
    // Reads the configuration on the first call only. A missing or too large file leaves the text
    // empty, and the result is kept as well, so a later change to the file is not noticed.
    if (!state.settings) {
        QFile file(appConfigPath());
        QByteArray text;
        if (file.size() <= kSherpaSettingsMaxFileBytes && file.open(QIODevice::ReadOnly))
            text = file.readAll();
        state.settings = fromConfigJson(text);
    }
    return *state.settings;
}

void SherpaTtsSettings::install(const SherpaTtsSettings& settings)
{
    ServiceRegistry::current().state<SherpaTtsSettingsState>().settings = settings;
}

SherpaTts::SherpaTts() : SherpaTts(ServiceRegistry::current().get<NeuralTtsRuntime>()) {}

SherpaTts::SherpaTts(NeuralTtsRuntime& runtime) : runtime_(runtime) {}

// Lowers the flag before finishing the wait, so that whatever resumes from here on already sees
// the object as gone. Finishing it also spares a pending speak its full time limit.
SherpaTts::~SherpaTts()
{
    *alive_ = false;
    if (playWait_)
        playWait_->finish();
}

QString SherpaTts::baseDir()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("sherpa_tts"));
}

// Accepts only what can be a single folder name: separators, the two dot names and a NUL character
// are refused.
bool SherpaTts::isVoiceId(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
        !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

QByteArray SherpaTts::floatPcmToWav(const std::vector<float>& samples, int sampleRate)
{
    // Two bytes per sample: 100 samples make 200 data bytes, a file of 244 bytes and a RIFF size
    // of 236, which leaves out the first 8 bytes.
    const quint32 dataSize = quint32(samples.size() * 2);
    QByteArray out(44 + qsizetype(dataSize), Qt::Uninitialized);
    char* p = out.data();
    const auto put32 = [&p](quint32 v) {
        qToLittleEndian<quint32>(v, p);
        p += 4;
    };
    const auto put16 = [&p](quint16 v) {
        qToLittleEndian<quint16>(v, p);
        p += 2;
    };
    std::memcpy(p, "RIFF", 4);
    p += 4;
    put32(36 + dataSize);
    std::memcpy(p, "WAVEfmt ", 8);
    p += 8;
    // The format block: 16 bytes long, PCM, one channel, the sample rate, bytes per second, 2
    // bytes per frame and 16 bits per sample. The order and widths are fixed by the WAV format.
    put32(16);
    put16(1);
    put16(1);
    put32(quint32(sampleRate));
    put32(quint32(sampleRate) * 2);
    put16(2);
    put16(16);
    std::memcpy(p, "data", 4);
    p += 4;
    put32(dataSize);
    for (const float sample : samples) {
        // NaN is handled first because clamp would let it through and lround has no defined result
        // for it. Then 1.0 becomes 32767, -1.0 becomes -32767 and anything beyond is cut to these.
        const double clamped = std::isnan(sample) ? 0.0 : std::clamp(double(sample), -1.0, 1.0);
        put16(quint16(qint16(std::lround(clamped * 32767.0))));
    }
    return out;
}

QString SherpaTts::utterancePath(const QString& text)
{
    // The name is derived from the text: 32 hex digits, half of the SHA-256. Speaking the same
    // text again therefore replaces its file instead of adding one.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    return QDir(PrivateAudioFiles::folder()).filePath(QStringLiteral("sherpatts_") + hash + QStringLiteral(".wav"));
}

// Made on first use, so installing or writing files needs no audio player.
AudioPlayer& SherpaTts::player()
{
    if (!player_)
        player_ = ServiceRegistry::current().get<AudioPlayerMaker>().make();
    return *player_;
}

QCoro::Task<bool> SherpaTts::install(QString id, QString address, Progress onProgress)
{
    if (!isVoiceId(id))
        co_return false;
    const QString dir = sherpaVoiceDir(id);
    const QString archive = QDir(dir).filePath(QStringLiteral("voice.tar.bz2"));
    std::optional<QString> failure;
    try {
        if (!AppPaths::ensurePrivateDir(baseDir()) || !AppPaths::ensurePrivateDir(dir))
            throw std::runtime_error(("cannot create " + dir).toStdString());
        co_await sherpaDownload(address, archive, onProgress);
        if (onProgress)
            onProgress(84);
        // Progress stands at 84 while this runs, between the download's 80 and the final 100.
        const FlatExtract unpacked = co_await extractArchiveIntoAside(archive, dir, true);
        Q_UNUSED(unpacked);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        debugPrint(QStringLiteral("[SherpaTts] install ") + id + QStringLiteral(" failed: ") + *failure);
        co_return false;
    }
    QFile::remove(archive);
    if (onProgress)
        onProgress(100);
    // The return value rests on the files found, not on the steps having succeeded: an archive
    // without a model or tokens gives false even after 100 was reported.
    const bool installed = co_await isInstalled(id);
    co_return installed;
}

QCoro::Task<bool> SherpaTts::isInstalled(QString id)
{
    if (!isVoiceId(id))
        co_return false;
    co_return sherpaInstalledAt(sherpaVoiceDir(id));
}

QCoro::Task<QStringList> SherpaTts::listInstalledIds()
{
    const QDir base(baseDir());
    if (!base.exists())
        co_return QStringList{};
    QStringList ids;
    // Folders that hold no complete voice, such as one left by a failed install, are not listed.
    for (const QString& name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden))
        if (isVoiceId(name) && sherpaInstalledAt(base.filePath(name)))
            ids << name;
    std::sort(ids.begin(), ids.end());
    co_return ids;
}

QCoro::Task<> SherpaTts::deleteVoice(QString id)
{
    if (!isVoiceId(id))
        co_return;
    // Counted before anything else, so that a load in progress finds the number changed when it
    // finishes and gives its instance back.
    ++deletions_[id];
    const auto loaded = loaded_.find(id);
    std::optional<qint64> handle;
    if (loaded != loaded_.end()) {
        handle = loaded->second;
        // Forgotten before the wait at the end, so that no other call picks up a handle that is
        // being freed.
        loaded_.erase(loaded);
    }
    const QString dir = sherpaVoiceDir(id);
    const QFileInfo info(dir);
    // For a link only the link is removed; what it points to stays untouched.
    if (info.isSymLink()) {
        if (!QFile::remove(dir))
            debugPrint(QStringLiteral("[SherpaTts] delete ") + id + QStringLiteral(" failed: cannot remove ") + dir);
    } else if (info.exists() && !QDir(dir).removeRecursively()) {
        debugPrint(QStringLiteral("[SherpaTts] delete ") + id + QStringLiteral(" failed: cannot remove ") + dir);
    }
    // Comes last because it suspends: by then the folder and the table entry are already dealt
    // with.
    if (handle)
        co_await runtime_.free(*handle);
}

QCoro::Task<std::optional<qint64>> SherpaTts::loadVoice(QString id)
{
    // A copy of the shared flag that stays readable after the object is gone; the members may be
    // touched after a wait only while it is true.
    std::shared_ptr<bool> alive = alive_;
    for (;;) {
        const auto known = loaded_.find(id);
        if (known != loaded_.end()) {
            const qint64 handle = known->second;
            co_return handle;
        }
        const auto running = loading_.find(id);
        if (running == loading_.end())
            break;
        // Holds its own reference, because the load that is waited for erases its table entry when
        // it ends.
        const std::shared_ptr<Completion> other = running->second;
        co_await waitFor(other);
        // A load that failed leaves nothing loaded: this caller tries on its own.
        if (!*alive)
            throw std::runtime_error("the voices are closing");
    }
    const QString dir = sherpaVoiceDir(id);
    const SherpaVoiceFiles files = sherpaFindFiles(dir);
    if (files.model.isEmpty() || files.tokens.isEmpty())
        co_return std::nullopt;
    // Optional: a voice without this folder, or with a link in its place, is loaded with an empty
    // data path.
    const QString data = QDir(dir).filePath(QStringLiteral("espeak-ng-data"));
    const QFileInfo dataInfo(data);
    const NeuralTtsConfig config = NeuralTtsConfig::forVoice(
        files.model, files.tokens, dataInfo.isDir() && !dataInfo.isSymLink() ? data : QString());
    const quint64 deletions = deletions_[id];
    auto done = std::make_shared<Completion>();
    // Nothing suspends between the loop's last look and this entry, so two callers cannot both
    // start a load of the same voice.
    loading_[id] = done;
    std::exception_ptr failure;
    qint64 handle = 0;
    try {
        handle = co_await runtime_.create(config);
    } catch (...) {
        // Kept rather than thrown at once: the table entry has to go and the waiting callers have
        // to be woken first, or they would wait on a load that is over.
        failure = std::current_exception();
    }
    // The tables went with the object, so only the local completion is used here; its waiters then
    // see the flag and throw as well.
    if (!*alive) {
        done->finish();
        throw std::runtime_error("the voices are closing");
    }
    // Erased before the waiters are woken, so that they do not find this finished load and wait on
    // it again.
    loading_.erase(id);
    done->finish();
    if (failure)
        std::rethrow_exception(failure);
    // Deleted while it loaded: the instance goes with the voice.
    if (deletions_[id] != deletions) {
        co_await runtime_.free(handle);
        co_return std::nullopt;
    }
    loaded_[id] = handle;
    co_return handle;
}

QCoro::Task<std::optional<QString>> SherpaTts::synthesizeToFile(QString id, QString text)
{
    if (text.trimmed().isEmpty() || !isVoiceId(id))
        co_return std::nullopt;
    const bool installed = co_await isInstalled(id);
    if (!installed)
        co_return std::nullopt;
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    std::optional<QString> path;
    std::optional<qint64> generatedWith;
    try {
        const std::optional<qint64> handle = co_await loadVoice(id);
        if (handle) {
            // Set only while generate runs. A later failure, such as a file that cannot be
            // written, finds it empty and leaves the loaded voice in place.
            generatedWith = handle;
            NeuralTtsAudio audio = co_await runtime_.generate(*handle, text.trimmed(), 0, 1.0);
            generatedWith.reset();
            if (PrivateAudioFiles::folder().isEmpty())
                throw std::runtime_error("the private audio folder cannot be made");
            const QString written =
                co_await sherpaWriteUtteranceAside(std::move(audio.samples), audio.sampleRate, utterancePath(text));
            path = written;
        }
    } catch (...) {
        // Stored because a handler cannot contain co_await, and the clean-up below needs one.
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[SherpaTts] synthesize ") + id + QStringLiteral(" failed: ") +
                   describeException(failure));
        // A runtime that failed to generate may have lost the voice with its
        // process: the next utterance loads it afresh.
        if (*alive && generatedWith) {
            const auto loaded = loaded_.find(id);
            // The handle is compared as well: another call may have loaded the voice again
            // meanwhile, and that newer instance must stay.
            if (loaded != loaded_.end() && loaded->second == *generatedWith) {
                loaded_.erase(loaded);
                co_await runtime_.free(*generatedWith);
            }
        }
        co_return std::nullopt;
    }
    co_return path;
}

QCoro::Task<bool> SherpaTts::speak(QString id, QString text)
{
    const std::optional<QString> path = co_await synthesizeToFile(id, text);
    if (!path)
        co_return false;
    AudioPlayer& p = player();
    // Ends the earlier playback and finishes its wait, so an earlier speak that is still waiting
    // returns now rather than at its time limit.
    p.stop();
    if (playWait_)
        playWait_->finish();
    auto wait = std::make_shared<Completion>();
    playWait_ = wait;
    // Shared with the signal handlers. The preset error is the one reported when stop or a newer
    // speak finishes the wait before either signal came.
    struct Outcome {
        bool started = false;
        QString error = QStringLiteral("playback was stopped before it started");
    };
    auto outcome = std::make_shared<Outcome>();
    // Both signals are connected before playFile, so one sent during that call is not missed.
    const QMetaObject::Connection onStart = QObject::connect(&p, &AudioPlayer::started, wait.get(), [outcome, wait] {
        outcome->started = true;
        wait->finish();
    });
    const QMetaObject::Connection onFail =
        QObject::connect(&p, &AudioPlayer::failed, wait.get(), [outcome, wait](const QString& why) {
            outcome->error = why;
            wait->finish();
        });
    p.playFile(*path);
    const bool settled = co_await waitFor(wait, kPlayStartMs);
    // Each handler holds the same wait that its connection is bound to, so they keep it alive
    // while the player lives; disconnecting releases it. From here on only local values are used,
    // not members.
    QObject::disconnect(onStart);
    QObject::disconnect(onFail);
    // Time ran out with neither signal, so this text replaces the preset one.
    if (!settled)
        outcome->error = QStringLiteral("playback did not start");
    if (!outcome->started) {
        debugPrint(QStringLiteral("[SherpaTts] play failed: ") + outcome->error);
        co_return false;
    }
    co_return true;
}

// Does not create a player just to stop it. Finishing the wait makes a speak that has not yet
// started playing return false at once.
QCoro::Task<> SherpaTts::stop()
{
    if (player_)
        player_->stop();
    if (playWait_)
        playWait_->finish();
    co_return;
}

}  // namespace casoru
