#include "app/platform/local_engine_bases.h"

#include <QUrl>

#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/core/bounded_file.h"
#include "app/core/json_depth.h"
#include "app/platform/app_config.h"

namespace casoru {

namespace {

std::mutex basesMutex;
std::optional<LocalEngineBases> basesInForce;

bool loopbackBase(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty() &&
        (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")) && url.port() > 0 &&
        (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() && !url.hasFragment();
}

}  // namespace

LocalEngineBases readLocalEngineBases(const QByteArray& json, QStringList* problems)
{
    LocalEngineBases bases;
    const nlohmann::ordered_json doc = parseJsonBounded(json);
    if (!doc.is_object())
        return bases;
    for (const auto& [key, target] :
         {std::pair{"ollamaBaseUrl", &bases.ollama}, std::pair{"lmStudioBaseUrl", &bases.lmStudio}}) {
        const auto it = doc.find(key);
        if (it == doc.end())
            continue;
        const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
        if (loopbackBase(text))
            *target = text.endsWith(QLatin1Char('/')) ? text.chopped(1) : text;
        else if (problems)
            *problems << QStringLiteral("%1 is not a loopback http address: %2")
                             .arg(QLatin1String(key), redactedAddress(text));
    }
    return bases;
}

LocalEngineBases localEngineBases()
{
    std::lock_guard lock(basesMutex);
    if (!basesInForce) {
        const std::optional<QByteArray> raw = readBoundedRegularFile(appConfigPath(), 1 << 20);
        basesInForce = raw ? readLocalEngineBases(*raw) : LocalEngineBases{};
    }
    return *basesInForce;
}

void setLocalEngineBases(const LocalEngineBases& bases)
{
    std::lock_guard lock(basesMutex);
    basesInForce = bases;
}

}  // namespace casoru
