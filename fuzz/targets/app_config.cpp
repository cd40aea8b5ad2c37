// The configuration file read at start-up, which another program or a crash
// may have left in any state: whatever it holds, the bases in force are
// addresses the client may talk to.
#include <QUrl>

#include "app/platform/app_config.h"
#include "fuzz/fuzz_target.h"

namespace {

bool secureBase(const QString& text, const char* scheme)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String(scheme) && !url.host().isEmpty() && url.userInfo().isEmpty();
}

}  // namespace

CASORU_FUZZ_TARGET(app_config)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList problems;
    const casoru::AppConfig config = casoru::AppConfig::fromJson(bytes, &problems);
    for (const casoru::EnvironmentBases* bases : {&config.production, &config.staging}) {
        CASORU_FUZZ_CHECK(secureBase(bases->apiBaseUrl, "https"));
        CASORU_FUZZ_CHECK(secureBase(bases->webBaseUrl, "https"));
        CASORU_FUZZ_CHECK(secureBase(bases->mqttUrl, "wss"));
    }
    // The crash-report address carries its project key as the user name;
    // the form fit for a message never shows it.
    const QUrl dsn(config.crashReportDsn);
    if (!dsn.userName().isEmpty()) {
        const QString shown = casoru::redactedAddress(config.crashReportDsn);
        const qsizetype at = shown.lastIndexOf(QLatin1Char('@'));
        CASORU_FUZZ_CHECK(at >= 0 && !shown.left(at).contains(dsn.userName(QUrl::FullyEncoded)));
    }
    return 0;
}
