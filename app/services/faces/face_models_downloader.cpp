/*
 * Makes sure two model files with the expected SHA-256 digests lie in the cache folder,
 * downloading those that do not match. ensure() lets one run go at a time and gives its outcome to
 * the callers that arrive meanwhile. The run, faceModelsRun, first asks present(), then handles
 * the recognition model from the zip pack and after it the detector, each through download, digest
 * check and rename. Hashing and unpacking happen on worker threads while the coroutine waits.
 * Failures in the run are logged and end as an empty result.
 */
#include "app/services/faces/face_models_downloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <archive.h>
#include <archive_entry.h>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_wait.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {
namespace {

// A pack of some 275 MB over a slow line still arrives within this.
constexpr std::chrono::minutes kFaceModelsDownloadTimeout{45};

// Copies of a waiter share the same slot and result through the pointers, so the copy in the
// flight's list and the one in the waiting coroutine see the same data.
struct FaceModelsWaiter {
    std::shared_ptr<FaceWaitSlot> slot = std::make_shared<FaceWaitSlot>();
    std::shared_ptr<std::optional<QString>> result = std::make_shared<std::optional<QString>>();
};

// There is no lock around this state, so calls to ensure() have to come from one thread.
struct FaceModelsFlight {
    bool running = false;
    std::vector<FaceModelsWaiter> waiters;
};

FaceModelsFlight& faceModelsFlight()
{
    static FaceModelsFlight flight;
    return flight;
}

void faceModelsLog(const QString& text)
{
    debugPrint(QStringLiteral("[FaceModelsDownloader] ") + text);
}

// Hashing a large model takes a while, so it runs on the thread pool and the caller's thread stays
// free. The path is captured by value because the worker uses it independently of this coroutine.
QCoro::Task<QString> faceModelsHashAside(QString path)
{
    // The lambda is built in a statement of its own (GCC 12 destroys one
    // written inside a co_await expression twice).
    const auto hash = [path] { return FaceModelsDownloader::sha256OfFile(path); };
    QFuture<QString> future = QtConcurrent::run(hash);
    const QString digest = co_await future;
    co_return digest;
}

QCoro::Task<bool> faceModelsMatches(QString path, QString pin)
{
    // An empty pin never matches, whatever the file holds; this is what keeps an unpinned file
    // from counting as present.
    if (pin.isEmpty() || !QFileInfo(path).isFile())
        co_return false;
    const QString actual = co_await faceModelsHashAside(path);
    // sha256OfFile answers an empty string when it cannot read the file, and that must not count
    // as a match. The comparison is exact, so the pin has to be lower-case hex.
    co_return !actual.isEmpty() && actual == pin;
}

// Streams a plain GET into target; false (logged) for an answer other than 200.
QCoro::Task<bool> faceModelsDownload(QString address, QString target)
{
    const QUrl url(address, QUrl::StrictMode);
    // Checked again here because settings set through FaceModelSettings::install() do not pass the
    // checks of the configuration reader.
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        throw std::runtime_error("the model address is not an https address");
    QFile sink(target);
    if (!sink.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + target + ": " + sink.errorString()).toStdString());
    PinnedHttpClient client;
    HttpRequest request;
    request.url = url;
    HttpSendOptions options;
    options.timeout = kFaceModelsDownloadTimeout;
    // The body goes straight to the file, so a pack of hundreds of megabytes need not be held in
    // memory.
    options.sink = &sink;
    HttpResponse response;
    try {
        response = co_await client.send(request, options);
    } catch (...) {
        // The client is closed on the failing path as well, before the exception travels on to
        // faceModelsRun.
        client.close();
        throw;
    }
    client.close();
    // Closing writes out what is still buffered; the caller hashes or unpacks the file by name
    // right afterwards and needs all of it on disk.
    sink.close();
    if (response.status != 200) {
        faceModelsLog(QStringLiteral("HTTP %1 from %2").arg(response.status).arg(redactedAddress(address)));
        co_return false;
    }
    co_return true;
}

// Every ".onnx" file of the archive, written flat into folder under the last
// segment of its name; answers the names written.
QStringList faceModelsExtractOnnx(const QString& archivePath, const QString& folder)
{
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    archive_read_support_filter_all(a);
    // Frees the reader on every way out, including the throws below. It is set up before the
    // archive is opened, since a failed open needs the release too.
    const std::unique_ptr<struct archive, int (*)(struct archive*)> guard(a, archive_read_free);
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(a, path.constData(), 1 << 16) != ARCHIVE_OK)
        throw std::runtime_error(std::string("the archive does not open: ") + archive_error_string(a));
    QStringList written;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings are tolerated, as the entry is still usable then; other results end the
        // extraction.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw std::runtime_error(std::string("the archive is broken: ") + archive_error_string(a));
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        // The UTF-8 form can be missing when the stored name does not convert, so the raw name
        // serves as a fallback. If both are null the name becomes empty and the entry is skipped.
        const char* rawName = archive_entry_pathname_utf8(entry);
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        QString name = QString::fromUtf8(rawName ? rawName : "");
        // Keeps the last segment only, so an entry cannot choose a directory outside the folder.
        // "buffalo_l\w600k_r50.onnx" becomes "buffalo_l/w600k_r50.onnx" and then "w600k_r50.onnx";
        // "../x.onnx" becomes "x.onnx".
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = name.section(QLatin1Char('/'), -1);
        if (name.isEmpty() || name == u"." || name == u".." || !name.toLower().endsWith(u".onnx"))
            continue;
        QFile out(QDir(folder).filePath(name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(("cannot write " + out.fileName()).toStdString());
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int d = archive_read_data_block(a, &block, &size, &offset);
            if (d == ARCHIVE_EOF)
                break;
            if (d != ARCHIVE_OK && d != ARCHIVE_WARN)
                throw std::runtime_error(std::string("the archive is broken: ") + archive_error_string(a));
            // A short write, as on a full disk, counts as a failure, so a cut-off model is not
            // reported as written.
            if (out.write(static_cast<const char*>(block), static_cast<qint64>(size)) != static_cast<qint64>(size))
                throw std::runtime_error(("cannot write " + out.fileName()).toStdString());
        }
        out.flush();
        out.close();
        written << name;
    }
    return written;
}

// Replaces target by source in one step (same file system).
void faceModelsRename(const QString& source, const QString& target)
{
    // std::rename replaces an existing target on POSIX systems, whereas QFile::rename refuses to.
    // It fails across file systems, which is why the temporary files are created inside the cache
    // folder.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        throw std::runtime_error(("cannot move " + source + " to " + target).toStdString());
}

QCoro::Task<std::optional<QString>> faceModelsRun()
{
    // A copy, because the shared settings may be replaced while this coroutine waits.
    const FaceModelSettings settings = FaceModelSettings::current();
    const QString folder = FaceModelsDownloader::cacheDir();
    const QDir dir(folder);
    const QString recognizer = dir.filePath(QString::fromLatin1(FaceModelsDownloader::kRecognizerFile));
    const QString detector = dir.filePath(QString::fromLatin1(FaceModelsDownloader::kDetectorFile));
    try {
        // Hashes the files rather than just looking for their names, so a damaged file leads to a
        // new download. When both match, neither the network nor the folder is touched.
        const bool alreadyPresent = co_await FaceModelsDownloader::present(folder);
        if (alreadyPresent)
            co_return folder;
        if (!AppPaths::ensurePrivateDir(folder))
            throw std::runtime_error(("cannot create " + folder).toStdString());

        // Each file is checked on its own, so a good recognition model is kept when only the
        // detector is missing.
        const bool recognizerMatches = co_await faceModelsMatches(recognizer, settings.recognizerSha256);
        if (!recognizerMatches) {
            if (settings.packUrl.isEmpty() || settings.recognizerSha256.isEmpty()) {
                faceModelsLog(QStringLiteral("no pinned address for %1; nothing downloaded")
                                  .arg(QString::fromLatin1(FaceModelsDownloader::kRecognizerFile)));
                co_return std::nullopt;
            }
            faceModelsLog(QStringLiteral("downloading buffalo_l (~275MB)…"));
            QTemporaryFile archive(dir.filePath(QStringLiteral(".pack-XXXXXX.zip")));
            if (!archive.open())
                throw std::runtime_error(("cannot write in " + folder).toStdString());
            // Opening served to create the file under a unique name. It is closed so that the
            // download can open that name itself, and it is deleted when this object goes out of
            // scope.
            archive.close();
            const bool packDownloaded = co_await faceModelsDownload(settings.packUrl, archive.fileName());
            if (!packDownloaded)
                co_return std::nullopt;
            // The directory and what is left in it are removed at the end of this block, also when
            // a step throws or returns early.
            QTemporaryDir staging(dir.filePath(QStringLiteral(".staging-XXXXXX")));
            if (!staging.isValid())
                throw std::runtime_error(("cannot write in " + folder).toStdString());
            const QString archivePath = archive.fileName();
            const QString stagingPath = staging.path();
            // The worker hands a failure back as text: exceptions stay on their thread.
            const auto extract = [archivePath, stagingPath]() -> std::pair<QStringList, QString> {
                try {
                    return {faceModelsExtractOnnx(archivePath, stagingPath), QString()};
                } catch (const std::exception& e) {
                    return {QStringList(), QString::fromUtf8(e.what())};
                }
            };
            const std::pair<QStringList, QString> extracted = co_await QtConcurrent::run(extract);
            if (!extracted.second.isEmpty())
                throw std::runtime_error(extracted.second.toStdString());
            const QStringList names = extracted.first;
            const QString staged =
                QDir(stagingPath).filePath(QString::fromLatin1(FaceModelsDownloader::kRecognizerFile));
            // Checked while still in the staging directory: up to here no model in the cache
            // folder has been replaced, so a wrong pack leaves the earlier files as they were.
            const bool stagedMatches = co_await faceModelsMatches(staged, settings.recognizerSha256);
            if (!stagedMatches)
                throw std::runtime_error("the pack's recognition model does not match its SHA-256 pin");
            for (const QString& name : names)
                faceModelsRename(QDir(stagingPath).filePath(name), dir.filePath(name));
        }

        // Checked after the pack's files have moved in, so a detector that came with the pack and
        // matches its pin saves the second download.
        const bool detectorMatches = co_await faceModelsMatches(detector, settings.detectorSha256);
        if (!detectorMatches) {
            if (settings.detectorUrl.isEmpty() || settings.detectorSha256.isEmpty()) {
                faceModelsLog(QStringLiteral("no pinned address for %1; nothing downloaded")
                                  .arg(QString::fromLatin1(FaceModelsDownloader::kDetectorFile)));
                co_return std::nullopt;
            }
            faceModelsLog(QStringLiteral("downloading yunet…"));
            QTemporaryFile file(dir.filePath(QStringLiteral(".detector-XXXXXX.onnx")));
            if (!file.open())
                throw std::runtime_error(("cannot write in " + folder).toStdString());
            file.close();
            const bool detectorDownloaded = co_await faceModelsDownload(settings.detectorUrl, file.fileName());
            if (!detectorDownloaded)
                co_return std::nullopt;
            // The downloaded file is hashed under its temporary name, and the rename follows only
            // on a match.
            const bool downloadMatches = co_await faceModelsMatches(file.fileName(), settings.detectorSha256);
            if (!downloadMatches)
                throw std::runtime_error("the face detection model does not match its SHA-256 pin");
            faceModelsRename(file.fileName(), detector);
            // After the rename the file belongs to the cache under its final name, so the
            // temporary object has nothing left to delete.
            file.setAutoRemove(false);
        }

        // Hashes both files again at their final place, so the folder is reported on the strength
        // of what is there now, not of the steps taken.
        const bool present = co_await FaceModelsDownloader::present(folder);
        if (present) {
            faceModelsLog(QStringLiteral("models ready at ") + folder);
            co_return folder;
        }
        faceModelsLog(QStringLiteral("download finished but required files missing"));
        co_return std::nullopt;
    } catch (...) {
        // Nothing may escape from here: ensure() clears its running flag and wakes the waiters
        // after this coroutine returns, and an exception would skip both.
        faceModelsLog(QStringLiteral("download failed: ") + describeException(std::current_exception()));
        co_return std::nullopt;
    }
}

}  // namespace

QString FaceModelsDownloader::cacheDir()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("face_models/buffalo_l"));
}

QString FaceModelsDownloader::sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file piece by piece instead of loading it whole, and answers false when the end
    // could not be reached, so a partial digest is not returned.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<bool> FaceModelsDownloader::present(QString folder)
{
    const FaceModelSettings settings = FaceModelSettings::current();
    const QDir dir(folder);
    const bool recognizerMatches =
        co_await faceModelsMatches(dir.filePath(QString::fromLatin1(kRecognizerFile)), settings.recognizerSha256);
    // A mismatch here settles the answer, which spares hashing the detector.
    if (!recognizerMatches)
        co_return false;
    co_return co_await faceModelsMatches(dir.filePath(QString::fromLatin1(kDetectorFile)), settings.detectorSha256);
}

QCoro::Task<std::optional<QString>> FaceModelsDownloader::ensure()
{
    FaceModelsFlight& flight = faceModelsFlight();
    // A run is under way: this caller queues a waiter and sleeps until the run settles its slot,
    // then takes the stored outcome, which may be empty if the run failed.
    if (flight.running) {
        const FaceModelsWaiter waiter;
        flight.waiters.push_back(waiter);
        co_await FaceWait(waiter.slot);
        std::optional<QString> shared = *waiter.result;
        co_return shared;
    }
    // Set before the first wait, so that a call arriving during the run finds it and joins instead
    // of starting another.
    flight.running = true;
    const std::optional<QString> result = co_await faceModelsRun();
    // The flag is cleared and the list taken out before anyone is woken, because a woken caller
    // may call ensure() again. That call then starts a fresh run and does not alter the list being
    // walked here.
    flight.running = false;
    const std::vector<FaceModelsWaiter> waiters = std::exchange(flight.waiters, {});
    for (const FaceModelsWaiter& w : waiters) {
        *w.result = result;
        // Settled after the result is stored, since the waiting coroutine reads it as soon as it
        // resumes.
        settleFaceWait(w.slot);
    }
    co_return result;
}

}  // namespace casoru
