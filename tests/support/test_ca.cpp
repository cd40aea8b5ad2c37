/*
 * Runs the openssl program in a temporary folder to make a root certificate and, signed by it,
 * server certificates for tests. The constructor writes ca.key and ca.pem there, and issue() signs
 * every later leaf with them, so the folder has to live as long as the object. Each file is read
 * back into Qt's types for use in TLS configurations. A failed openssl run or an unreadable file
 * aborts the process, so callers get no error to check.
 */
#include "tests/support/test_ca.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace casoru::testing {

namespace {
void openssl(const QString& workDir, const QStringList& args)
{
    // openssl reports its errors on standard error; merging the channels puts them in the
    // readAll() below.
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "test CA: openssl %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAll().constData());
        std::abort();
    }
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "test CA: cannot read %s\n", qPrintable(path));
        std::abort();
    }
    return f.readAll();
}
}  // namespace

TestCa::TestCa() : dir_(std::make_unique<QTemporaryDir>())
{
    const QString d = dir_->path();
    openssl(d,
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
             "-out", "ca.pem", "-days", "2", "-subj", "/CN=Casoru Test CA", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    caCert_ = QSslCertificate(readAll(QDir(d).filePath("ca.pem")), QSsl::Pem);
    loopback_ = issue(QStringLiteral("localhost"), {"DNS:localhost", "IP:127.0.0.1", "IP:::1"});
}

const TestCa& TestCa::shared()
{
    // Built on the first call and reused afterwards, so certificates from different callers chain
    // to the same root.
    static TestCa ca;
    return ca;
}

QString TestCa::caCertificatePath() const
{
    return QDir(dir_->path()).filePath(QStringLiteral("ca.pem"));
}

TestCa::Leaf TestCa::issue(const QString& commonName, const QStringList& altNames) const
{
    const QString d = dir_->path();
    // The number keeps leaves apart in the shared folder and gives each its own serial: the
    // constructor's loopback leaf is leaf1 with serial 1001, the next one leaf2 with 1002.
    const QString base = QStringLiteral("leaf%1").arg(++serial_);
    {
        // The block closes the file, which flushes it to disk before openssl reads it.
        QFile ext(QDir(d).filePath(base + ".ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=" +
                  altNames.join(QLatin1Char(',')).toUtf8() + "\n");
    }
    openssl(d,
            {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             base + ".key", "-out", base + ".csr", "-subj", "/CN=" + commonName});
    // The request carries only the name and the key; the alternative names and usages come in here
    // through the extension file.
    openssl(d,
            {"x509", "-req", "-in", base + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
             QString::number(1000 + serial_), "-days", "2", "-out", base + ".pem", "-extfile", base + ".ext"});
    Leaf leaf;
    leaf.certificatePath = QDir(d).filePath(base + ".pem");
    leaf.keyPath = QDir(d).filePath(base + ".key");
    leaf.certificate = QSslCertificate(readAll(leaf.certificatePath), QSsl::Pem);
    // The algorithm named here has to match the EC key generated above, or the key loads as null.
    leaf.key = QSslKey(readAll(leaf.keyPath), QSsl::Ec, QSsl::Pem);
    return leaf;
}

QSslConfiguration TestCa::serverConfiguration() const
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(loopback_.certificate);
    conf.setPrivateKey(loopback_.key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificates
    return conf;
}

}  // namespace casoru::testing
