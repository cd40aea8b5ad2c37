#include "app/features/cameras/domain/local_ai_model_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/platform/platform_info.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/face_wait.h"
#include "app/services/faces/picture_item.h"
#include "app/services/faces/pictures_service.h"
#include "app/services/faces/python_executor.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {
namespace {

// A model of a gigabyte or two over a slow line still arrives within this.
constexpr std::chrono::minutes kDetectorDownloadTimeout{90};
constexpr std::chrono::seconds kDetectorHeadTimeout{20};

[[noreturn]] void detectorRunFail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QString detectorTrimmed(const std::optional<QString>& value)
{
    return value.value_or(QString()).trimmed();
}

QCoro::Task<QString> detectorHashAside(QString path)
{
    // Built in a statement of its own (GCC 12 destroys a lambda written
    // inside a co_await expression twice).
    const auto hash = [path]() -> QString {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (!digest.addData(&file))
            return {};
        return QString::fromLatin1(digest.result().toHex());
    };
    QFuture<QString> future = QtConcurrent::run(hash);
    const QString digest = co_await future;
    co_return digest;
}

bool detectorIsSuccess(int status)
{
    return status >= 200 && status < 300;
}

// Passes a download on to its file and digests it on the way, so a file
// can be checked before it takes its place.
class DetectorDigestingSink final : public QIODevice {
public:
    explicit DetectorDigestingSink(QIODevice& target) : target_(target) { open(QIODevice::WriteOnly); }
    QString digest() const { return QString::fromLatin1(hash_.result().toHex()); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        hash_.addData(QByteArrayView(data, length));
        return target_.write(data, length);
    }

private:
    QIODevice& target_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};

}  // namespace

LocalAiModelRunner::LocalAiModelRunner(AiModelDto model, QStringList cameraSources, QStringList labelKeys,
                                       TextCallback onStatus, TextCallback onOutput, ConfirmCallback confirm)
    : model_(std::move(model)),
      cameraSources_(std::move(cameraSources)),
      labelKeys_(std::move(labelKeys)),
      onStatus_(std::move(onStatus)),
      onOutput_(std::move(onOutput)),
      confirm_(std::move(confirm))
{}

LocalAiModelRunner::~LocalAiModelRunner()
{
    if (QProcess* process = current_) {
        current_ = nullptr;
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
    if (std::shared_ptr<FaceWaitSlot> slot = std::exchange(exitSlot_, nullptr))
        settleFaceWait(slot);
}

int LocalAiModelRunner::endOpenWork()
{
    if (!current_ && !exitSlot_)
        return 0;
    cancelled_ = true;
    if (QProcess* process = current_)
        process->kill();
    if (std::shared_ptr<FaceWaitSlot> slot = std::exchange(exitSlot_, nullptr))
        settleFaceWait(slot);
    return 1;
}

qint64 LocalAiModelRunner::currentProcessId() const
{
    return current_ ? current_->processId() : 0;
}

void LocalAiModelRunner::status(const QString& text)
{
    if (onStatus_)
        onStatus_(text);
}

void LocalAiModelRunner::cancel()
{
    cancelled_ = true;
    if (QProcess* process = current_)
        endProcess(process);
}

void LocalAiModelRunner::endProcess(QProcess* process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    // A script that ignores the request is killed after the grace time.
    auto* grace = new ClockTimer(process);
    grace->setSingleShot(true);
    connect(grace, &ClockTimer::timeout, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    grace->start(kCancelGraceMs);
}

// ---- names and folders ----

QString LocalAiModelRunner::safeName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
            u == '_' || u == '-';
        out.append(keep ? c : QLatin1Char('_'));
    }
    return out.isEmpty() ? QStringLiteral("model") : out;
}

QString LocalAiModelRunner::modelRoot()
{
    // The platform's home (not a name guessed from USER, which points
    // elsewhere on this system); the documents folder only when the home
    // cannot hold the folder.
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QDir::rootPath()) {
        const QString root = QDir(home).filePath(QStringLiteral("casoru"));
        if (QDir().mkpath(root))
            return root;
    }
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("casoru"));
}

QString LocalAiModelRunner::modelFolderName(const AiModelDto& model)
{
    const QString version = model.version.value_or(QString());
    return safeName(model.modelName + QLatin1Char('_') + (model.version ? version : QStringLiteral("latest")) +
                    QLatin1Char('_') + model.id);
}

QString LocalAiModelRunner::bareFileName(const QString& name)
{
    QString bare = name;
    const qsizetype cut = std::max(bare.lastIndexOf(QLatin1Char('/')), bare.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        bare = bare.mid(cut + 1);
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return {};
    return bare;
}

QString LocalAiModelRunner::fileNameFromUrl(const QString& url, const QString& fallback)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return fallback;
    const QString segment = parsed.path().section(QLatin1Char('/'), -1);
    if (segment.isEmpty())
        return fallback;
    QString name = segment;
    // Some stores name a file by the Base64 of "<folder>/<name>" or "<id>|<name>".
    const auto decoded = QByteArray::fromBase64Encoding(segment.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(*decoded);
        if (!utf8.hasError() && (text.contains(QLatin1Char('|')) || text.contains(QLatin1Char('/')))) {
            const QString last = text.section(QLatin1Char('/'), -1);
            if (!last.isEmpty())
                name = last;
        }
    }
    const QString bare = bareFileName(name);
    return bare.isEmpty() ? fallback : bare;
}

// ---- arguments ----

QStringList LocalAiModelRunner::splitSampleArgs(const QString& sample)
{
    QStringList tokens;
    qsizetype i = 0;
    const qsizetype n = sample.size();
    while (i < n) {
        while (i < n && sample.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        const QChar c = sample.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const QChar quote = c;
            ++i;
            QString token;
            while (i < n && sample.at(i) != quote) {
                if (sample.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    token.append(sample.at(i));
                    token.append(sample.at(i + 1));
                    i += 2;
                    continue;
                }
                token.append(sample.at(i));
                ++i;
            }
            if (i < n)
                ++i;  // the closing quote
            tokens.append(token);
            continue;
        }
        QString token;
        while (i < n && !sample.at(i).isSpace()) {
            token.append(sample.at(i));
            ++i;
        }
        tokens.append(token);
    }
    return tokens;
}

std::optional<QString> LocalAiModelRunner::placeholderValue(const QString& name, const QString& modelPath,
                                                            const QString& picturesPath, const QStringList& sources)
{
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("model")))
        return modelPath;
    if (lower.contains(QLatin1String("picture")))
        return picturesPath;
    if (lower.startsWith(QLatin1String("camera"))) {
        if (sources.isEmpty())
            return std::nullopt;
        bool ok = false;
        const int n = lower.mid(6).toInt(&ok, 10);
        if (ok && n >= 1 && n <= sources.size())
            return sources.at(n - 1);
        return sources.first();
    }
    return std::nullopt;
}

QString LocalAiModelRunner::replacePlaceholders(const QString& token, const QString& modelPath,
                                                const QString& picturesPath, const QStringList& sources)
{
    static const QRegularExpression pattern(QStringLiteral("\\{+([A-Za-z0-9_-]+)\\}+"));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(token);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += token.mid(last, m.capturedStart() - last);
        const std::optional<QString> value = placeholderValue(m.captured(1), modelPath, picturesPath, sources);
        out += value ? *value : m.captured(0);
        last = m.capturedEnd();
    }
    out += token.mid(last);
    return out;
}

RunnerArgumentProfile LocalAiModelRunner::argumentProfileOf(const QString& scriptText)
{
    static const QRegularExpression call(QStringLiteral("add_argument\\([^)]*?\\)"));
    static const QRegularExpression option(QStringLiteral("[\"'](--[A-Za-z0-9_-]+)[\"']"));
    QStringList options;
    QRegularExpressionMatchIterator calls = call.globalMatch(scriptText);
    while (calls.hasNext()) {
        const QString span = calls.next().captured(0);
        QRegularExpressionMatchIterator opts = option.globalMatch(span);
        while (opts.hasNext()) {
            const QString o = opts.next().captured(1);
            if (!options.contains(o))
                options.append(o);
        }
    }
    RunnerArgumentProfile profile;
    for (const QString& o : options) {
        if (!profile.modelFlag && o.contains(QLatin1String("model")))
            profile.modelFlag = o;
        if (!profile.picturesFlag && o.contains(QLatin1String("pictures")))
            profile.picturesFlag = o;
        if (!profile.cameraFlag && o.contains(QLatin1String("camera")))
            profile.cameraFlag = o;
    }
    return profile;
}

RunnerArgumentProfile LocalAiModelRunner::profileFor(const QString& scriptPath)
{
    const auto cached = profiles_.constFind(scriptPath);
    if (cached != profiles_.constEnd())
        return *cached;
    RunnerArgumentProfile profile;
    QFile file(scriptPath);
    if (file.open(QIODevice::ReadOnly))
        profile = argumentProfileOf(QString::fromUtf8(file.readAll()));
    profiles_.insert(scriptPath, profile);
    return profile;
}

bool LocalAiModelRunner::sourceCarriesSecret(const QString& source)
{
    const QUrl url(source.trimmed());
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return false;
    return !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment();
}

LocalAiModelRunner::CameraArguments LocalAiModelRunner::cameraArguments(const QStringList& sources)
{
    CameraArguments out;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (int i = 0; i < sources.size(); ++i) {
        const QString& source = sources.at(i);
        all.push_back(source.toStdString());
        if (sourceCarriesSecret(source)) {
            const QString variable = QStringLiteral("CASORU_CAMERA_SOURCE_%1").arg(i + 1);
            out.environment.insert(variable, source);
            out.argv.append(QStringLiteral("env:") + variable);
        } else {
            out.argv.append(source);
        }
    }
    out.environment.insert(QStringLiteral("CASORU_CAMERA_SOURCES"), QString::fromStdString(all.dump()));
    return out;
}

QStringList LocalAiModelRunner::buildRunnerArgs(const RunnerExecution& run, const QString& modelPath,
                                                const QString& picturesPath)
{
    const QStringList sources = cameraArguments(cameraSources_).argv;
    QStringList args;
    const QString sample = detectorTrimmed(run.sampleArgs);
    if (!sample.isEmpty()) {
        for (const QString& token : splitSampleArgs(sample))
            args.append(replacePlaceholders(token, modelPath, picturesPath, sources));
    }
    const RunnerArgumentProfile profile = profileFor(run.scriptFile);
    if (profile.modelFlag)
        args << *profile.modelFlag << modelPath;
    if (profile.picturesFlag)
        args << *profile.picturesFlag << picturesPath;
    const QString cameraFlag = profile.cameraFlag.value_or(QStringLiteral("--camera"));
    if (!args.contains(cameraFlag)) {
        for (const QString& source : sources)
            args << cameraFlag << source;
    }
    return args;
}

QString LocalAiModelRunner::trustKey(const QString& userId, const QString& sha256)
{
    return QStringLiteral("detector_file_trust:") + (userId.isEmpty() ? QStringLiteral("anon") : userId) +
        QLatin1Char(':') + sha256;
}

// ---- downloads ----

QCoro::Task<bool> LocalAiModelRunner::isLocalFileMatching(QString target, QUrl url,
                                                          std::optional<qint64> expectedLength,
                                                          std::optional<QString> sha256)
{
    const QFileInfo info(target);
    if (!info.isFile())
        co_return false;
    if (sha256) {
        if (expectedLength && *expectedLength != info.size())
            co_return false;
        const QString digest = co_await detectorHashAside(target);
        co_return !digest.isEmpty() && digest == *sha256;
    }
    if (expectedLength)
        co_return *expectedLength == info.size();
    if (!url.isValid() || url.isEmpty())
        co_return false;
    try {
        PinnedHttpClient client;
        HttpRequest request;
        request.method = "HEAD";
        request.url = url;
        HttpSendOptions options;
        options.timeout = kDetectorHeadTimeout;
        const HttpResponse response = co_await client.send(request, options);
        client.close();
        if (!detectorIsSuccess(response.status))
            co_return false;
        bool ok = false;
        const qint64 length = response.header("content-length").trimmed().toLongLong(&ok);
        co_return ok&& length == QFileInfo(target).size();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> LocalAiModelRunner::downloadWithProgress(QString label, QString url, QString target,
                                                           std::optional<qint64> expectedLength,
                                                           std::optional<QString> sha256, QString what)
{
    QPointer<LocalAiModelRunner> self(this);
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    // Code and weights run with the user's rights: never over plain http.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        status(QStringLiteral("Download failed (%1)").arg(label));
        co_return false;
    }
    const bool alreadyHere = co_await isLocalFileMatching(target, address, expectedLength, sha256);
    if (alreadyHere)
        co_return true;
    if (!self)
        co_return false;
    // The target is replaced only by a complete answer; a transfer cut short
    // leaves its temporary file, which is removed.
    auto sink = std::make_unique<QSaveFile>(target);
    if (!sink->open(QIODevice::WriteOnly)) {
        status(QStringLiteral("Download exception for %1: %2").arg(label, sink->errorString()));
        co_return false;
    }
    QString failure;
    int statusCode = 0;
    DetectorDigestingSink digesting(*sink);
    {
        PinnedHttpClient client;
        HttpRequest request;
        request.url = address;
        HttpSendOptions options;
        options.timeout = kDetectorDownloadTimeout;
        options.sink = &digesting;
        try {
            const HttpResponse response = co_await client.send(request, options);
            statusCode = response.status;
        } catch (...) {
            failure = describeException(std::current_exception());
        }
        client.close();
    }
    if (!self) {
        sink->cancelWriting();
        co_return false;
    }
    // Bytes that are not the catalog's never reach the folder a run reads.
    if (failure.isEmpty() && detectorIsSuccess(statusCode) && sha256 && digesting.digest() != *sha256) {
        sink->cancelWriting();
        status(QStringLiteral("Download failed (%1): it does not match its checksum").arg(label));
        integrityFailures_ << what + QStringLiteral(" failed its integrity check");
        co_return false;
    }
    if (failure.isEmpty() && detectorIsSuccess(statusCode) && !sink->commit())
        failure = sink->errorString();
    if (!failure.isEmpty()) {
        sink->cancelWriting();
        status(QStringLiteral("Download exception for %1: %2").arg(label, failure));
        co_return false;
    }
    if (!detectorIsSuccess(statusCode)) {
        sink->cancelWriting();
        status(QStringLiteral("Download failed (%1)").arg(label));
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> LocalAiModelRunner::downloadModel(QString folder)
{
    const QString base = detectorTrimmed(model_.modelBaseUrl);
    const QString uploaded = detectorTrimmed(model_.modelUrl);
    if (base.isEmpty() && uploaded.isEmpty()) {
        status(QStringLiteral("Model URL not configured"));
        co_return std::nullopt;
    }
    std::optional<QString> remembered;
    const QStringList urls{base, uploaded};
    const QStringList labels{QStringLiteral("Base model"), QStringLiteral("Uploaded model")};
    const QStringList fallbacks{QStringLiteral("base_model.bin"), QStringLiteral("model.bin")};
    for (int i = 0; i < urls.size(); ++i) {
        const QString url = urls.at(i);
        if (url.isEmpty())
            continue;
        const QString target = QDir(folder).filePath(fileNameFromUrl(url, fallbacks.at(i)));
        const bool ok = co_await downloadWithProgress(labels.at(i), url, target, model_.fileSizeBytes, model_.sha256,
                                                      QStringLiteral("Model \"%1\"").arg(model_.modelName));
        const QFileInfo info(target);
        if (ok && info.isFile() && info.size() > 0)
            co_return target;
        if (ok && info.isFile())
            remembered = target;
    }
    co_return remembered;
}

QCoro::Task<QList<RunnerExecution>> LocalAiModelRunner::downloadPlatformRunners(QString folder)
{
    QPointer<LocalAiModelRunner> self(this);
    const QString platform = platformName();
    QList<RunnerExecution> runs;
    const QList<ModelRunnerOperatingSystemDto> lists = model_.detectorRunners;
    for (const ModelRunnerOperatingSystemDto& os : lists) {
        if (!os.os.toLower().contains(platform))
            continue;
        for (const ModelRunnerItemDto& item : os.runners) {
            const QString url = detectorTrimmed(item.runnerFileUrl);
            if (url.isEmpty())
                continue;
            const QString label = QStringLiteral("Runner: ") + item.runnerName;
            // Every file of a runner is code or what code reads: none comes
            // without the catalog's digest to check it by.
            if (!item.sha256) {
                status(QStringLiteral("Download refused (%1): the catalog gives no checksum").arg(label));
                continue;
            }
            QString name = bareFileName(detectorTrimmed(item.fileName));
            if (name.isEmpty())
                name = fileNameFromUrl(url, safeName(item.runnerName));
            const QString target = QDir(folder).filePath(name);
            const QString what = QStringLiteral("Runner \"%1\"").arg(item.runnerName);
            const bool ok = co_await downloadWithProgress(label, url, target, item.fileSizeBytes, item.sha256, what);
            if (!self)
                co_return QList<RunnerExecution>{};
            if (!ok)
                continue;
            runnerFiles_.append({what, target, *item.sha256});
            if (!target.endsWith(QLatin1String(".py")))
                continue;
            runs.append({item.runnerName, target, item.order, item.runnerParametersSample, item.sha256});
        }
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const RunnerExecution& a, const RunnerExecution& b) { return a.order < b.order; });
    co_return runs;
}

QCoro::Task<> LocalAiModelRunner::fetchPicture(QUrl address, QString file)
{
    // Any failure leaves the file as it was.
    if (address.scheme() != QLatin1String("https"))
        co_return;
    const bool same = co_await isLocalFileMatching(file, address, std::nullopt, std::nullopt);
    if (same)
        co_return;
    QSaveFile sink(file);
    if (!sink.open(QIODevice::WriteOnly))
        co_return;
    int statusCode = 0;
    bool failed = false;
    PinnedHttpClient client;
    HttpRequest request;
    request.url = address;
    HttpSendOptions options;
    options.timeout = kDetectorDownloadTimeout;
    options.sink = &sink;
    try {
        const HttpResponse response = co_await client.send(request, options);
        statusCode = response.status;
    } catch (...) {
        failed = true;
    }
    client.close();
    if (!failed && detectorIsSuccess(statusCode))
        sink.commit();
    else
        sink.cancelWriting();
}

QCoro::Task<> LocalAiModelRunner::downloadPictures(QString folder, QString userId)
{
    QPointer<LocalAiModelRunner> self(this);
    if (labelKeys_.isEmpty() || userId.isEmpty())
        co_return;
    const QStringList keys = labelKeys_;
    for (const QString& key : keys) {
        QStringList parts = key.split(QStringLiteral("::"));
        QString type;
        QString label;
        if (parts.size() < 2) {
            type = QStringLiteral("unknown");
            label = key;
        } else {
            type = parts.takeFirst();
            label = parts.join(QStringLiteral("::"));
        }
        if (label.isEmpty() || type.isEmpty())
            continue;
        const QString labelFolder = QDir(folder).filePath(safeName(type + QLatin1Char('_') + label));
        if (!QDir().mkpath(labelFolder))
            detectorRunFail(QStringLiteral("Could not create ") + labelFolder);
        QList<PictureItem> pictures;
        try {
            pictures = co_await PicturesService::getByLabelAndType(userId, label, type);
        } catch (...) {
            pictures.clear();
        }
        if (!self)
            co_return;
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (int i = 0; i < pictures.size(); ++i) {
            const PictureItem& p = pictures.at(i);
            const QString baseName =
                safeName(p.id.isEmpty() ? label + QLatin1Char('_') + QString::number(i + 1) : p.id);
            QString extension;
            if (!p.imageUrl.isEmpty()) {
                const QString fromUrl = fileNameFromUrl(p.imageUrl, QString());
                extension = fromUrl.contains(QLatin1Char('.')) ? safeName(fromUrl.section(QLatin1Char('.'), -1))
                                                               : QStringLiteral("jpg");
            } else {
                extension = p.imageBase64.isEmpty() ? QStringLiteral("jpg") : QStringLiteral("png");
            }
            const QString file = QDir(labelFolder).filePath(baseName + QLatin1Char('.') + extension);
            if (!p.imageUrl.isEmpty()) {
                co_await fetchPicture(QUrl(p.imageUrl), file);
            } else {
                QString data = p.imageBase64;
                const qsizetype comma = data.indexOf(QLatin1Char(','));
                if (data.startsWith(QLatin1String("data:")) && comma >= 0)
                    data = data.mid(comma + 1);
                const auto bytes =
                    QByteArray::fromBase64Encoding(data.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (bytes) {
                    QSaveFile sink(file);
                    if (sink.open(QIODevice::WriteOnly) && sink.write(bytes.decoded) == bytes.decoded.size())
                        sink.commit();
                    else
                        sink.cancelWriting();
                }
            }
            if (!self)
                co_return;
            nlohmann::ordered_json points = nlohmann::ordered_json::array();
            for (const Point& pt : p.points)
                points.push_back({{"x", pt.x}, {"y", pt.y}});
            nlohmann::ordered_json item = nlohmann::ordered_json::object();
            item["id"] = p.id.toStdString();
            item["label"] = p.label.toStdString();
            item["type"] = p.type.toStdString();
            item["file"] = file.toStdString();
            item["shape"] = p.shape.toStdString();
            item["colorHex"] = p.colorHex.toStdString();
            item["opacity"] = p.opacity;
            item["imageWidth"] = p.imageWidth ? nlohmann::ordered_json(*p.imageWidth) : nlohmann::ordered_json();
            item["imageHeight"] = p.imageHeight ? nlohmann::ordered_json(*p.imageHeight) : nlohmann::ordered_json();
            item["points"] = points;
            items.push_back(item);
        }
        if (pictures.isEmpty())
            continue;
        const nlohmann::ordered_json metadata{
            {"label", label.toStdString()}, {"type", type.toStdString()}, {"items", items}};
        QSaveFile meta(QDir(labelFolder).filePath(QStringLiteral("metadata.json")));
        if (!meta.open(QIODevice::WriteOnly))
            detectorRunFail(QStringLiteral("Could not write ") + meta.fileName());
        meta.write(QByteArray::fromStdString(metadata.dump()));
        if (!meta.commit())
            detectorRunFail(QStringLiteral("Could not write ") + meta.fileName());
    }
}

// ---- running ----

QCoro::Task<> LocalAiModelRunner::checkFileMayRun(QString path, std::optional<QString> sha256, QString what,
                                                  QString userId)
{
    QPointer<LocalAiModelRunner> self(this);
    const QString digest = co_await detectorHashAside(path);
    if (!self)
        detectorRunFail(QStringLiteral("Detector run ended"));
    if (sha256) {
        if (digest.isEmpty() || digest != *sha256)
            detectorRunFail(what + QStringLiteral(" failed its integrity check"));
        co_return;
    }
    if (digest.isEmpty())
        detectorRunFail(QStringLiteral("Could not read ") + path);
    PreferencesStore& prefs = PreferencesStore::instance();
    const QString key = trustKey(userId, digest);
    if (prefs.getBool(key).value_or(false))
        co_return;
    const QString file = QFileInfo(path).fileName();
    bool yes = false;
    if (confirm_) {
        const ConfirmCallback ask = confirm_;
        yes = co_await ask(QStringLiteral("Use %1? It comes with no checksum from the catalog.").arg(file));
    }
    if (!self)
        detectorRunFail(QStringLiteral("Detector run ended"));
    if (cancelled_)
        co_return;
    if (!yes)
        detectorRunFail(QStringLiteral("%1 was not used: it comes with no checksum from the catalog").arg(file));
    PreferencesStore::instance().setBool(key, true);
}

QCoro::Task<> LocalAiModelRunner::checkRunnerFiles()
{
    QPointer<LocalAiModelRunner> self(this);
    const QList<RunnerFile> files = runnerFiles_;
    for (const RunnerFile& file : files) {
        const QString digest = co_await detectorHashAside(file.path);
        if (!self)
            detectorRunFail(QStringLiteral("Detector run ended"));
        if (digest.isEmpty() || digest != file.sha256)
            detectorRunFail(file.what + QStringLiteral(" failed its integrity check"));
    }
}

QCoro::Task<> LocalAiModelRunner::runDetectorRunners()
{
    QPointer<LocalAiModelRunner> self(this);
    status(QStringLiteral("Preparing folders"));
    cancelled_ = false;
    integrityFailures_.clear();
    runnerFiles_.clear();
    const QString folder = QDir(modelRoot()).filePath(modelFolderName(model_));
    const QString modelFolder = QDir(folder).filePath(QStringLiteral("model"));
    const QString runnersFolder = QDir(folder).filePath(QStringLiteral("runners"));
    const QString picturesFolder = QDir(folder).filePath(QStringLiteral("pictures"));
    for (const QString& dir : {modelFolder, runnersFolder, picturesFolder}) {
        if (!QDir().mkpath(dir))
            detectorRunFail(QStringLiteral("Could not create ") + dir);
    }
    const std::optional<QString> modelFile = co_await downloadModel(modelFolder);
    if (!self)
        co_return;
    const QList<RunnerExecution> runs = co_await downloadPlatformRunners(runnersFolder);
    if (!self)
        co_return;
    const SessionRecord session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (!self)
        co_return;
    co_await downloadPictures(picturesFolder, userId);
    if (!self)
        co_return;
    if (cancelled_) {
        status(QStringLiteral("Runner cancelled"));
        co_return;
    }
    if (!integrityFailures_.isEmpty())
        detectorRunFail(integrityFailures_.first());
    if (!modelFile || runs.isEmpty())
        detectorRunFail(QStringLiteral("Missing model or detector runner files"));

    // Nothing runs before every file of the run is known good.
    co_await checkFileMayRun(*modelFile, model_.sha256, QStringLiteral("Model \"%1\"").arg(model_.modelName), userId);
    if (!self)
        co_return;
    co_await runPythonRunners(runs, *modelFile, picturesFolder);
}

QCoro::Task<> LocalAiModelRunner::runPythonRunners(QList<RunnerExecution> runs, QString modelPath, QString picturesPath)
{
    QPointer<LocalAiModelRunner> self(this);
    if (runs.isEmpty())
        detectorRunFail(QStringLiteral("No detector runners available for this OS"));
    if (cancelled_) {
        status(QStringLiteral("Runner cancelled"));
        co_return;
    }
    const QString python = co_await PythonExecutor::getPythonPath();
    if (!self)
        co_return;
    status(QStringLiteral("Using Python: ") + python);
    for (const RunnerExecution& run : runs) {
        if (cancelled_) {
            status(QStringLiteral("Runner cancelled"));
            co_return;
        }
        // A runner before this one could have changed any file of the
        // folder: each start looks at all of them again.
        co_await checkRunnerFiles();
        if (!self)
            co_return;
        status(QStringLiteral("Running ") + run.name);
        const QStringList args = buildRunnerArgs(run, modelPath, picturesPath);
        QHash<QString, QString> environment = cameraArguments(cameraSources_).environment;
        environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
        const int exitCode = co_await runOne(run, args, environment);
        if (!self)
            co_return;
        if (cancelled_) {
            status(QStringLiteral("Runner cancelled"));
            co_return;
        }
        if (badOutput_)
            detectorRunFail(QStringLiteral("Runner \"%1\" wrote output that is not UTF-8 text").arg(run.name));
        if (exitCode != 0)
            detectorRunFail(
                QStringLiteral("Runner \"%1\" exited with code %2").arg(run.name, QString::number(exitCode)));
    }
}

QCoro::Task<int> LocalAiModelRunner::runOne(RunnerExecution run, QStringList args, QHash<QString, QString> environment)
{
    QPointer<LocalAiModelRunner> self(this);
    std::unique_ptr<QProcess> started = co_await PythonExecutor::startProcess(run.scriptFile, args, environment);
    if (!self || cancelled_) {
        started->kill();
        started->waitForFinished(1000);
        co_return -1;
    }
    QProcess* process = started.release();
    process->setParent(this);
    current_ = process;
    badOutput_ = false;
    stdoutDecoder_ = QStringDecoder(QStringDecoder::Utf8);
    stderrDecoder_ = QStringDecoder(QStringDecoder::Utf8);
    auto slot = std::make_shared<FaceWaitSlot>();
    exitSlot_ = slot;
    auto result = std::make_shared<int>(-1);
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { readOutput(false); });
    connect(process, &QProcess::readyReadStandardError, this, [this] { readOutput(true); });
    connect(process, &QProcess::finished, this, [this, process, result](int exitCode, QProcess::ExitStatus how) {
        if (current_ == process) {
            readOutput(false);
            readOutput(true);
        }
        // A script ended by a signal has no exit code of its own.
        *result = how == QProcess::NormalExit ? exitCode : 128 + std::max(exitCode, 1);
        if (current_ == process)
            current_ = nullptr;
        process->disconnect(this);
        process->deleteLater();
        if (std::shared_ptr<FaceWaitSlot> s = std::exchange(exitSlot_, nullptr))
            settleFaceWait(s);
    });
    // What the script wrote before the signals were connected.
    readOutput(false);
    readOutput(true);
    if (process->state() == QProcess::NotRunning && exitSlot_) {
        // Ended before the connection: finished() was already sent.
        *result = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : 128;
        current_ = nullptr;
        process->disconnect(this);
        process->deleteLater();
        exitSlot_.reset();
        co_return *result;
    }
    co_await FaceWait(slot);
    const int code = *result;
    co_return code;
}

void LocalAiModelRunner::readOutput(bool standardError)
{
    QProcess* process = current_;
    if (!process)
        return;
    const QByteArray bytes = standardError ? process->readAllStandardError() : process->readAllStandardOutput();
    if (bytes.isEmpty() || badOutput_)
        return;
    QStringDecoder& decoder = standardError ? stderrDecoder_ : stdoutDecoder_;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // Output that is not text ends the runner: what it goes on to say
        // cannot be shown faithfully.
        badOutput_ = true;
        endProcess(process);
        return;
    }
    if (!text.isEmpty() && onOutput_)
        onOutput_(text);
}

}  // namespace casoru
