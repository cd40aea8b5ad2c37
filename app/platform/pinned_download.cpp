/*
 * Fetches one https file to a ".part" file beside its target, checks it, and renames it into
 * place. fetch() first settles which digest to expect: the request's pin, or for allowed data the
 * recorded one, or none yet. The reply is then drained by readyRead while an idle timer watches
 * for silence. Once the transfer has ended, its outcome is judged in a fixed order, and the file
 * is hashed before the rename. The allowed addresses live in one JSON preference, which the
 * helpers read and write back whole.
 */
#include "app/platform/pinned_download.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <cstdio>
#include <memory>

#include "app/core/clock.h"
#include "app/platform/app_config.h"
#include "app/platform/network_access.h"
#include "app/platform/preferences_store.h"
#include "app/platform/redirect_rule.h"
#include "app/platform/reply_finished.h"
#include "app/platform/tls_trust.h"

namespace casoru {
namespace {

// A streamed body waits in the network layer while the file is written,
// rather than piling up in memory ahead of it.
constexpr qint64 kPinnedReadBufferBytes = 1 << 20;

// The key under which an address is remembered. Addresses that differ only in user name, password
// or fragment share one record; the query stays part of the key.
QString pinnedAddressKey(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

nlohmann::ordered_json pinnedAllowed()
{
    const std::optional<nlohmann::ordered_json> stored =
        PreferencesStore::instance().value(QString::fromLatin1(PinnedDownload::kAllowedKey));
    // A missing or malformed preference reads as an empty object, so callers can search and erase
    // without checking its type.
    if (stored && stored->is_object())
        return *stored;
    return nlohmann::ordered_json::object();
}

void pinnedStoreAllowed(const nlohmann::ordered_json& allowed)
{
    PreferencesStore::instance().setValue(QString::fromLatin1(PinnedDownload::kAllowedKey), allowed);
}

// Replaces target with source in one step (same folder, so same file system).
bool pinnedRename(const QString& source, const QString& target)
{
    // std::rename replaces an existing target on POSIX systems, where QFile::rename would refuse.
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

}  // namespace

bool PinnedDownload::isSha256(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

void PinnedDownload::allowAddress(const QUrl& url)
{
    nlohmann::ordered_json allowed = pinnedAllowed();
    const std::string key = pinnedAddressKey(url).toStdString();
    // A digest already recorded is kept, so allowing an address again does not drop its check. The
    // empty string means allowed but not yet downloaded.
    if (!allowed.contains(key) || !allowed[key].is_string())
        allowed[key] = "";
    pinnedStoreAllowed(allowed);
}

bool PinnedDownload::isAllowed(const QUrl& url)
{
    const nlohmann::ordered_json allowed = pinnedAllowed();
    const auto it = allowed.find(pinnedAddressKey(url).toStdString());
    return it != allowed.end() && it->is_string();
}

std::optional<QString> PinnedDownload::recordedDigest(const QUrl& url)
{
    const nlohmann::ordered_json allowed = pinnedAllowed();
    const auto it = allowed.find(pinnedAddressKey(url).toStdString());
    // An address that is not allowed and one without a digest both give nullopt, so fetch() asks
    // isAllowed() first.
    if (it == allowed.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Removes the permission and the digest together: the next unpinned download needs a new yes and
// records a new digest. An unknown address changes nothing.
void PinnedDownload::forgetAddress(const QUrl& url)
{
    nlohmann::ordered_json allowed = pinnedAllowed();
    allowed.erase(pinnedAddressKey(url).toStdString());
    pinnedStoreAllowed(allowed);
}

QString PinnedDownload::sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads through the open device instead of loading the file whole. An empty file still has a
    // 64-digit digest, so an empty result can only mean failure.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QString> PinnedDownload::sha256Aside(QString path)
{
    // Built in a statement of its own: GCC 12 destroys a lambda written
    // inside a co_await expression twice.
    const auto hash = [path] { return PinnedDownload::sha256OfFile(path); };
    QFuture<QString> future = QtConcurrent::run(hash);
    const QString digest = co_await future;
    co_return digest;
}

QCoro::Task<QString> PinnedDownload::fetch(PinnedDownloadRequest request)
{
    using Kind = PinnedDownloadError::Kind;
    const QUrl url = request.url;
    const QString shown = redactedAddress(url.toString());
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw PinnedDownloadError(Kind::notHttps, QStringLiteral("Only https addresses are downloaded: ") + shown);
    // Lower-cased because the computed digest is lower-case hex and the comparison below is exact.
    QString pin = request.sha256.trimmed().toLower();
    if (!pin.isEmpty() && !isSha256(pin))
        throw PinnedDownloadError(Kind::unpinned, QStringLiteral("The SHA-256 pin for %1 is not valid.").arg(shown));
    bool recordAfter = false;
    if (pin.isEmpty()) {
        // Tested before isAllowed(), so allowing an address never lets an unpinned program
        // through.
        if (request.kind == PinnedDownloadKind::program)
            throw PinnedDownloadError(Kind::unpinned,
                                      QStringLiteral("%1 has no SHA-256 pin; a program is never downloaded without "
                                                     "one.")
                                          .arg(shown));
        if (!isAllowed(url))
            throw PinnedDownloadError(Kind::notAllowed,
                                      QStringLiteral("%1 has no SHA-256 pin and has not been allowed.").arg(shown));
        if (const std::optional<QString> recorded = recordedDigest(url))
            pin = *recorded;
        else
            recordAfter = true;
    }

    const QString part = request.target + QStringLiteral(".part");
    QFile::remove(part);
    QFile sink(part);
    if (!sink.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PinnedDownloadError(Kind::file, QStringLiteral("Cannot write %1: %2").arg(part, sink.errorString()));

    // Declared after the sink, so it is destroyed first and its replies are gone before the file
    // they are written to.
    NetworkAccessManager network;
    QNetworkRequest nr(url);
    TlsTrust::apply(nr);
    RedirectRule::apply(nr);
    QNetworkReply* reply = network.get(nr);
    RedirectRule::watch(reply, false);
    // With a bounded buffer the network layer holds back data until it is read, so take() must
    // empty it each time.
    reply->setReadBufferSize(kPinnedReadBufferBytes);

    // Shared with the timer's and the reply's callbacks, which hold it by shared pointer and so do
    // not depend on this coroutine's frame for it.
    struct Flow {
        qint64 received = 0;
        bool stalled = false;
        bool writeFailed = false;
        Clock::TimerId idle = 0;
    };
    auto flow = std::make_shared<Flow>();
    Clock* clock = &Clock::instance();
    QPointer<QNetworkReply> guarded(reply);
    const qint64 idleMs = request.idleTimeoutMs;
    // Starts the silence limit afresh. With the default 60000 ms, a piece arriving after 50 s
    // moves the deadline to 110 s. A limit of zero or less turns it off.
    const auto armIdle = [flow, clock, guarded, idleMs] {
        if (idleMs <= 0 || !Clock::isAlive(clock))
            return;
        if (flow->idle)
            clock->cancel(flow->idle);
        flow->idle = clock->schedule(idleMs, [flow, guarded] {
            // Zero means no timer is pending, so a spent one is not cancelled later. Both fields
            // are set before abort(), because abort() emits finished and the waiting code may look
            // at them at once.
            flow->idle = 0;
            flow->stalled = true;
            if (guarded)
                guarded->abort();
        });
    };
    const auto onProgress = request.onProgress;
    // Moves what the reply has buffered into the part file. An aborted reply is closed, so there
    // is nothing more to read from it.
    const auto take = [reply, flow, &sink, onProgress] {
        if (!reply->isOpen())
            return;
        // The body of any other answer is read and thrown away, so an error page never ends up in
        // the file.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            reply->readAll();
            return;
        }
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty())
            return;
        if (sink.write(piece) != piece.size()) {
            flow->writeFailed = true;
            reply->abort();
            return;
        }
        flow->received += piece.size();
        if (onProgress) {
            // A missing Content-Length converts to 0, which is what onProgress gets for an unknown
            // total.
            const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            onProgress(flow->received, total > 0 ? total : 0);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [take, armIdle] {
        // Armed before take(), which may abort the reply; a timer armed after that would have
        // nothing left to watch.
        armIdle();
        take();
    });
    // Also armed before the first byte, so a server that never answers counts as stalled.
    armIdle();
    ReplyFinished finished(reply);
    co_await finished;
    if (flow->idle && Clock::isAlive(clock))
        clock->cancel(flow->idle);
    // Picks up bytes still buffered when the reply finished. The handler is then disconnected so
    // that it cannot write to the sink once it is closed.
    take();
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
    // Deleted later, not at once, because this code may be running inside one of the reply's own
    // signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> drop(reply,
                                                                        [](QNetworkReply* r) { r->deleteLater(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // -1 stands for no announced length and skips the length check, while an announced 0 is still
    // checked.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid()
        ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
        : -1;
    const bool flushed = sink.flush();
    sink.close();

    // The order matters. A failed write and a stall both end in abort(), which the reply reports
    // as a cancelled operation, so they are tested before the transport error. A 404 is likewise
    // reported as http with its status, and status 0, no answer at all, falls through to the
    // transport case. With 1000 bytes announced and 990 received, the length case applies.
    std::optional<PinnedDownloadError> failure;
    if (flow->writeFailed || !flushed)
        failure.emplace(Kind::file, QStringLiteral("Cannot write %1: %2").arg(part, sink.errorString()));
    else if (flow->stalled)
        failure.emplace(Kind::stalled,
                        QStringLiteral("The download from %1 stalled after %2 bytes.").arg(shown).arg(flow->received));
    else if (RedirectRule::refused(reply))
        failure.emplace(Kind::transport,
                        QStringLiteral("The download from %1 was redirected where it may not go.").arg(shown));
    else if (status != 0 && status != 200)
        failure.emplace(Kind::http, QStringLiteral("HTTP %1").arg(status), status);
    else if (reply->error() != QNetworkReply::NoError)
        failure.emplace(Kind::transport,
                        QStringLiteral("The download from %1 failed: %2").arg(shown, reply->errorString()));
    else if (announced >= 0 && flow->received != announced)
        failure.emplace(Kind::length,
                        QStringLiteral("The download from %1 ended after %2 of %3 bytes.")
                            .arg(shown)
                            .arg(flow->received)
                            .arg(announced));
    if (failure) {
        QFile::remove(part);
        throw *failure;
    }

    // Hashes the file as it stands on disk, so the check covers what was written and not only what
    // was received.
    const QString digest = co_await sha256Aside(part);
    // An empty digest means the file could not be read back, which fails even when there is no
    // pin.
    if (digest.isEmpty() || (!pin.isEmpty() && digest != pin)) {
        QFile::remove(part);
        throw PinnedDownloadError(
            Kind::digest,
            QStringLiteral("The checksum of the file from %1 does not match its SHA-256 pin.").arg(shown));
    }
    if (!pinnedRename(part, request.target)) {
        QFile::remove(part);
        throw PinnedDownloadError(Kind::file, QStringLiteral("Cannot move %1 into place.").arg(part));
    }
    if (recordAfter) {
        // Recorded only once the file is in place. The list is read again because other code may
        // have changed it while this coroutine was waiting.
        nlohmann::ordered_json allowed = pinnedAllowed();
        allowed[pinnedAddressKey(url).toStdString()] = digest.toStdString();
        pinnedStoreAllowed(allowed);
    }
    co_return digest;
}

}  // namespace casoru
