#pragma once
// Public-key pinning of the backend's certificates, on top of the platform's
// own certificate verification (which always stays in force). The check runs
// in report-only mode: a mismatch is logged and the answer is used.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <optional>

namespace casoru {

enum class PinMode { reportOnly };

class CertPinning {
public:
    struct Tlv {
        quint8 tag = 0;
        qsizetype contentStart = 0;
        qsizetype contentLength = 0;
    };

    static constexpr PinMode mode = PinMode::reportOnly;

    static bool isPinned(const QString& host);
    // Whether a connection to host that presented certificate may be used.
    static bool evaluate(const QSslCertificate& certificate, const QString& host);
    // Standard base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo.
    static std::optional<QString> spkiPinOf(const QByteArray& der);

    static bool matches(const QSslCertificate& certificate, const QString& host);
    static std::optional<QByteArray> extractSpki(const QByteArray& der);
    static std::optional<Tlv> tlv(const QByteArray& bytes, qsizetype position);

    // The pin table is a deployment setting: host name to its own pin and its
    // backups, from the configuration file (certificatePins); empty, nothing
    // is pinned. setPinTable replaces it (tests).
    static QHash<QString, QStringList> pinTable();
    static void setPinTable(const QHash<QString, QStringList>& table);
    static void resetPinTable();
};

}  // namespace casoru
