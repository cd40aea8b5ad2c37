#pragma once
// A certificate authority made at test time with openssl (EC P-256, valid two
// days). Only tests trust it: TlsTrust::addExtraCaCertificates(ca.caCertificate()),
// which FakeBackend::start() does for the shared CA.
//
//   const TestCa& ca = TestCa::shared();              // one per test process
//   QSslConfiguration server = ca.serverConfiguration();  // localhost + 127.0.0.1
//   TestCa::Leaf other = ca.issue("other.test", {"DNS:other.test"});
//   TestCa untrusted;                                  // a second, unrelated CA

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace casoru::testing {

class TestCa {
public:
    struct Leaf {
        QSslCertificate certificate;
        QSslKey key;
        QString certificatePath;
        QString keyPath;
    };

    // Makes a new CA; aborts the test process when openssl fails.
    TestCa();
    static const TestCa& shared();

    QSslCertificate caCertificate() const { return caCert_; }
    QString caCertificatePath() const;
    // A server certificate for commonName with the given subjectAltName entries
    // ("DNS:localhost", "IP:127.0.0.1").
    Leaf issue(const QString& commonName, const QStringList& altNames) const;
    // The loopback server certificate (localhost, 127.0.0.1, ::1).
    const Leaf& loopback() const { return loopback_; }
    // A server-side TLS configuration presenting loopback().
    QSslConfiguration serverConfiguration() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QSslCertificate caCert_;
    Leaf loopback_;
    mutable int serial_ = 0;
};

}  // namespace casoru::testing
