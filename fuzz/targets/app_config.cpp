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
    return url.isValid() && url.scheme() == QLatin1String(scheme) && !url.host().isEmpty() &&
        url.userInfo().isEmpty();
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
    const QString shown = casoru::redactedAddress(QString::fromUtf8(bytes));
    CASORU_FUZZ_CHECK(shown.count(QLatin1Char('@')) <= 1);
    return 0;
}
