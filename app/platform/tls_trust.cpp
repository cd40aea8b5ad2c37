#include "app/platform/tls_trust.h"

#include <QFile>
#include <QNetworkRequest>

namespace casoru {

namespace {
QList<QSslCertificate>& extras()
{
    static QList<QSslCertificate> list;
    return list;
}
}  // namespace

bool TlsTrust::addExtraCaFile(const QString& pemPath)
{
    QFile f(pemPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QSslCertificate> certs = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
    if (certs.isEmpty())
        return false;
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
