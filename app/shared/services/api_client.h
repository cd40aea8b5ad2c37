#pragma once
// The one REST client of the application. Every subsystem sends its JSON
// requests through ApiClient::request: the token is renewed when it is about
// to expire, the address is built under the API base (HTTPS only), the JSON
// type, the run's correlation id and the bearer token are attached, the
// answer's envelope is unwrapped, a 401 is answered by one renewal and one
// repetition, an authenticated GET falls back to the per-user response cache
// when the network fails, and every failure becomes an ApiException.
//
// The same class holds the sign-in call, the token refresh (one at a time,
// dropped when the session changed meanwhile), the cold-start grace and the
// session checks.
//
//   ApiRequestOptions o;
//   o.method = "PUT";
//   o.query = {{"userId", id}};
//   o.body = Json{{"AllowSearch", true}};
//   ApiResponse r = co_await ApiClient::request("/Setting/update-allow-search-option", o);

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/shared/services/api_response.h"

class QIODevice;

namespace casoru {

class PinnedHttpClient;
class RequestAbort;
struct HttpResponse;

// Query values in the caller's order; an entry without value is dropped (and
// removes the path's own parameter of that name).
using ApiQuery = std::vector<std::pair<QString, std::optional<QString>>>;
using ApiHeaders = std::vector<std::pair<QString, QString>>;

struct ApiRequestOptions {
    QString method = QStringLiteral("GET");  // any letter case; sent as itself
    ApiQuery query;
    std::optional<Json> body;           // sent JSON-encoded
    std::optional<QString> textBody;    // sent verbatim (UTF-8)
    std::optional<QByteArray> rawBody;  // sent verbatim (uploads)
    ApiHeaders headers;
    bool authenticated = true;
    bool allowRetry = true;
    bool autoHandleUnauthorized = true;
    // A DELETE goes without its body unless the endpoint reads one (the
    // sharing revoke names its person there).
    bool deleteWithBody = false;
    // An authenticated GET is answered from the response cache when the
    // network fails, unless the caller must not act on a stale answer (a
    // read that a write replaces whole).
    bool offlineCache = true;
    // Given: the caller may give up on the request (abort()), which then
    // fails with ApiException(0, "Request aborted") and nothing else.
    std::shared_ptr<RequestAbort> abort;

    // Streamed download: a successful body goes to sink instead of being
    // parsed (such a request is never cached).
    QIODevice* sink = nullptr;
    std::function<void(qint64 done, qint64 total)> onUploadProgress;
    std::function<void(qint64 done, qint64 total)> onDownloadProgress;
    std::chrono::milliseconds timeout{12000};
    // An answer larger than this fails with "Invalid response: …" rather
    // than being read, parsed and cached; a streamed download has no cap.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;

    static constexpr qint64 kDefaultMaxBodyBytes = 8 * 1024 * 1024;
    // An upload is answered with the stored file's address, never more.
    static constexpr qint64 kUploadAnswerMaxBytes = 256 * 1024;
};

// One part of a multipart/form-data upload.
struct MultipartPart {
    QString name;
    QByteArray data;
    QString fileName;     // empty for a plain field; only its base name is sent
    QString contentType;  // empty: text/plain for fields, application/octet-stream for files
};

class ApiClient {
public:
    // Fails with ApiException (status 0 for transport failures), or with
    // SessionExpiredException when the session cannot be renewed.
    static QCoro::Task<ApiResponse> request(QString path, ApiRequestOptions options = {});

    // A multipart/form-data POST (or PUT) with upload progress, through the
    // same checks, headers, renewal and repetition as request.
    static QCoro::Task<ApiResponse> upload(QString path, std::vector<MultipartPart> parts,
                                           std::function<void(qint64 sent, qint64 total)> onProgress = {},
                                           ApiQuery query = {}, QString method = QStringLiteral("POST"));

    // Streams a successful body into sink; answers the envelope of the answer
    // (no data for a streamed body).
    static QCoro::Task<ApiResponse> download(QString path, QIODevice* sink,
                                             std::function<void(qint64 received, qint64 total)> onProgress = {},
                                             ApiQuery query = {});

    // --- sign-in, renewal and session checks ---------------------------------
    // With requiredUserId, an answer for another user fails with
    // ApiException(403) and stores nothing.
    static QCoro::Task<> login(QString userName, QString password,
                               std::optional<QString> requiredUserId = std::nullopt);
    static QCoro::Task<> refreshToken(bool navigateOnFailure = true);
    static QCoro::Task<> refreshIfNeeded();
    static QCoro::Task<QString> freshAccessToken();
    static QCoro::Task<bool> tryRefreshToken();
    static QCoro::Task<bool> hasRefreshToken();
    static QCoro::Task<bool> hasUsableSession();

    static void beginColdStartGrace(qint64 lengthMs = 8000);
    static void endColdStartGrace();
    static bool inColdStartGrace();

    static void reportForcedLogout(bool inGrace, const QString& reason, bool refreshAttempted,
                                   std::optional<int> status = std::nullopt);
    static void notifySessionExpired();
    // Where an expired session sends the user (the sign-in screen, history
    // cleared). The navigation sits above this layer, so start-up hands it over.
    static void setSessionExpiredRoute(std::function<void()> route);

    // Expiry tests on the stored "expireDate" text (no zone = local time).
    static bool isExpiringSoon(const std::optional<QString>& expiry);
    // How long until isExpiringSoon holds for this expiry (0 when it holds
    // now); none when the expiry cannot be read.
    static std::optional<qint64> msUntilExpiringSoon(const std::optional<QString>& expiry);
    static bool isExpiredUtc(const std::optional<QString>& expiry);

    // --- the user's devices by family (api_client_devices.cpp) ----------------
    // Each listing sends GET "/<REST name>/getByUserId" with the query userId
    // (nothing at all for an empty user id) and answers the rows of the list
    // under its list key (or that key with its first letter raised), in the
    // server's order, unknown keys kept. A plug row needs an id and, when it
    // has a name key, a non-empty name; every other row needs "id" or "Id".
    // A list key holding something other than a list fails with JsonTypeError.
    static QCoro::Task<QList<Json>> getExtensionsByUser(QString userId);
    static QCoro::Task<QList<Json>> getTemperaturesByUser(QString userId);
    static QCoro::Task<QList<Json>> getVoiceHubsByUser(QString userId);
    static QCoro::Task<QList<Json>> getCoversByUser(QString userId, QString restName, QString listKey);
    static QCoro::Task<QList<Json>> getFlameDetectorsByUser(QString userId);
    static QCoro::Task<QList<Json>> getGasDetectorsByUser(QString userId);
    static QCoro::Task<QList<Json>> getSmokeDetectorsByUser(QString userId);

    // POST "/Device/register": the new device's id and token (empty texts
    // when the answer lacks them).
    struct DeviceRegistration {
        QString deviceId;
        QString deviceToken;
    };
    static QCoro::Task<DeviceRegistration> registerDevice(QString deviceName, QString deviceType, QString userId,
                                                          QString wifiSsid);
    // PUT "/Device/<deviceType>/updateDeepSleep". deviceType must be one of
    // the device families' REST names (any letter case); another word fails
    // with std::invalid_argument before anything is sent.
    static QCoro::Task<> updateDeviceDeepSleep(QString deviceId, QString deviceType, bool enabled,
                                               int offlineThresholdMinutes, int sleepIntervalMinutes, QString userId);
    // Cover commands: POST "/<controller>/<command>" with the query
    // {"userId", <idParam>: id} and no body; the answer is not read.
    static QCoro::Task<> coverCommand(QString controller, QString idParam, QString command, QString userId, QString id);
    // POST "/<controller>/setPosition" with "position" clamped to 0..100.
    static QCoro::Task<> coverSetPosition(QString controller, QString idParam, QString userId, QString id,
                                          int position);
    // The REST name a deep-sleep type word stands for, in its own spelling;
    // empty for a word that names no device family.
    static QString deviceRestName(const QString& typeWord);

    // --- voice hubs (api_client_voice_hub.cpp) --------------------------------
    // Each sends one request and lets its failure pass. The rules: GET
    // "/VoiceHub/rules/get" answers the data object (empty when none); PUT
    // "/VoiceHub/rules/upsert" sends {"voiceHubId", "rules", "enabled"}. The
    // command: POST "/VoiceHub/command" with {"command": "say", "payload"}.
    // The settings: PUT "/VoiceHub/update" naming the hub "deviceId", with
    // {"WakeWord", "Voice", "Volume", "Muted"}. The logs: GET "/VoiceHub/logs"
    // over a range ("voiceHubId" only when given), the list under "value",
    // "data", "logs" or "Logs", its objects only.
    static QCoro::Task<Json> getVoiceHubRules(QString userId, QString voiceHubId);
    static QCoro::Task<> upsertVoiceHubRules(QString userId, QString voiceHubId, QList<Json> rules, bool enabled);
    static QCoro::Task<> sendVoiceHubCommand(QString userId, QString voiceHubId, Json payload);
    static QCoro::Task<> updateVoiceHubSettings(QString userId, QString voiceHubId, QString wakeWord, QString voice,
                                                int volume, bool muted);
    static QCoro::Task<QList<Json>> getVoiceHubLogs(QDateTime from, QDateTime to,
                                                    std::optional<QString> voiceHubId = std::nullopt);

    // --- building blocks, public for their tests -------------------------------
    // The request address under the API base; ApiException without status
    // when it is not HTTPS.
    static QUrl uri(const QString& path, const ApiQuery& query);
    // The envelope reader; ApiException(status, "Invalid response") for a
    // body that is not valid in its charset.
    static ApiResponse parse(const HttpResponse& response);
    // parse, on a worker thread for a large body.
    static QCoro::Task<ApiResponse> parseAside(HttpResponse response);
    static QCoro::Task<std::optional<ApiResponse>> readCache(QString key);
    static QCoro::Task<> writeCache(QString key, ApiResponse response);
    static QByteArray encodeMultipart(const std::vector<MultipartPart>& parts, const QByteArray& boundary);

    // The one shared HTTP client, made on first use.
    static PinnedHttpClient& pinnedHttp();

    // Forgets the notice latch, the grace, the notice instant and the shared
    // client (tests).
    static void resetState();
};

}  // namespace casoru
