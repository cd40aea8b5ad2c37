#pragma once
// Which certificate authorities the application trusts beyond the system's.
// Verification always stays on; an extra CA (a configuration value, e.g. the
// test CA of the fake backend or a company's own CA for a self-hosted
// backend) is added to the trust list, never used to skip checks.
//
//   TlsTrust::addExtraCaFile("/path/ca.pem");     // also becomes the process default,
//   QNetworkRequest req(url);                     // so QNetworkAccessManager and
//   TlsTrust::apply(req);                         // QWebSocket trust it too

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

class QNetworkRequest;

namespace casoru {

class TlsTrust {
public:
    // Adds the certificates of a PEM file; answers false (and adds nothing,
    // with the reason in *error) when the file cannot be read, is no regular
    // file or is over 1 MiB, or holds no certificate.
    static bool addExtraCaFile(const QString& pemPath, QString* error = nullptr);
    static void addExtraCaCertificates(const QList<QSslCertificate>& certificates);
    static QList<QSslCertificate> extraCaCertificates();
    // The default configuration with the system CAs plus the extra ones.
    static QSslConfiguration configuration();
    static void apply(QNetworkRequest& request);

    // Where the system keeps the CAs it trusts, for a library that reads its
    // trust from files (OpenSSL's own form): the PEM bundle, and the folder of
    // certificates under their hashed names. SSL_CERT_FILE and SSL_CERT_DIR
    // come first, as OpenSSL honours them. Empty when the system has none.
    // Neither reads a certificate, so both are cheap; any thread.
    static QString systemCaBundleFile();
    static QString systemCaDirectory();
};

}  // namespace casoru
