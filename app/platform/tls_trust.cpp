#include "app/platform/tls_trust.h"

#include <QFile>
#include <QNetworkRequest>

#include "app/core/bounded_file.h"
#include "app/core/service_registry.h"

namespace casoru {

namespace {
namespace {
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
        if (!c.isNull() && !extras().contains(c)) {
            extras().append(c);
            added.append(c);
        }
    }
    if (added.isEmpty())
        return;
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
    const QList<QSslCertificate> present = conf.caCertificates();
    for (const QSslCertificate& c : extras()) {
        if (!present.contains(c))
            missing.append(c);
    }
    if (!missing.isEmpty())
        conf.addCaCertificates(missing);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return conf;
}

void TlsTrust::apply(QNetworkRequest& request)
{
    request.setSslConfiguration(configuration());
}

}  // namespace casoru
