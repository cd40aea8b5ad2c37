#pragma once
// The passkey authenticator as the sign-in screens see it: whether one can be
// used, and the two WebAuthn ceremonies with their options and results in the
// JSON form the service speaks (PublicKeyCredentialRequestOptionsJSON /
// CreationOptionsJSON in, AuthenticationResponseJSON / RegistrationResponseJSON
// out). The bytes move through FidoAuthenticator (a security key); this class
// is the WebAuthn client around it: it checks the options, writes the client
// data, and builds the attestation object.
//
// A desktop client has no web origin; the client data names
// "https://<rpId>", the origin the service's own web pages have.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

// The authenticator's own failure: the options were refused, no key is
// connected, the user cancelled, or the key failed. A cancellation's text
// contains "canceled".
class PasskeyError : public std::runtime_error {
public:
    enum class Kind { invalidOptions, notAvailable, cancelled, failed };
    PasskeyError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    bool isCancellation() const { return kind_ == Kind::cancelled; }

private:
    Kind kind_;
};

class PasskeyPlatform {
public:
    using Json = nlohmann::ordered_json;

    static PasskeyPlatform& instance();
    // Made by the application's root (app/app_services.cpp).
    PasskeyPlatform() = default;

    // True when an authenticator is connected; any failure answers false.
    QCoro::Task<bool> isAvailable();
    // Request options → assertion {"id", "rawId", "type", "response", "extensions"}.
    QCoro::Task<Json> authenticate(Json options);
    // Creation options → attestation {"id", "rawId", "type", "response", "extensions"}.
    QCoro::Task<Json> registerCredential(Json options);

    // --- building blocks, public for their tests ---------------------------
    // Base64url without padding; with allowPadding, "=" padding is accepted.
    static std::optional<QByteArray> decodeBase64Url(const QString& text, bool allowPadding);
    static QString encodeBase64Url(const QByteArray& bytes);
    static QByteArray clientDataJson(const char* type, const QString& challenge, const QString& rpId);
    // Whether the service may name rpId as the relying party while this
    // client talks to apiHost: the host itself, or a suffix of it on a label
    // boundary that is a registrable domain (never a public suffix such as
    // "co.uk"). An IP address or single-label host allows only itself.
    static bool relyingPartyAllowed(const QString& rpId, const QString& apiHost);
    // The CBOR map {"fmt", "attStmt", "authData"}.
    static QByteArray attestationObject(const QString& format, const QByteArray& attestationStatement,
                                        const QByteArray& authenticatorData);

private:
};

}  // namespace casoru
