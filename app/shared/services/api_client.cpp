/*
 * Carries out the application's REST requests: one coroutine takes a path and its options through
 * token renewal, address building, headers, sending, envelope reading and caching, and ends in an
 * ApiResponse or an exception. Uploads and downloads only fill in options and go down that same
 * path, so its rules hold for them too. The HTTP client and the latch that limits network notices
 * sit in one state object fetched from the current service registry. Renewal must come before the
 * session is read, since the bearer token is taken from that reading. Successful answers to
 * authenticated GETs are stored per user and come back when the network fails.
 */
#include "app/shared/services/api_client.h"

#include <QFileInfo>
#include <QFuture>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

#include <qcoro/qcorofuture.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/cert_pinning.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/services/transport_error.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

// Defined with the session half of the client.
void resetSessionNoticeForTests();

namespace {

// A larger body is decoded, and copied for the cache, beside the UI thread.
constexpr qsizetype kParseInlineBytes = 256 * 1024;

// After one transport notice, further ones are dropped for this long, whatever their kind. Five
// requests failing together therefore raise one notice, not five.
constexpr qint64 transportNoticeLatchMs = 6000;

// Shared by the requests that run under one service registry. latchTimer is 0 when no timer is
// pending, which is how resetState knows whether there is something to cancel.
struct ClientState {
    std::unique_ptr<PinnedHttpClient> http;
    bool transportNoticeLatched = false;
    Clock::TimerId latchTimer = 0;
};

ClientState& apiClientState()
{
    return ServiceRegistry::current().state<ClientState>();
}

// Names are compared without regard to letter case, so "content-type" from a caller overwrites
// "Content-Type" instead of going out beside it. An overwritten entry keeps its first spelling and
// position; only a new name is appended.
void setHeader(HttpHeaders& headers, const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

// The charset parameter of a Content-Type value, lower-cased.
QByteArray charsetOf(const QByteArray& contentType)
{
    // The media type itself passes through the loop as the first piece and simply does not match.
    // For example, application/json; charset="UTF-8" yields utf-8, and a value without the
    // parameter yields an empty array, which parse treats differently from an unknown charset
    // name.
    for (QByteArray param : contentType.split(';')) {
        param = param.trimmed();
        if (param.toLower().startsWith("charset=")) {
            QByteArray value = param.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value.toLower();
        }
    }
    return {};
}

// Rebuilds an answer from the entry writeCache stored. An absent entry or one that is not an
// object counts as a miss, a success flag that is not a boolean reads as false, and data is set
// only from an object, so the null stored for "no data" comes back as no data. Errors from the
// store pass through here; readCache turns them into a miss.
QCoro::Task<std::optional<ApiResponse>> readCacheOrThrow(QString key)
{
    auto entry = co_await api_deps::cacheRead(key);
    if (!entry || !entry->is_object())
        co_return std::nullopt;
    ApiResponse cached;
    const auto success = entry->find("success");
    cached.success = success != entry->end() && success->is_boolean() && success->get<bool>();
    const auto message = entry->find("message");
    if (message != entry->end() && !message->is_null())
        cached.message = message->is_string() ? QString::fromStdString(message->get<std::string>())
                                              : QString::fromStdString(message->dump());
    const auto data = entry->find("data");
    if (data != entry->end() && data->is_object())
        cached.data = std::move(*data);
    co_return cached;
}

// The latch is set before the notice is shown and cleared by the timer alone. Suppressed calls do
// not prolong it, so during a long outage a notice can appear again once the latch time has run
// out.
void showTransportNotice(const QString& kind)
{
    auto& s = apiClientState();
    if (s.transportNoticeLatched)
        return;
    s.transportNoticeLatched = true;
    // The callback looks the state up again when it fires rather than keeping the reference s from
    // this call.
    s.latchTimer = Clock::instance().schedule(transportNoticeLatchMs, [] {
        apiClientState().transportNoticeLatched = false;
        apiClientState().latchTimer = 0;
    });
    if (kind == QLatin1String("offline"))
        api_deps::showNotice(QStringLiteral("No internet connection"));
    else if (kind == QLatin1String("timeout"))
        api_deps::showNotice(QStringLiteral("Server is taking too long — please try again"));
    else
        api_deps::showNotice(QStringLiteral("Couldn't reach the server — please try again"));
}

}  // namespace

// Creates the client on first use. resetState destroys it, so a returned reference must not be
// kept across that call; the next call here builds a new client.
PinnedHttpClient& ApiClient::pinnedHttp()
{
    auto& s = apiClientState();
    if (!s.http)
        s.http = std::make_unique<PinnedHttpClient>();
    return *s.http;
}

// The pending timer is cancelled before its id is cleared, or it would fire later and release a
// latch set after the reset. The client is closed before it is destroyed.
void ApiClient::resetState()
{
    auto& s = apiClientState();
    if (s.latchTimer)
        Clock::instance().cancel(s.latchTimer);
    s.latchTimer = 0;
    s.transportNoticeLatched = false;
    if (s.http)
        s.http->close();
    s.http.reset();
    endColdStartGrace();
    resetSessionNoticeForTests();
}

// Merges the parameters written in the path with those in query, the latter winning by name. With
// path "items?x=1&y=2&z=" and query x=9 plus y without a value, the result is /items?x=9: x is
// replaced, y removed, and z dropped because it is empty. An empty but present value in query is
// kept, as "name=".
QUrl ApiClient::uri(const QString& path, const ApiQuery& query)
{
    QString pathPart = path;
    // The path's own parameters come first, then the caller's, each in its given order. The order
    // matters because the finished address is part of the cache key in request.
    QList<QPair<QString, QString>> params;
    const qsizetype questionMark = path.indexOf(QLatin1Char('?'));
    if (questionMark >= 0) {
        pathPart = path.left(questionMark);
        const QUrlQuery own(path.mid(questionMark + 1));
        // Not a structured binding: clang 14 (the fuzzing build) cannot
        // capture one in the lambda.
        for (const QPair<QString, QString>& item : own.queryItems(QUrl::FullyDecoded)) {
            const QString& key = item.first;
            const bool overridden =
                std::any_of(query.begin(), query.end(), [&](const auto& q) { return q.first == key; });
            if (!overridden && !item.second.isEmpty())
                params.append(item);
        }
    }
    for (const auto& [key, value] : query) {
        if (value)
            params.append({key, *value});
    }
    if (!pathPart.startsWith(QLatin1Char('/')))
        pathPart.prepend(QLatin1Char('/'));

    QUrl url(apiBaseUrl());
    // The path may carry segments its caller percent-encoded; keep those.
    url.setPath(pathPart, QUrl::TolerantMode);
    // Keys and values are percent-encoded one by one before joining, so an "&" inside a value
    // becomes %26 and cannot start another parameter. Strict mode then takes the text as already
    // encoded.
    if (!params.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : params) {
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    } else {
        url.setQuery(QString());
    }
    // The check is made on the finished address, so it covers whatever base is configured. The
    // exception has no status at all, unlike the 0 used for transport failures and aborts.
    if (url.scheme().toLower() != QLatin1String("https")) {
        throw ApiException(std::nullopt,
                           QStringLiteral("Insecure API URL: %1. HTTPS is required for messaging.")
                               .arg(url.toString(QUrl::FullyEncoded)));
    }
    return url;
}

// Reads an answer in two forms. An object with a "success" key is an envelope, and its flag alone
// decides, without regard to the status; anything else takes its success from the status being 200
// to 299. It uses only its argument and locals, which parseAside relies on when it calls this from
// a worker thread.
ApiResponse ApiClient::parse(const HttpResponse& response)
{
    const bool statusOk = response.status >= 200 && response.status <= 299;
    const QByteArray contentType = response.header("Content-Type");
    const QByteArray charset = charsetOf(contentType);

    QString text;
    if (!response.body.isEmpty()) {
        // A named charset that Qt knows is used; without one, application/json means UTF-8;
        // everything else, including an unknown charset name, falls to Latin-1. So a text/html
        // page without a charset is read as Latin-1.
        std::optional<QStringConverter::Encoding> encoding;
        if (!charset.isEmpty())
            encoding = QStringConverter::encodingForName(charset.constData());
        if (!encoding && charset.isEmpty() && contentType.toLower().trimmed().startsWith("application/json"))
            encoding = QStringConverter::Utf8;
        if (!encoding)
            encoding = QStringConverter::Latin1;
        // Stateless, because the whole body is decoded in one call: a character cut off at the end
        // then counts as an error instead of being held back for more input.
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
        text = decoder.decode(response.body);
        // A body that is not valid in its charset is an unreadable answer,
        // which callers handle like every other REST failure.
        if (decoder.hasError())
            throw ApiException(response.status, QStringLiteral("Invalid response"));
    }

    ApiResponse answer;
    // An empty body is a normal answer, such as a 204, and is judged by its status alone.
    if (text.isEmpty()) {
        answer.success = statusOk;
        return answer;
    }
    bool tooDeep = false;
    Json value = parseJsonBounded(text.toStdString(), nullptr, &tooDeep);
    // A hostile answer nested past any real one is an error, never an
    // empty success that a caller would cache or act on.
    if (tooDeep)
        throw ApiException(response.status, QStringLiteral("Invalid response: ") + jsonTooDeepError());
    // Text that is not JSON is no error here: a 200 with a plain word succeeds without data, and a
    // 502 with an HTML page fails without a message.
    if (value.is_discarded()) {
        answer.success = statusOk;
        return answer;
    }
    if (value.is_object() && value.contains("success")) {
        const Json& flag = value["success"];
        // Only a real boolean true counts. An envelope with "success": "true" or "success": 1 is a
        // failure even on a 200.
        answer.success = flag.is_boolean() && flag.get<bool>();
        const auto messageIt = value.find("message");
        if (messageIt != value.end() && !messageIt->is_null())
            answer.message = messageIt->is_string() ? QString::fromStdString(messageIt->get<std::string>())
                                                    : QString::fromStdString(messageIt->dump());
        // Data in an answer is an object or absent, so other values are wrapped: "data": [1, 2]
        // becomes {"value": [1, 2]}. A null is treated like a missing key.
        const auto dataIt = value.find("data");
        if (dataIt != value.end() && !dataIt->is_null()) {
            if (dataIt->is_object())
                answer.data = *dataIt;
            else
                answer.data = Json{{"value", *dataIt}};
        }
        return answer;
    }
    // Without an envelope, a bare array is wrapped under "value" and a bare object becomes the
    // data itself. A bare number, text or boolean is dropped and leaves only the success flag.
    answer.success = statusOk;
    if (value.is_array())
        answer.data = Json{{"value", value}};
    else if (value.is_object())
        answer.data = value;
    return answer;
}

// Bodies up to kParseInlineBytes are parsed at once on the calling thread. For larger ones the
// exception is caught on the worker and rethrown after the wait, so callers meet the same
// ApiException whatever the size.
QCoro::Task<ApiResponse> ApiClient::parseAside(HttpResponse response)
{
    if (response.body.size() <= kParseInlineBytes)
        co_return parse(response);
    struct Parsed {
        ApiResponse answer;
        std::exception_ptr failure;
    };
    // A named future: GCC 12 frees a closure temporary inside a co_await
    // expression too early.
    QFuture<Parsed> parsing = QtConcurrent::run([response = std::move(response)] {
        Parsed out;
        try {
            out.answer = parse(response);
        } catch (...) {
            out.failure = std::current_exception();
        }
        return out;
    });
    Parsed parsed = co_await parsing;
    if (parsed.failure)
        std::rethrow_exception(parsed.failure);
    co_return std::move(parsed.answer);
}

// Any failure while reading becomes an empty result, so a broken cache looks like a missing entry
// and the caller goes on to report the network failure itself.
QCoro::Task<std::optional<ApiResponse>> ApiClient::readCache(QString key)
{
    return orFallback(readCacheOrThrow(std::move(key)), std::optional<ApiResponse>());
}

// Takes both arguments by value because request starts it without waiting and may have finished
// before the write does. The try block covers building the entry as well as storing it.
QCoro::Task<> ApiClient::writeCache(QString key, ApiResponse response)
{
    try {
        Json entry = Json::object();
        entry["success"] = response.success;
        entry["message"] = response.message.toStdString();
        entry["data"] = response.data ? std::move(*response.data) : Json(nullptr);
        co_await api_deps::cacheWrite(key, std::move(entry));
    } catch (...) {
        // A cache that cannot be written only costs an offline answer.
    }
}

// Writes each part as a boundary line, its headers, an empty line and the untouched data, then the
// closing boundary. The data is not searched for the boundary, so the caller must choose one that
// will not occur in it. A plain field without a content type gets no Content-Type line.
QByteArray ApiClient::encodeMultipart(const std::vector<MultipartPart>& parts, const QByteArray& boundary)
{
    // Names and file names are quoted; quotes and line breaks in them would
    // end the header, so they are escaped.
    const auto quoted = [](const QString& s) {
        QByteArray out = s.toUtf8();
        // The backslash is doubled first, then quotes and line breaks become percent codes: a"b is
        // sent as a%22b.
        out.replace("\\", "\\\\").replace("\"", "%22").replace("\r", "%0D").replace("\n", "%0A");
        return out;
    };
    QByteArray body;
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + quoted(part.name) + "\"";
        QString contentType = part.contentType;
        if (!part.fileName.isEmpty()) {
            // Only the last path component is sent, so /home/u/pic.png goes out as pic.png and the
            // local folder names stay on this computer.
            body += "; filename=\"" + quoted(QFileInfo(part.fileName).fileName()) + "\"";
            if (contentType.isEmpty())
                contentType = QStringLiteral("application/octet-stream");
        }
        body += "\r\n";
        if (!contentType.isEmpty())
            body += "Content-Type: " + contentType.toUtf8() + "\r\n";
        body += "\r\n";
        body += part.data;
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

// Runs the numbered steps in order and calls itself at most once, after a 401. Failures of the
// renewal pass straight to the caller. The parameters are values because the coroutine outlives
// the call expression that started it.
QCoro::Task<ApiResponse> ApiClient::request(QString path, ApiRequestOptions options)
{
    // 1. Renew a token that is about to expire before anything is sent.
    if (options.authenticated)
        co_await refreshIfNeeded();
    if (options.abort && options.abort->isAborted())
        throw ApiException(0, QStringLiteral("Request aborted"));

    // 2. The address (HTTPS only).
    const QUrl url = uri(path, options.query);

    // 3. Headers; a later entry of the same name replaces an earlier one.
    const api_deps::Session session = co_await api_deps::readSession();
    // The order gives the precedence: callers can replace the JSON type, as upload does, but the
    // bearer token is set last and wins over an Authorization header of theirs. Without a stored
    // token the request still goes out, just without that header.
    HttpHeaders headers;
    setHeader(headers, "Content-Type", "application/json");
    setHeader(headers, "X-Correlation-Id", api_deps::runId().toUtf8());
    for (const auto& [name, value] : options.headers)
        setHeader(headers, name.toUtf8(), value.toUtf8());
    if (options.authenticated && session.token && !session.token->isEmpty())
        setHeader(headers, "Authorization", "Bearer " + session.token->toUtf8());

    // 4. Only an authenticated GET is answered from the cache when offline.
    const QByteArray method = options.method.toUpper().toUtf8();
    // An empty key means "do not cache" in the later steps. The user id is part of the key, so
    // accounts on one computer do not see each other's answers, and the full address keeps
    // different queries apart.
    QString cacheKey;
    if (options.authenticated && options.offlineCache && method == "GET" && !options.sink) {
        cacheKey = QStringLiteral("resp:") + session.userId.value_or(QString()) + QLatin1Char(':') +
            url.toString(QUrl::FullyEncoded);
    }

    // 5. Send. Every method goes out as itself; DELETE carries no body
    // unless the caller asks for it.
    HttpRequest http;
    // If several bodies are given, only one is sent: rawBody comes before textBody, and textBody
    // before the JSON body.
    http.method = method;
    http.url = url;
    http.headers = headers;
    if (method != "DELETE" || options.deleteWithBody) {
        if (options.rawBody)
            http.body = *options.rawBody;
        else if (options.textBody)
            http.body = options.textBody->toUtf8();
        else if (options.body)
            http.body = QByteArray::fromStdString(options.body->dump());
    }
    HttpSendOptions sendOptions;
    sendOptions.timeout = options.timeout;
    sendOptions.sink = options.sink;
    sendOptions.onUploadProgress = options.onUploadProgress;
    sendOptions.onDownloadProgress = options.onDownloadProgress;
    sendOptions.maxBodyBytes = options.maxBodyBytes;
    sendOptions.abort = options.abort;

    // The handlers only record what happened, because C++ forbids co_await inside a catch block
    // and the fallback below has to wait for the cache. The too-large case is kept in its own
    // variable and so never reaches that fallback.
    HttpResponse response;
    std::exception_ptr transportFailure;
    QString failureText;
    bool isTimeout = false;
    std::optional<BodyTooLargeError> tooLarge;
    try {
        response = co_await pinnedHttp().send(http, sendOptions);
    } catch (const BodyTooLargeError& e) {
        tooLarge = e;
    } catch (const TransportError& e) {
        transportFailure = std::current_exception();
        failureText = e.text();
        isTimeout = e.kind() == TransportError::Kind::timeout;
    } catch (const std::exception& e) {
        transportFailure = std::current_exception();
        failureText = QString::fromUtf8(e.what());
    }

    // An answer too large to be one of ours: not cached, not parsed, and not
    // a network problem the user could fix.
    if (tooLarge) {
        // Whole units, rounded down: the default limit reads "8 MiB" and the upload limit "256
        // KiB".
        const qint64 limit = tooLarge->limit();
        const QString size = limit >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(limit / (1024 * 1024))
                                                  : QStringLiteral("%1 KiB").arg(limit / 1024);
        const QString text = QStringLiteral("Invalid response: the answer is larger than ") + size;
        api_deps::reportError(text, std::make_exception_ptr(*tooLarge), QStringLiteral("api.tooLarge"),
                              {{QStringLiteral("path"), path}});
        throw ApiException(tooLarge->status(), text);
    }

    // 6. Transport failure. One the caller asked for is no network problem:
    // no notice, no report and no stale answer from the cache.
    if (transportFailure && options.abort && options.abort->isAborted())
        throw ApiException(0, QStringLiteral("Request aborted"));
    if (transportFailure) {
        // A cached answer is returned before the notice and the report, so the user sees neither
        // and the caller cannot tell it from a fresh one. A caller that must not act on old data
        // has to switch offlineCache off.
        const QString kind = TransportError::classify(failureText, isTimeout);
        if (!cacheKey.isEmpty()) {
            const auto cached = co_await readCache(cacheKey);
            if (cached)
                co_return *cached;
        }
        showTransportNotice(kind);
        api_deps::reportError(failureText, transportFailure, QStringLiteral("api.transport"),
                              {{QStringLiteral("path"), path}, {QStringLiteral("kind"), kind}});
        throw ApiException(0,
                           kind == QLatin1String("offline") ? QStringLiteral("No internet connection")
                                                            : QStringLiteral("Network error"));
    }

    // 7. The envelope. A large body is decoded off the UI thread, which
    // keeps drawing meanwhile.
    const ApiResponse answer = co_await parseAside(response);

    // 8. One renewal and one repetition after a 401.
    if (response.status == 401 && options.authenticated && options.allowRetry && options.autoHandleUnauthorized) {
        // The repetition renews nothing by itself but reads the session again and so picks up the
        // new token. With allowRetry off, a second 401 skips this branch and is handled as an
        // ordinary answer, which rules out an endless loop.
        api_deps::telemetry(QStringLiteral("accessTokenExpired"),
                            {{QStringLiteral("trigger"), QStringLiteral("401:") + path}});
        co_await refreshToken();
        ApiRequestOptions again = options;
        again.allowRetry = false;
        co_return co_await request(path, again);
    }

    // 9. Success.
    if (answer.success) {
        // The answer does not wait for the cache. A large one is copied for
        // it beside the UI thread, as it was decoded.
        if (!cacheKey.isEmpty() && response.body.size() > kParseInlineBytes) {
            // The lambda may hold a reference to answer because this coroutine, and with it the
            // variable, stays suspended until the copy is finished.
            QFuture<ApiResponse> copying = QtConcurrent::run([&answer] { return answer; });
            ApiResponse copy = co_await copying;
            spawnGuarded(writeCache(cacheKey, std::move(copy)), QStringLiteral("api.cache"));
        } else if (!cacheKey.isEmpty()) {
            spawnGuarded(writeCache(cacheKey, answer), QStringLiteral("api.cache"));
        }
        co_return answer;
    }

    // 10. Failure.
    if (response.status >= 500 || response.status == 401 || response.status == 403) {
        // Server errors, 401 and 403 are reported; others, such as a 404 or a 200 whose envelope
        // says false, only throw. The exception carries the real status, so that last case reaches
        // the caller as ApiException with status 200.
        const QString message = answer.message.isEmpty() ? QStringLiteral("(no message)") : answer.message;
        api_deps::reportError(QStringLiteral("API %1 on %2: %3").arg(response.status).arg(path, message), nullptr,
                              QStringLiteral("api.http"),
                              {{QStringLiteral("path"), path},
                               {QStringLiteral("status"), QString::number(response.status)},
                               {QStringLiteral("method"), QString::fromUtf8(method)}});
    }
    throw ApiException(response.status, answer.message.isEmpty() ? QStringLiteral("Request failed") : answer.message);
}

// Encodes the parts once into rawBody, so a repetition after a 401 sends the same bytes under the
// same boundary. The time-out uses whole division: a 600 KiB body counts as two steps and gets 14
// seconds, while anything under 256 KiB stays at 12.
QCoro::Task<ApiResponse> ApiClient::upload(QString path, std::vector<MultipartPart> parts,
                                           std::function<void(qint64, qint64)> onProgress, ApiQuery query,
                                           QString method)
{
    // 64 random bits in hexadecimal make it very unlikely that the boundary occurs in the uploaded
    // data, which encodeMultipart does not check.
    QByteArray boundary = "casoru-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    ApiRequestOptions options;
    options.method = method;
    options.query = std::move(query);
    options.rawBody = encodeMultipart(parts, boundary);
    options.headers = {{QStringLiteral("Content-Type"),
                        QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary)}};
    options.onUploadProgress = std::move(onProgress);
    // Uploads may be large: the time-out grows with the body (12 s plus one
    // second per 256 KiB).
    options.timeout = std::chrono::milliseconds(12000 + 1000 * (options.rawBody->size() / (256 * 1024)));
    options.maxBodyBytes = ApiRequestOptions::kUploadAnswerMaxBytes;
    co_return co_await request(std::move(path), std::move(options));
}

// Sends an authenticated GET with the default time-out. The sink is a plain pointer that the
// caller owns and must keep alive until the task ends. Setting it also keeps the request out of
// the cache; with a null sink this is an ordinary cached GET.
QCoro::Task<ApiResponse> ApiClient::download(QString path, QIODevice* sink,
                                             std::function<void(qint64, qint64)> onProgress, ApiQuery query)
{
    ApiRequestOptions options;
    options.query = std::move(query);
    options.sink = sink;
    options.onDownloadProgress = std::move(onProgress);
    co_return co_await request(std::move(path), std::move(options));
}

}  // namespace casoru
