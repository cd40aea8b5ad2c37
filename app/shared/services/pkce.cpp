#include "app/shared/services/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace casoru::pkce {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QString randomUrlSafe(int byteCount)
{
    QByteArray bytes(byteCount, Qt::Uninitialized);
    // QRandomGenerator::system() reads the kernel's secure source; the global
    // generator is seeded once and must not be used for secrets.
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = char(rng->bounded(256));
    return QString::fromLatin1(bytes.toBase64(kBase64Url));
}

QString s256Challenge(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(kBase64Url));
}

}  // namespace casoru::pkce
