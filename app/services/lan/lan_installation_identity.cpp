/*
 * Gives the running installation an Ed25519 key pair whose public half serves as its id, and signs
 * and checks messages with such keys. The constructor makes a fresh pair and nothing here saves
 * it, so the id lasts only as long as the object. An empty id_ marks a failed setup, and sign()
 * then returns an empty string. verify() uses no key of its own: the id it is given is the public
 * key.
 */
#include "app/services/lan/lan_installation_identity.h"

#include <openssl/evp.h>

#include <optional>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

namespace {

constexpr qsizetype kInstallationKeyBytes = 32;
constexpr qsizetype kInstallationSignatureBytes = 64;
// URL-safe and unpadded: a 32-byte key becomes 43 characters and a 64-byte signature 86.
constexpr auto kInstallationBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

struct LanInstallationIdentityState {
    LanInstallationIdentity identity;
};

// Frees the context on every return path; EVP_MD_CTX_free() accepts the null left by a failed
// allocation, but users must test ctx first.
struct InstallationMdCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~InstallationMdCtx() { EVP_MD_CTX_free(ctx); }
};

// Takes only text that decodes without error to exactly the wanted size, so the OpenSSL calls in
// verify() get buffers of the right length.
std::optional<QByteArray> installationDecode(const QString& text, qsizetype bytes)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != bytes)
        return std::nullopt;
    return decoded.decoded;
}

}  // namespace

struct LanInstallationIdentity::Key {
    ~Key() { EVP_PKEY_free(pkey); }
    EVP_PKEY* pkey = nullptr;
};

LanInstallationIdentity& LanInstallationIdentity::current()
{
    return ServiceRegistry::current().state<LanInstallationIdentityState>().identity;
}

LanInstallationIdentity::LanInstallationIdentity() : key_(std::make_unique<Key>())
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // Key generation stores the pair in key_, whose destructor frees it. If a later step fails,
    // id_ stays empty although pkey may be set, so id_ is the one to test.
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key_->pkey) == 1) {
        unsigned char pub[kInstallationKeyBytes];
        size_t length = sizeof pub;
        if (EVP_PKEY_get_raw_public_key(key_->pkey, pub, &length) == 1 && length == sizeof pub)
            id_ = QString::fromLatin1(
                QByteArray(reinterpret_cast<const char*>(pub), qsizetype(length)).toBase64(kInstallationBase64));
    }
    EVP_PKEY_CTX_free(ctx);
    if (id_.isEmpty())
        debugPrint(QStringLiteral("[LanCall] no installation key could be made; beacons name no installation"));
}

// Defined here because unique_ptr needs the complete Key type to delete it.
LanInstallationIdentity::~LanInstallationIdentity() = default;

QString LanInstallationIdentity::sign(const QString& message) const
{
    if (id_.isEmpty())
        return {};
    const QByteArray bytes = message.toUtf8();
    InstallationMdCtx md;
    unsigned char sig[kInstallationSignatureBytes];
    size_t length = sizeof sig;
    // Ed25519 hashes internally, so no digest is named and the message goes in whole in one call.
    // length enters as the buffer size and leaves as the number of bytes written.
    if (!md.ctx || EVP_DigestSignInit(md.ctx, nullptr, nullptr, nullptr, key_->pkey) != 1 ||
        EVP_DigestSign(md.ctx, sig, &length, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(bytes.size())) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(sig), qsizetype(length)).toBase64(kInstallationBase64));
}

bool LanInstallationIdentity::verify(const QString& id, const QString& message, const QString& signature)
{
    const std::optional<QByteArray> pub = installationDecode(id, kInstallationKeyBytes);
    const std::optional<QByteArray> sig = installationDecode(signature, kInstallationSignatureBytes);
    if (!pub || !sig)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(pub->constData()), size_t(pub->size()));
    if (!key)
        return false;
    const QByteArray bytes = message.toUtf8();
    InstallationMdCtx md;
    // Only 1 means a match; 0 and negative results are both turned into false. The result is kept
    // in ok so that key is freed on either outcome.
    const bool ok = md.ctx && EVP_DigestVerifyInit(md.ctx, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(md.ctx, reinterpret_cast<const unsigned char*>(sig->constData()), size_t(sig->size()),
                         reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())) == 1;
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace casoru
