/*
 * Runs WebAuthn sign-in and registration against a security key: JSON options from the service go
 * in, a JSON credential answer comes out. authenticate and registerCredential follow the same
 * path: check the options, build the client data, ask FidoAuthenticator, and encode its byte
 * results as base64url. Options that fail a check raise PasskeyError before the key is asked, and
 * errors of the key are translated by fromFido. Within one call the same client data bytes must
 * travel from the request into the response.
 */
#include "app/shared/services/passkey_platform.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <libpsl.h>

#include "app/core/service_registry.h"
#include "app/platform/app_config.h"
#include "app/platform/fido_authenticator.h"

namespace casoru {
namespace {

using Json = PasskeyPlatform::Json;

constexpr int defaultTimeoutMs = 60000;
constexpr int maxTimeoutMs = 600000;

[[noreturn]] void invalid(const std::string& message)
{
    throw PasskeyError(PasskeyError::Kind::invalidOptions, message);
}

// A value of another type counts as missing here, and so does a key looked up in something that is
// not an object; each caller decides whether missing is an error.
std::optional<QString> text(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

int timeoutOf(const Json& options)
{
    const auto it = options.find("timeout");
    if (it == options.end() || !it->is_number())
        return defaultTimeoutMs;
    const double ms = it->get<double>();
    // Written as a negation so that NaN takes the default along with zero and negative values.
    // Above the maximum, 900000 is cut to 600000; that comparison precedes the cast because a
    // double too large for int has no defined conversion.
    if (!(ms > 0))
        return defaultTimeoutMs;
    return ms > maxTimeoutMs ? maxTimeoutMs : static_cast<int>(ms);
}

// Checks that the challenge decodes, and hands out the text as it was received: the client data
// must repeat the service's own spelling, so it is not encoded anew. Padding is refused here,
// unlike in credential ids and the user id.
QByteArray challengeOf(const Json& options, QString* textOut)
{
    const auto challenge = text(options, "challenge");
    if (!challenge || challenge->isEmpty())
        invalid("The passkey request has no challenge");
    const auto bytes = PasskeyPlatform::decodeBase64Url(*challenge, false);
    if (!bytes)
        invalid("The passkey challenge is not base64url");
    *textOut = *challenge;
    return *bytes;
}

// Credential ids of a descriptor list ("allowCredentials", "excludeCredentials").
QList<QByteArray> credentialIds(const Json& options, const char* key)
{
    QList<QByteArray> ids;
    const auto it = options.find(key);
    if (it == options.end() || it->is_null())
        return ids;
    if (!it->is_array())
        invalid(std::string("The passkey request's ") + key + " is not a list");
    for (const Json& d : *it) {
        if (!d.is_object())
            continue;
        const auto type = text(d, "type");
        // An entry without a type, or with one that is not text, is read as a public key; only a
        // different named type is skipped.
        if (type && *type != QLatin1String("public-key"))
            continue;
        const auto id = text(d, "id");
        const auto bytes = id ? PasskeyPlatform::decodeBase64Url(*id, true) : std::nullopt;
        // One undecodable or empty id fails the whole request instead of being left out of the
        // list.
        if (!bytes || bytes->isEmpty())
            invalid(std::string("A credential id in ") + key + " is not base64url");
        ids.append(*bytes);
    }
    return ids;
}

// The relying party the options name, refused before any key is asked
// when it is not this service's: a server (or whoever answers for it) must
// not get assertions made for another site.
void checkRelyingParty(const QString& rpId)
{
    if (!PasskeyPlatform::relyingPartyAllowed(rpId, QUrl(apiBaseUrl()).host()))
        invalid("The passkey request names a relying party that is not this service");
}

bool requiresUserVerification(const std::optional<QString>& value)
{
    // Only "required" gives true; "preferred", "discouraged" and a missing value all give false.
    return value && *value == QLatin1String("required");
}

PasskeyError fromFido(const FidoError& e)
{
    using K = FidoError::Kind;
    // A timeout is reported as a cancellation too, so callers that act on the kind treat both
    // alike and only the message tells them apart.
    switch (e.kind()) {
    case K::noDevice: return PasskeyError(PasskeyError::Kind::notAvailable, "No security key is connected");
    case K::cancelled: return PasskeyError(PasskeyError::Kind::cancelled, "Passkey request canceled");
    case K::timedOut:
        return PasskeyError(PasskeyError::Kind::cancelled,
                            "Passkey request canceled: the security key was not touched in time");
    default: return PasskeyError(PasskeyError::Kind::failed, e.what());
    }
}

// --- a CBOR writer for the attestation object's three entries -------------

void cborHead(QByteArray& out, unsigned major, quint64 value)
{
    // The top three bits hold the major type and the low five the value or a width marker: 24 to
    // 27 announce 1, 2, 4 or 8 big-endian bytes. The shortest form is chosen. A byte string of 196
    // bytes gets the head 0x58 0xc4, one of 300 gets 0x59 0x01 0x2c.
    const char m = static_cast<char>(major << 5);
    if (value < 24) {
        out.append(static_cast<char>(m | static_cast<char>(value)));
    } else if (value <= 0xff) {
        out.append(static_cast<char>(m | 24));
        out.append(static_cast<char>(value));
    } else if (value <= 0xffff) {
        out.append(static_cast<char>(m | 25));
        for (int s = 8; s >= 0; s -= 8)
            out.append(static_cast<char>((value >> s) & 0xff));
    } else if (value <= 0xffffffffULL) {
        out.append(static_cast<char>(m | 26));
        for (int s = 24; s >= 0; s -= 8)
            out.append(static_cast<char>((value >> s) & 0xff));
    } else {
        out.append(static_cast<char>(m | 27));
        for (int s = 56; s >= 0; s -= 8)
            out.append(static_cast<char>((value >> s) & 0xff));
    }
}

void cborText(QByteArray& out, const QByteArray& utf8)
{
    cborHead(out, 3, static_cast<quint64>(utf8.size()));
    out.append(utf8);
}

void cborBytes(QByteArray& out, const QByteArray& bytes)
{
    cborHead(out, 2, static_cast<quint64>(bytes.size()));
    out.append(bytes);
}

}  // namespace

PasskeyPlatform& PasskeyPlatform::instance()
{
    return ServiceRegistry::current().get<PasskeyPlatform>();
}

// Empty text decodes to empty bytes, not to none, so callers that need content test for that
// themselves.
std::optional<QByteArray> PasskeyPlatform::decodeBase64Url(const QString& text, bool allowPadding)
{
    static const QRegularExpression unpadded(QStringLiteral("^[A-Za-z0-9_-]*$"));
    static const QRegularExpression padded(QStringLiteral("^[A-Za-z0-9_-]*={0,2}$"));
    if (!(allowPadding ? padded : unpadded).match(text).hasMatch())
        return std::nullopt;
    QString body = text;
    while (body.endsWith(QLatin1Char('=')))
        body.chop(1);
    // Four characters carry three bytes, so a remainder of one holds only six bits and cannot be a
    // byte; remainders of two and three give one and two bytes.
    if (body.size() % 4 == 1)
        return std::nullopt;
    // Padding, once used, must fill the last group: "QUI=" decodes to "AB", "QUI==" is refused.
    if (body.size() != text.size() && text.size() % 4 != 0)
        return std::nullopt;
    const auto result = QByteArray::fromBase64Encoding(body.toLatin1(),
                                                       QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

QString PasskeyPlatform::encodeBase64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray PasskeyPlatform::clientDataJson(const char* type, const QString& challenge, const QString& rpId)
{
    Json data = Json::object();
    data["type"] = type;
    data["challenge"] = challenge.toStdString();
    data["origin"] = (QStringLiteral("https://") + rpId).toStdString();
    data["crossOrigin"] = false;
    return QByteArray::fromStdString(data.dump());
}

bool PasskeyPlatform::relyingPartyAllowed(const QString& rpId, const QString& apiHost)
{
    const QString host = apiHost.trimmed().toLower();
    const QString rp = rpId.trimmed().toLower();
    // The last test refuses an id with capitals or outer spaces rather than normalising it, since
    // the callers go on to use the text they passed in.
    if (host.isEmpty() || rp.isEmpty() || rp != rpId)
        return false;
    if (rp == host)
        return true;
    // An IP address has no parent domain, though its text can end in a dot and the given id. The
    // dot put before the id makes the suffix begin at a label: "ample.com" does not fit
    // "api.example.com".
    if (!QHostAddress(host).isNull() || !host.endsWith(QLatin1Char('.') + rp))
        return false;
    // The public suffix list the system ships (kept current by its package),
    // else the copy built into the library.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    if (!list)
        return false;
    // Both names go to their ASCII form so that the comparison below sees one spelling.
    // registrable points into hostAce, which must therefore live until the copy is made.
    const QByteArray hostAce = QUrl::toAce(host);
    const QByteArray rpAce = QUrl::toAce(rp);
    const char* registrable = psl_registrable_domain(list, hostAce.constData());
    if (!registrable)
        return false;
    const QByteArray domain(registrable);
    // For host "api.eu.example.com" the registrable domain is "example.com", so "example.com" and
    // "eu.example.com" pass, while "com" fails although it is a suffix of the host.
    return rpAce == domain || rpAce.endsWith('.' + domain);
}

QByteArray PasskeyPlatform::attestationObject(const QString& format, const QByteArray& attestationStatement,
                                              const QByteArray& authenticatorData)
{
    QByteArray out;
    // Gives the head 0xa3, a map of three entries. Their order follows the CTAP2 canonical rule,
    // shorter keys first: 3, 7 and 8 characters.
    cborHead(out, 5, 3);
    cborText(out, "fmt");
    cborText(out, format.toUtf8());
    cborText(out, "attStmt");
    // The statement is already CBOR and goes in unwrapped; 0xa0 is an empty map, because the key
    // must be followed by a value.
    out.append(attestationStatement.isEmpty() ? QByteArray(1, static_cast<char>(0xa0)) : attestationStatement);
    cborText(out, "authData");
    cborBytes(out, authenticatorData);
    return out;
}

QCoro::Task<bool> PasskeyPlatform::isAvailable()
{
    try {
        const bool present = co_await FidoAuthenticator::instance().hasDevice();
        co_return present;
    } catch (...) {
        // Any failure to look counts as no key, so awaiting the answer does not throw for a key
        // that cannot be reached.
        co_return false;
    }
}

QCoro::Task<Json> PasskeyPlatform::authenticate(Json options)
{
    if (!options.is_object())
        invalid("The passkey request options are not a map");
    QString challenge;
    // The decoded bytes are dropped; the call is made for its check and for the text.
    challengeOf(options, &challenge);
    const auto rpId = text(options, "rpId");
    if (!rpId || rpId->isEmpty())
        invalid("The passkey request names no relying party");
    checkRelyingParty(*rpId);

    FidoAssertionRequest request;
    request.rpId = *rpId;
    request.clientDataJson = clientDataJson("webauthn.get", challenge, *rpId);
    request.allowCredentials = credentialIds(options, "allowCredentials");
    request.userVerification = requiresUserVerification(text(options, "userVerification"));
    request.timeoutMs = timeoutOf(options);

    FidoAssertion assertion;
    try {
        assertion = co_await FidoAuthenticator::instance().getAssertion(request);
    } catch (const FidoError& e) {
        throw fromFido(e);
    }
    if (assertion.credentialId.isEmpty())
        throw PasskeyError(PasskeyError::Kind::failed, "The security key named no credential");

    const QString id = encodeBase64Url(assertion.credentialId);
    Json response = Json::object();
    response["clientDataJSON"] = encodeBase64Url(request.clientDataJson).toStdString();
    response["authenticatorData"] = encodeBase64Url(assertion.authenticatorData).toStdString();
    response["signature"] = encodeBase64Url(assertion.signature).toStdString();
    // A key that keeps no user handle answers none; the service reads an
    // empty text as a malformed handle, so it goes as null.
    response["userHandle"] =
        assertion.userHandle.isEmpty() ? Json(nullptr) : Json(encodeBase64Url(assertion.userHandle).toStdString());
    Json out = Json::object();
    out["id"] = id.toStdString();
    // JSON cannot carry raw bytes, so rawId repeats the encoded id.
    out["rawId"] = id.toStdString();
    out["type"] = "public-key";
    out["response"] = std::move(response);
    out["extensions"] = Json::object();
    co_return out;
}

QCoro::Task<Json> PasskeyPlatform::registerCredential(Json options)
{
    if (!options.is_object())
        invalid("The passkey registration options are not a map");
    const auto rp = options.find("rp");
    const auto user = options.find("user");
    if (rp == options.end() || !rp->is_object() || user == options.end() || !user->is_object())
        invalid("The passkey registration options lack the service or the user");
    QString challenge;
    challengeOf(options, &challenge);
    const auto rpId = text(*rp, "id");
    if (!rpId || rpId->isEmpty())
        invalid("The passkey registration names no relying party");
    checkRelyingParty(*rpId);
    const auto userIdText = text(*user, "id");
    const auto userId = userIdText ? decodeBase64Url(*userIdText, true) : std::nullopt;
    if (!userId || userId->isEmpty())
        invalid("The passkey user id is not base64url");

    FidoCredentialRequest request;
    request.rpId = *rpId;
    request.rpName = text(*rp, "name").value_or(QString());
    request.userId = *userId;
    request.userName = text(*user, "name").value_or(QString());
    request.userDisplayName = text(*user, "displayName").value_or(QString());
    request.clientDataJson = clientDataJson("webauthn.create", challenge, *rpId);
    request.excludeCredentials = credentialIds(options, "excludeCredentials");
    request.timeoutMs = timeoutOf(options);

    // The first key type of the service's list that a security key can make;
    // an empty list means the WebAuthn default, ES256.
    static const QList<int> supported = {-7, -8, -35, -257};
    std::optional<int> algorithm;
    const auto params = options.find("pubKeyCredParams");
    if (params == options.end() || !params->is_array() || params->empty()) {
        algorithm = -7;
    } else {
        // The service's order decides, not that of supported: algorithms -37, -257, -7 select
        // -257. A non-empty list without a match leaves algorithm empty and is refused below,
        // instead of falling back to -7.
        for (const Json& p : *params) {
            if (!p.is_object())
                continue;
            const auto type = text(p, "type");
            const auto alg = p.find("alg");
            if ((type && *type != QLatin1String("public-key")) || alg == p.end() || !alg->is_number_integer())
                continue;
            if (supported.contains(alg->get<int>())) {
                algorithm = alg->get<int>();
                break;
            }
        }
    }
    if (!algorithm)
        invalid("The service asks for a key type no security key offers");
    request.algorithm = *algorithm;

    const auto selection = options.find("authenticatorSelection");
    // Without this object both fields keep the defaults of FidoCredentialRequest.
    if (selection != options.end() && selection->is_object()) {
        const auto residentKey = text(*selection, "residentKey");
        const auto requireResidentKey = selection->find("requireResidentKey");
        // Here "preferred" counts as a wish for a resident key, and a true requireResidentKey asks
        // for one by itself.
        request.residentKey =
            (residentKey &&
             (*residentKey == QLatin1String("required") || *residentKey == QLatin1String("preferred"))) ||
            (requireResidentKey != selection->end() && requireResidentKey->is_boolean() &&
             requireResidentKey->get<bool>());
        request.userVerification = requiresUserVerification(text(*selection, "userVerification"));
    }

    FidoCredential credential;
    try {
        credential = co_await FidoAuthenticator::instance().makeCredential(request);
    } catch (const FidoError& e) {
        throw fromFido(e);
    }
    if (credential.credentialId.isEmpty() || credential.authenticatorData.isEmpty())
        throw PasskeyError(PasskeyError::Kind::failed, "The security key made no credential");

    const QString id = encodeBase64Url(credential.credentialId);
    Json transports = Json::array();
    for (const QString& t : credential.transports)
        transports.push_back(t.toStdString());
    Json response = Json::object();
    response["clientDataJSON"] = encodeBase64Url(request.clientDataJson).toStdString();
    // The key's separate parts are packed into the single CBOR object a registration answer
    // carries, then encoded like the other byte fields.
    response["attestationObject"] =
        encodeBase64Url(
            attestationObject(credential.format, credential.attestationStatement, credential.authenticatorData))
            .toStdString();
    response["transports"] = std::move(transports);
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["rawId"] = id.toStdString();
    out["type"] = "public-key";
    out["response"] = std::move(response);
    out["extensions"] = Json::object();
    co_return out;
}

}  // namespace casoru
