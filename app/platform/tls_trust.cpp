/*
 * Keeps extra CA certificates in the current service registry and merges them into Qt's TLS
 * defaults. Both ways of adding end in addExtraCaCertificates(), which updates that list and then
 * the process default. configuration() starts from the default as it stands and puts back extras
 * it lacks, and apply() hands the result to a request. The two system lookups share none of this
 * state and only probe the file system.
 */
#include "app/platform/tls_trust.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "app/core/bounded_file.h"
#include "app/core/service_registry.h"

namespace casoru {

namespace {
namespace {
// A type of its own, so that the registry's state lookup by type cannot mix this list up with
// another one.
struct ExtrasSlot {
    QList<QSslCertificate> value;
};
}  // namespace

QList<QSslCertificate>& extras()
{
    return ServiceRegistry::current().state<ExtrasSlot>().value;
}
}  // namespace

bool TlsTrust::addExtraCaFile(const QString& pemPath, QString* error)
{
    const std::optional<QByteArray> pem = readBoundedRegularFile(pemPath, kSettingFileMaxBytes, error);
    if (!pem)
        return false;
    const QList<QSslCertificate> certs = QSslCertificate::fromData(*pem, QSsl::Pem);
    if (certs.isEmpty()) {
        if (error)
            *error = QStringLiteral("no PEM certificate in it");
        return false;
    }
    addExtraCaCertificates(certs);
    return true;
}

void TlsTrust::addExtraCaCertificates(const QList<QSslCertificate>& certificates)
{
    QList<QSslCertificate> added;
    for (const QSslCertificate& c : certificates) {
        // The list grows inside the loop, so a duplicate within one call is skipped too: {A, A,
        // null} adds A once.
        if (!c.isNull() && !extras().contains(c)) {
            extras().append(c);
            added.append(c);
        }
    }
    if (added.isEmpty())
        return;
    // defaultConfiguration() returns a copy, so the change takes effect only once it is set back.
    QSslConfiguration def = QSslConfiguration::defaultConfiguration();
    def.addCaCertificates(added);
    QSslConfiguration::setDefaultConfiguration(def);
}

QList<QSslCertificate> TlsTrust::extraCaCertificates()
{
    return extras();
}

QSslConfiguration TlsTrust::configuration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> missing;
    // The default may have been replaced since an extra was added, so each extra is checked
    // against what it holds now.
    const QList<QSslCertificate> present = conf.caCertificates();
    for (const QSslCertificate& c : extras()) {
        if (!present.contains(c))
            missing.append(c);
    }
    if (!missing.isEmpty())
        conf.addCaCertificates(missing);
    // Set explicitly, so a weaker mode in the process default does not carry over.
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return conf;
}

void TlsTrust::apply(QNetworkRequest& request)
{
    // Replaces the request's whole TLS configuration; settings of the caller's own must be made
    // after this.
    request.setSslConfiguration(configuration());
}

QString TlsTrust::systemCaBundleFile()
{
    const QString fromEnvironment = qEnvironmentVariable("SSL_CERT_FILE");
    // A variable that is set decides alone: if it names no file, the answer is empty and the known
    // paths are not tried.
    if (!fromEnvironment.isEmpty())
        return QFileInfo(fromEnvironment).isFile() ? fromEnvironment : QString();
    // Debian and its kin, Fedora and RHEL, openSUSE, older RHEL, Alpine.
    for (const char* path :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem",
          "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/cert.pem"}) {
        const QString candidate = QString::fromLatin1(path);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString TlsTrust::systemCaDirectory()
{
    // A folder counts only with hashed names in it (the form OpenSSL looks
    // certificates up by); a plain folder of PEM files would trust nothing.
    static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    const auto isHashedFolder = [](const QString& dir) {
        QDirIterator it(dir, QDir::Files | QDir::System);
        while (it.hasNext()) {
            // Only the name is tested: "0a1b2c3d.0" matches, "ca.pem" does not. The first match
            // ends the scan.
            if (hashed.match(it.nextFileInfo().fileName()).hasMatch())
                return true;
        }
        return false;
    };
    const QString fromEnvironment = qEnvironmentVariable("SSL_CERT_DIR");
    if (!fromEnvironment.isEmpty()) {
        // The variable may list several folders: for "/a:/b" with hashed names only in /b, the
        // answer is "/b".
        for (const QString& dir : fromEnvironment.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            if (isHashedFolder(dir))
                return dir;
        }
        return {};
    }
    for (const char* path : {"/etc/ssl/certs", "/etc/pki/tls/certs"}) {
        const QString candidate = QString::fromLatin1(path);
        if (isHashedFolder(candidate))
            return candidate;
    }
    return {};
}

}  // namespace casoru
