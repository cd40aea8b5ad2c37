/*
 * Fetches chat attachments over https into a private media folder, one file per URL, and shows the
 * progress of each URL through an entry that views can watch. download() first answers from a
 * finished entry, then joins a download of the same URL already running, and otherwise checks the
 * source, writes the body to a ".part" file and renames it once it is complete. running_ holds the
 * current run per URL, while the coroutine keeps its own reference, so cancel() or the destructor
 * can drop a run that is still winding down. After each wait the coroutine must therefore find out
 * whether the manager still exists and whether its run is still the current one, before it touches
 * the entry.
 */
#include "app/features/messages/data/attachment_download_manager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <coroutine>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/network_access.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

constexpr int kMaxRedirects = 5;

const QString kRefused = QStringLiteral("Download refused — not an address chat media come from");

// The one answer every caller of a running download receives.
struct Completion {
    bool finished = false;
    std::optional<QString> result;
    std::vector<std::coroutine_handle<>> waiters;

    // Resumes the waiting callers directly, inside this call. The answer is stored before the
    // first of them runs, because await_resume() reads it, and the list is moved out first, so a
    // resumed caller cannot change it during the loop.
    void resolve(const std::optional<QString>& value)
    {
        finished = true;
        result = value;
        for (std::coroutine_handle<> h : std::exchange(waiters, {}))
            h.resume();
    }
};

// Lets a second caller wait for a running download. It shares ownership of the Completion, so the
// answer stays readable after the run has left running_; if the answer is already there, the
// caller does not suspend at all.
struct CompletionAwaiter {
    std::shared_ptr<Completion> completion;
    bool await_ready() const noexcept { return completion->finished; }
    void await_suspend(std::coroutine_handle<> h) { completion->waiters.push_back(h); }
    std::optional<QString> await_resume() const { return completion->result; }
};

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

}  // namespace

// One download in flight, owned jointly by running_ and the coroutine. It owns the network client,
// and through it the reply, until its destructor hands the client to the event loop.
struct AttachmentDownloadManager::Running {
    quint64 id = 0;
    QNetworkAccessManager* client = nullptr;
    // Becomes null once the reply is deleted, so cancel() and the manager's destructor test it
    // before aborting.
    QPointer<QNetworkReply> reply;
    std::shared_ptr<Completion> completion = std::make_shared<Completion>();
    QString partPath;
    QFile part;
    bool stopped = false;  // cancelled: the body is no longer written

    ~Running()
    {
        // The reply may still be delivering the signal that ended the
        // download, so its client goes on the next turn of the event loop.
        if (client)
            client->deleteLater();
    }
};

// An equal state is dropped without a signal. The new state is stored before the signal, so a
// listener that reads the entry sees the new values.
void AttachmentDownloadEntry::set(const AttachmentDownloadState& state)
{
    if (state == state_)
        return;
    state_ = state;
    emit changed();
}

AttachmentDownloadManager::AttachmentDownloadManager(QObject* parent) : AttachmentDownloadManager(Deps{}, parent) {}

AttachmentDownloadManager::AttachmentDownloadManager(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps))
{
    // Hooks left empty in deps get the application's own, so the other methods call them without a
    // check.
    if (!deps_.makeClient)
        deps_.makeClient = []() -> std::unique_ptr<QNetworkAccessManager> {
            return std::make_unique<NetworkAccessManager>();
        };
    if (!deps_.mediaFolder)
        deps_.mediaFolder = &AttachmentDownloadManager::defaultMediaFolder;
    if (!deps_.allowed)
        deps_.allowed = &AttachmentDownloadManager::isAllowedSource;
}

AttachmentDownloadManager::~AttachmentDownloadManager()
{
    *alive_ = false;
    // Each running download ends now; its coroutine sees the manager gone
    // and touches nothing of it.
    const auto running = running_.values();
    // abort() can finish the reply at once and resume its download inside this loop. The copied
    // list keeps a reference to each run, so the iteration stays valid whatever happens to
    // running_.
    for (const std::shared_ptr<Running>& run : running) {
        if (run->reply)
            run->reply->abort();
    }
    running_.clear();
}

QString AttachmentDownloadManager::defaultMediaFolder()
{
    // The application's own private folder (0700), not the user's
    // documents: other users and programs have no business reading chats.
    const QString folder = QDir(AppPaths::supportDir()).filePath(QStringLiteral("chat_media"));
    AppPaths::ensurePrivateDir(folder);
    return folder;
}

namespace {

// "https://host:port", the port written out even where it is the default,
// so an address and its origin compare as text.
QString originOf(const QUrl& url)
{
    // An https URL without a port gets 443 and an http one 80, so a URL that spells out its
    // default port yields the same text as one that does not. Other schemes without a port get -1.
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

// One set for the whole process, made on first use, because the static check isAllowedSource() has
// no manager to read it from.
QSet<QString>& servedOrigins()
{
    static QSet<QString> origins;
    return origins;
}

}  // namespace

// A source must be https without user information in the URL. It then passes by origin, port
// included, if it is the API's or was added by allowServedOrigin(), or by host name if that is a
// configured media host on port 443. A media host on port 8443 thus passes only when that exact
// origin is known.
bool AttachmentDownloadManager::isAllowedSource(const QUrl& url)
{
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    const QString origin = originOf(url);
    if (origin == originOf(QUrl(apiBaseUrl())) || servedOrigins().contains(origin))
        return true;
    // A configured media host is a name: https on its standard port.
    return url.port(443) == 443 && appConfig().mediaHosts.contains(host);
}

// Works on the default folder, not on one supplied through deps. The path is built here because
// defaultMediaFolder() would first create the folder.
void AttachmentDownloadManager::removeMediaFolder()
{
    QDir folder(QDir(AppPaths::supportDir()).filePath(QStringLiteral("chat_media")));
    if (folder.exists() && !folder.removeRecursively())
        qWarning("chat media folder could not be removed completely");
}

// Admits the whole origin, not just this URL: afterwards every path on the same host and port
// passes isAllowedSource(). A URL that is not https, has no host or carries user information is
// ignored.
void AttachmentDownloadManager::allowServedOrigin(const QUrl& url)
{
    if (url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty() &&
        url.userInfo().isEmpty())
        servedOrigins().insert(originOf(url));
}

void AttachmentDownloadManager::forgetServedOrigins()
{
    servedOrigins().clear();
}

// The name is the SHA-1 of the URL in hex, 40 characters, plus an extension where one is
// acceptable. The same URL and file name therefore lead to the same file again, and of a given
// file name only the part after its last dot is used: "Photo.JPG" adds ".jpg", "notes.tar.gz" adds
// ".gz".
QString AttachmentDownloadManager::fileNameForUrl(const QString& url, const std::optional<QString>& fileName)
{
    const QString base = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
    QString source;
    // A given name with a dot decides alone: if its ending is rejected below, the URL is not tried
    // and the bare hash is returned.
    if (fileName && fileName->contains(QLatin1Char('.'))) {
        source = *fileName;
    } else {
        const QUrl parsed(url, QUrl::StrictMode);
        if (parsed.isValid())
            source = parsed.path();
    }
    // The last dot may sit in a folder name. For the path "/v1.2/file" the candidate is "2/file",
    // which the pattern rejects because of the slash, so the bare hash is used.
    const qsizetype dot = source.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == source.size() - 1)
        return base;
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString candidate = source.mid(dot + 1).toLower();
    if (!allowed.match(candidate).hasMatch())
        return base;
    return base + QLatin1Char('.') + candidate;
}

// Creates the folder if needed. An empty result means there is no usable folder, and callers must
// test for it.
QString AttachmentDownloadManager::targetPath(const QString& url, const std::optional<QString>& fileName) const
{
    const QString folder = deps_.mediaFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder + QLatin1Char('/') + fileNameForUrl(url, fileName);
}

// The lookup inserts a null pointer for a new URL, which is filled through the reference. The
// entry is a child of the manager and stays in states_, so callers may keep the pointer as long as
// the manager lives.
AttachmentDownloadEntry* AttachmentDownloadManager::stateFor(const QString& url)
{
    AttachmentDownloadEntry*& entry = states_[url];
    if (!entry)
        entry = new AttachmentDownloadEntry(this);
    return entry;
}

void AttachmentDownloadManager::finish(const QString& url, const std::shared_ptr<Running>& run,
                                       const std::optional<QString>& result)
{
    // A cancelled run was already taken out, and a newer download of the same URL may stand in its
    // place, so only this very run is erased. That happens before resolve(), because a resumed
    // caller may ask for the URL again and must not join a finished run.
    const auto it = running_.find(url);
    if (it != running_.end() && it.value() == run)
        running_.erase(it);
    run->completion->resolve(result);
}

QCoro::Task<std::optional<QString>> AttachmentDownloadManager::download(QString url, std::optional<QString> fileName)
{
    if (url.trimmed().isEmpty())
        co_return std::nullopt;
    AttachmentDownloadEntry* entry = stateFor(url);
    // The phase decides here; deleteLocalCopy() sets it back to idle, which makes a later call
    // fetch again.
    if (entry->phase() == AttachmentDownloadPhase::done) {
        const std::optional<QString> path = entry->state().localPath;
        co_return path;
    }
    // A joining caller gets the first caller's result, even if it passed another file name.
    if (const std::shared_ptr<Running> already = running_.value(url)) {
        // Built in its own statement: GCC 12 destroys a temporary inside a
        // co_await expression twice.
        CompletionAwaiter sharedAnswer{already->completion};
        const std::optional<QString> shared = co_await sharedAnswer;
        co_return shared;
    }

    // Only the request uses the trimmed address. The entry, the run and the file name are keyed by
    // the text as passed in, so callers must use the same text throughout.
    const QUrl source(url.trimmed(), QUrl::StrictMode);
    if (!deps_.allowed(source)) {
        entry->set({AttachmentDownloadPhase::failed, 0, std::nullopt, kRefused});
        co_return std::nullopt;
    }

    auto run = std::make_shared<Running>();
    run->id = nextId_++;
    run->client = deps_.makeClient().release();
    // Inserted before the entry changes, so a listener of the new state can already cancel the run
    // and a second call finds it.
    running_.insert(url, run);
    entry->set({AttachmentDownloadPhase::downloading, 0, std::nullopt, std::nullopt});
    // These copies live in the coroutine, because the members may be gone when it resumes.
    const std::shared_ptr<bool> alive = alive_;
    const qint64 maxBytes = deps_.maxBytes;
    const auto allowed = deps_.allowed;

    QString failure;
    const QString target = targetPath(url, fileName);
    if (target.isEmpty()) {
        failure = QStringLiteral("Download failed — the media folder cannot be made");
    } else {
        // The partial file lies in the target's own folder, so the final step can be a plain
        // rename.
        run->partPath = target + QStringLiteral(".part");
        run->part.setFileName(run->partPath);
        // What a peer sent is the user's alone, from the first byte on.
        if (!run->part.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !run->part.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            failure = QStringLiteral("Download failed — ") + run->part.errorString();
    }

    // What the reply's handlers report back to the coroutine. A length of -1 means that the server
    // stated none.
    struct Flow {
        qint64 received = 0;
        qint64 length = -1;
        QString refusal;
        bool writeFailed = false;
    };
    auto flow = std::make_shared<Flow>();
    int status = 0;
    QString transportError;
    if (failure.isEmpty()) {
        QNetworkRequest request(source);
        QSslConfiguration tls = TlsTrust::configuration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
        // Under this policy Qt follows a redirect only after redirectAllowed() is emitted, so
        // every hop passes the same source check as the first address.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        QNetworkReply* reply = run->client->get(request);
        run->reply = reply;
        // A plain pointer, since a handler holding the shared one would form a cycle: run, client,
        // reply, handler, run. The coroutine keeps the run alive while the request is in flight.
        Running* r = run.get();

        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, allowed, flow](const QUrl& next) {
            if (allowed(next)) {
                emit reply->redirectAllowed();
                return;
            }
            // Set before the abort, because the abort ends the reply and the coroutine reads the
            // refusal next.
            flow->refusal = kRefused;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, flow, maxBytes] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            flow->length = length.isValid() ? length.toLongLong() : -1;
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Stops an oversized file before its body arrives. The stated length may be missing or
            // wrong, so readyRead counts the bytes as well. The shift turns bytes into MB:
            // 26214400 gives 25.
            if (isSuccess(code) && flow->length > maxBytes) {
                flow->refusal = QStringLiteral("Download failed — the file is larger than %1 MB").arg(maxBytes >> 20);
                reply->abort();
            }
        });
        const quint64 session = AuthStorage::epoch();
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, flow, r, entry, maxBytes, session] {
            // Only a successful body is kept; an error answer's stays unread.
            if (r->stopped || !isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
                return;
            // The file was the signed-out user's: the rest is not fetched.
            if (AuthStorage::epoch() != session) {
                flow->refusal = QStringLiteral("Download cancelled — you signed out");
                reply->abort();
                return;
            }
            const QByteArray chunk = reply->readAll();
            flow->received += chunk.size();
            // Checked before writing, so the partial file never grows past the limit; a body of
            // exactly maxBytes passes.
            if (flow->received > maxBytes) {
                flow->refusal = QStringLiteral("Download failed — the file is larger than %1 MB").arg(maxBytes >> 20);
                reply->abort();
                return;
            }
            if (r->part.write(chunk) != chunk.size()) {
                flow->writeFailed = true;
                reply->abort();
                return;
            }
            // Without a stated length the progress stays at 0. With 300 of 1200 bytes it is 0.25,
            // and the clamp holds it at 1 if more arrives than was stated. Setting the entry comes
            // last, because a listener may cancel and close the partial file right there.
            if (flow->length > 0)
                entry->set(
                    {AttachmentDownloadPhase::downloading,
                     std::clamp(static_cast<double>(flow->received) / static_cast<double>(flow->length), 0.0, 1.0),
                     std::nullopt, std::nullopt});
        });

        co_await reply;

        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        status = code.isValid() ? code.toInt() : 0;
        // Qt reports HTTP error answers as errors too. A 404 has a status and an error code above
        // UnknownNetworkError, so it is left to the status message below; a refused connection or
        // an error without any status counts as a transport error.
        if (reply->error() != QNetworkReply::NoError &&
            (reply->error() <= QNetworkReply::UnknownNetworkError || !code.isValid()))
            transportError = reply->errorString();
        // Takes what arrived after the last readyRead, under the same size limit.
        if (!run->stopped && *alive && transportError.isEmpty() && isSuccess(status) && flow->refusal.isEmpty()) {
            const QByteArray rest = reply->readAll();
            flow->received += rest.size();
            if (flow->received > maxBytes)
                flow->refusal = QStringLiteral("Download failed — the file is larger than %1 MB").arg(maxBytes >> 20);
            else if (run->part.write(rest) != rest.size())
                flow->writeFailed = true;
        }
    }

    if (!*alive) {
        // The manager went away meanwhile: only this download's own file is touched.
        run->part.close();
        // If the run was cancelled, cancel() has already removed the file, and a newer download
        // may be writing to the same path.
        if (!run->stopped && !run->partPath.isEmpty())
            QFile::remove(run->partPath);
        run->completion->resolve(std::nullopt);
        co_return std::nullopt;
    }

    // Cancelled also covers a run that is no longer the one listed for its URL. Such a run must
    // leave the entry alone, as it may already show a newer download.
    const bool cancelled = run->stopped || running_.value(url) != run;
    if (!cancelled && failure.isEmpty()) {
        // The refusal comes first, because abort() leaves a transport error as well, whose text
        // would hide the real reason. The flush comes last and brings out write errors still held
        // back by buffering.
        if (!flow->refusal.isEmpty())
            failure = flow->refusal;
        else if (!transportError.isEmpty())
            failure = QStringLiteral("Download failed — ") + transportError;
        else if (!isSuccess(status))
            failure = QStringLiteral("Download failed (%1)").arg(status);
        else if (flow->writeFailed || !run->part.flush())
            failure = QStringLiteral("Download failed — ") + run->part.errorString();
    }
    if (!cancelled && failure.isEmpty()) {
        run->part.close();
        std::error_code ec;
        // Unlike QFile::rename(), this replaces an existing target. The final name therefore
        // appears only with a complete body behind it.
        std::filesystem::rename(std::filesystem::path(run->partPath.toStdString()),
                                std::filesystem::path(target.toStdString()), ec);
        if (!ec) {
            // The entry is done before finish() resumes the waiting callers, so they find the
            // finished state.
            entry->set({AttachmentDownloadPhase::done, 1, target, std::nullopt});
            finish(url, run, target);
            co_return target;
        }
        failure = QStringLiteral("Download failed — ") + QString::fromStdString(ec.message());
    }

    run->part.close();
    if (!run->stopped && !run->partPath.isEmpty() && QFileInfo::exists(run->partPath))
        QFile::remove(run->partPath);
    if (!cancelled)
        entry->set({AttachmentDownloadPhase::failed, 0, std::nullopt, failure});
    // Needed for cancelled runs too: callers that joined would otherwise wait forever.
    finish(url, run, std::nullopt);
    co_return std::nullopt;
}

// Finds a file from an earlier session and marks the entry done, so download() then answers
// without the network. The file name must lead to the same extension as when the file was saved,
// or another path is looked up.
std::optional<QString> AttachmentDownloadManager::existingLocalCopy(const QString& url,
                                                                    const std::optional<QString>& fileName)
{
    if (url.trimmed().isEmpty())
        return std::nullopt;
    const QString target = targetPath(url, fileName);
    if (target.isEmpty() || !QFileInfo(target).isFile())
        return std::nullopt;
    stateFor(url)->set({AttachmentDownloadPhase::done, 1, target, std::nullopt});
    return target;
}

void AttachmentDownloadManager::cancel(const QString& url)
{
    // Taking the run out first lets a new download of the URL start at once. Without a running
    // download nothing changes, so a finished entry keeps its file and state.
    const std::shared_ptr<Running> run = running_.take(url);
    if (!run)
        return;
    stateFor(url)->set({AttachmentDownloadPhase::idle, 0, std::nullopt, std::nullopt});
    // The partial file goes now, so a new download of the URL starts on a
    // clean ".part" while this one is still winding down.
    run->stopped = true;
    run->part.close();
    if (!run->partPath.isEmpty())
        QFile::remove(run->partPath);
    // The abort waits for the next turn: a cancel may come from a state
    // listener, that is from inside this reply's own signal.
    if (run->reply)
        QMetaObject::invokeMethod(run->reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

// The path may come from the caller, so a file is removed only if holdsFile() accepts it. The
// entry returns to idle either way.
void AttachmentDownloadManager::deleteLocalCopy(const QString& url, const std::optional<QString>& localPath)
{
    AttachmentDownloadEntry* entry = stateFor(url);
    const QString path = localPath ? *localPath : entry->localPath();
    if (!path.isEmpty() && holdsFile(path))
        QFile::remove(QFileInfo(path).absoluteFilePath());
    entry->set({AttachmentDownloadPhase::idle, 0, std::nullopt, std::nullopt});
}

// Accepts only a regular file directly in the media folder. Both folders are compared with links
// and ".." resolved, so a path that climbs out with ".." fails, as does a file in a subfolder. A
// missing media folder resolves to an empty path and gives false.
bool AttachmentDownloadManager::holdsFile(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString folder = QFileInfo(deps_.mediaFolder()).canonicalFilePath();
    return file.isFile() && !file.isSymLink() && !folder.isEmpty() && file.canonicalPath() == folder;
}

}  // namespace casoru
