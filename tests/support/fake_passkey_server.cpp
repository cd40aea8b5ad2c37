/*
 * Runs sign-in and registration as two-step ceremonies over backend routes: a begin call stores a
 * challenge, and the matching complete call checks the client's answer against it. Sign-in
 * challenges are kept per session id, while registration has one slot. Both kinds of ceremony draw
 * on the same counter and on the public credentials list, which registration extends, sign-in
 * stamps with a time of use, and the list and delete routes read or shrink. Failed checks in the
 * completions mostly leave a short reason in rejections besides the 400 answer.
 */
#include "tests/support/fake_passkey_server.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace casoru::testing {
namespace {

// A value that is missing or not a string decodes to empty bytes instead of throwing, so a
// malformed field fails in the comparison that follows and is reported there.
QByteArray b64uDecode(const Json& v)
{
    if (!v.is_string())
        return {};
    return QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>()),
                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::string b64u(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

FakeResponse refused(const QString& why)
{
    return FakeResponse::json(400, Json{{"success", false}, {"message", why.toStdString()}});
}

}  // namespace

// The routes capture this and are not removed here, so the object must stay alive, at the same
// address, for as long as the backend may serve these paths.
FakePasskeyServer::FakePasskeyServer(FakeBackend& backend, QString rp) : rpId(std::move(rp))
{
    backend.route("POST", "/Passkey/authenticate/begin",
                  [this](const RecordedRequest& r) { return authenticateBegin(r); });
    backend.route("POST", "/Passkey/authenticate/complete",
                  [this](const RecordedRequest& r) { return authenticateComplete(r); });
    backend.route("POST", "/Passkey/register/begin", [this](const RecordedRequest& r) { return registerBegin(r); });
    backend.route("POST", "/Passkey/register/complete",
                  [this](const RecordedRequest& r) { return registerComplete(r); });
    backend.route("GET", "/Passkey/list", [this](const RecordedRequest& r) { return list(r); });
    backend.route("DELETE", "/Passkey/*", [this](const RecordedRequest& r) { return remove(r); });
}

// Stops at the first mismatch and records only that one. Bytes that are not a JSON object parse to
// an empty object, so they are reported as a wrong type.
bool FakePasskeyServer::checkClientData(const Json& response, const char* type, const QString& challenge)
{
    const QByteArray raw = b64uDecode(response.value("clientDataJSON", Json()));
    const QJsonObject data = QJsonDocument::fromJson(raw).object();
    if (data.value("type").toString() != QLatin1String(type)) {
        rejections.append("client data type");
        return false;
    }
    if (data.value("challenge").toString() != challenge) {
        rejections.append("challenge");
        return false;
    }
    if (data.value("origin").toString() != QStringLiteral("https://") + rpId) {
        rejections.append("origin");
        return false;
    }
    return true;
}

FakeResponse FakePasskeyServer::authenticateBegin(const RecordedRequest& r)
{
    // Returns before the counter moves, so no ceremony is left pending.
    if (beginGivesNoData)
        return FakeResponse::envelope(nullptr);
    // The values are predictable: the first ceremony is "ceremony-1" and its challenge is the
    // base64url form of "challenge-ceremony-1". The number differs per ceremony, which keeps the
    // challenges distinct.
    const QString sessionId = QStringLiteral("ceremony-%1").arg(++counter_);
    const QString challenge = QString::fromStdString(b64u(QByteArray("challenge-") + sessionId.toUtf8()));
    pendingSignIns_.insert(sessionId, challenge);
    Json allow = Json::array();
    const QString username = r.json.is_object() && r.json.contains("username")
        ? QString::fromStdString(r.json["username"].get<std::string>())
        : QString();
    // Without a username the allow list stays empty, which in WebAuthn leaves the choice to
    // passkeys the authenticator can discover itself. With one, all stored credentials are
    // offered; the name is not compared with their userId.
    if (!username.isEmpty()) {
        for (const Credential& c : credentials)
            allow.push_back({{"type", "public-key"}, {"id", b64u(c.id)}});
    }
    Json options = {{"challenge", challenge.toStdString()},
                    {"rpId", rpId.toStdString()},
                    {"timeout", 60000},
                    {"userVerification", "preferred"},
                    {"allowCredentials", allow}};
    return FakeResponse::envelope({{"sessionId", sessionId.toStdString()}, {"options", options}});
}

FakeResponse FakePasskeyServer::authenticateComplete(const RecordedRequest& r)
{
    const Json& body = r.json;
    const QString sessionId = QString::fromStdString(body.value("sessionId", std::string()));
    if (!pendingSignIns_.contains(sessionId)) {
        rejections.append("unknown ceremony");
        return refused("Unknown ceremony");
    }
    // take() removes the challenge before the remaining checks, so a session id works once even
    // when the completion fails; a second try with it is an unknown ceremony.
    const QString challenge = pendingSignIns_.take(sessionId);
    const Json assertion = body.value("assertionResponse", Json::object());
    const Json response = assertion.value("response", Json::object());
    if (assertion.value("type", std::string()) != "public-key") {
        rejections.append("type");
        return refused("Bad assertion");
    }
    if (!checkClientData(response, "webauthn.get", challenge))
        return refused("Bad client data");
    const QByteArray authData = b64uDecode(response.value("authenticatorData", Json()));
    // Authenticator data begins with the 32-byte SHA-256 of the rpId. Shorter data gives a shorter
    // left() and so cannot match.
    if (authData.left(32) != QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256)) {
        rejections.append("rpIdHash");
        return refused("Bad authenticator data");
    }
    const QByteArray id = b64uDecode(assertion.value("rawId", Json()));
    // The iterator is not const because the matching entry gets its lastUsedAt set in place below,
    // where list() later reads it.
    const auto known =
        std::find_if(credentials.begin(), credentials.end(), [&](const Credential& c) { return c.id == id; });
    if (known == credentials.end()) {
        rejections.append("unknown credential");
        return refused("Unknown credential");
    }
    const QByteArray clientData = b64uDecode(response.value("clientDataJSON", Json()));
    // The hash is taken over the client data bytes as received, not over JSON written out again,
    // since another key order or spacing would change it. The fake key has to produce the same
    // "sig:" prefix followed by the raw digest.
    const QByteArray expected = QByteArray("sig:") + QCryptographicHash::hash(clientData, QCryptographicHash::Sha256);
    if (b64uDecode(response.value("signature", Json())) != expected) {
        rejections.append("signature");
        return refused("Bad signature");
    }
    known->lastUsedAt = QStringLiteral("2025-03-09T10:00:00Z");
    // The number is the counter's current value, not that of the ceremony being completed: after
    // two begins, completing "ceremony-1" yields "passkey-token-2".
    const std::string token = "passkey-token-" + std::to_string(counter_);
    Json session = pascalCaseSession ? Json{{"Token", token},
                                            {"RefreshToken", "passkey-refresh"},
                                            {"UserId", known->userId.toStdString()},
                                            {"Role", "user"},
                                            {"ExpireDate", "2099-01-01T00:00:00Z"},
                                            {"RefreshTokenExpireDate", "2099-02-01T00:00:00Z"}}
                                     : Json{{"token", token},
                                            {"refreshToken", "passkey-refresh"},
                                            {"userId", known->userId.toStdString()},
                                            {"role", "user"},
                                            {"expireDate", "2099-01-01T00:00:00Z"},
                                            {"refreshTokenExpireDate", "2099-02-01T00:00:00Z"}};
    return FakeResponse::envelope(session);
}

FakeResponse FakePasskeyServer::registerBegin(const RecordedRequest& r)
{
    // Only the scheme prefix is looked at, so a test may send whatever token it likes; the other
    // signed-in routes do the same.
    if (!r.header("authorization").startsWith(QLatin1String("Bearer ")))
        return FakeResponse::json(401, Json{{"success", false}, {"message", "Unauthorized"}});
    // There is one slot, so a second begin replaces the first challenge and a completion for the
    // earlier one is refused. The counter is shared with sign-in: after one sign-in begin, this is
    // the encoding of "register-2".
    pendingRegistration_ = QString::fromStdString(b64u(QByteArray("register-") + QByteArray::number(++counter_)));
    // Lists the ids already stored so that an authenticator can decline to make a second passkey
    // for the same account.
    Json exclude = Json::array();
    for (const Credential& c : credentials)
        exclude.push_back({{"type", "public-key"}, {"id", b64u(c.id)}});
    Json options = {{"challenge", pendingRegistration_.toStdString()},
                    {"rp", {{"id", rpId.toStdString()}, {"name", "CaSORU"}}},
                    {"user", {{"id", b64u(userId.toUtf8())}, {"name", "ana@example.com"}, {"displayName", "Ana"}}},
                    {"excludeCredentials", exclude},
                    {"authenticatorSelection", {{"residentKey", "required"}, {"userVerification", "preferred"}}},
                    {"pubKeyCredParams", Json::array({{{"type", "public-key"}, {"alg", -7}}})},
                    {"timeout", 60000},
                    {"attestation", "none"}};
    return FakeResponse::envelope(options);
}

FakeResponse FakePasskeyServer::registerComplete(const RecordedRequest& r)
{
    if (!r.header("authorization").startsWith(QLatin1String("Bearer ")))
        return FakeResponse::json(401, Json{{"success", false}, {"message", "Unauthorized"}});
    // Answers before the pending challenge is touched, so the same ceremony can still be completed
    // once the flag is cleared.
    if (registerCompleteGivesNoData)
        return FakeResponse::envelope(nullptr);
    const Json attestation = r.json.value("attestationResponse", Json::object());
    const Json response = attestation.value("response", Json::object());
    // The empty test comes first because an empty stored challenge would equal a missing one in
    // the client data. That refusal adds no entry to rejections. A client data mismatch leaves the
    // challenge pending, unlike in sign-in.
    if (pendingRegistration_.isEmpty() || !checkClientData(response, "webauthn.create", pendingRegistration_))
        return refused("Bad client data");
    // Spent as soon as the client data matches, so a refusal of the attestation object below still
    // requires a new begin.
    pendingRegistration_.clear();
    const QByteArray object = b64uDecode(response.value("attestationObject", Json()));
    // The three entries a relying party reads, in the order WebAuthn writes them.
    if (!object.startsWith(QByteArray::fromHex("a363666d74")) || !object.contains("attStmt") ||
        !object.contains("authData")) {
        rejections.append("attestation object");
        return refused("Bad attestation object");
    }
    Credential c;
    // The id comes from rawId, not from the authenticator data, which is only searched for by name
    // above and not parsed.
    c.id = b64uDecode(attestation.value("rawId", Json()));
    c.userId = userId;
    c.deviceName = QString::fromStdString(r.json.value("deviceName", std::string()));
    c.createdAt = QStringLiteral("2025-02-03T12:00:00Z");
    credentials.append(c);
    return FakeResponse::envelope({{"credentialId", b64u(c.id)}});
}

FakeResponse FakePasskeyServer::list(const RecordedRequest& r)
{
    if (!r.header("authorization").startsWith(QLatin1String("Bearer ")))
        return FakeResponse::json(401, Json{{"success", false}, {"message", "Unauthorized"}});
    Json items = Json::array();
    for (const Credential& c : credentials) {
        Json item = {{"credentialId", b64u(c.id)}};
        // Empty fields are left out instead of being sent as empty strings, so a passkey that has
        // not signed in yet has no lastUsedAt key.
        if (!c.deviceName.isEmpty())
            item["deviceName"] = c.deviceName.toStdString();
        if (!c.createdAt.isEmpty())
            item["createdAt"] = c.createdAt.toStdString();
        if (!c.lastUsedAt.isEmpty())
            item["lastUsedAt"] = c.lastUsedAt.toStdString();
        items.push_back(item);
    }
    items.push_back("not a passkey");  // entries that are not maps are dropped
    return FakeResponse::envelope(Json{{listUnderData ? "data" : "items", items}});
}

FakeResponse FakePasskeyServer::remove(const RecordedRequest& r)
{
    if (!r.header("authorization").startsWith(QLatin1String("Bearer ")))
        return FakeResponse::json(401, Json{{"success", false}, {"message", "Unauthorized"}});
    if (deleteRefuses)
        return FakeResponse::envelope(nullptr, false, "Not allowed");
    // The credential id is the rest of the path after the prefix, in the same unpadded base64url
    // form that list() sends.
    const QByteArray id = QByteArray::fromBase64(r.path.mid(QStringLiteral("/Passkey/").size()).toLatin1(),
                                                 QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const qsizetype before = credentials.size();
    credentials.erase(
        std::remove_if(credentials.begin(), credentials.end(), [&](const Credential& c) { return c.id == id; }),
        credentials.end());
    // The flag reports whether the list shrank: an id that matches nothing leaves the size as it
    // was and passes false, with no message.
    return FakeResponse::envelope(nullptr, credentials.size() < before, {});
}

}  // namespace casoru::testing
