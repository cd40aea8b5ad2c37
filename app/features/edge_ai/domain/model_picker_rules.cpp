/*
 * Ranks the catalog for a picker and turns a refused download's message into advice.
 * sortPickerEntries works out one key per kept entry before sorting, taking two of its ranks from
 * modelPublisherOrder and modelVersionKey, so the comparator reads finished values and runs no
 * pattern. classify403 gets its links from modelHubTokenSettingsUrl and safeWebAddress. The
 * functions share no state and can be called in any order.
 */
#include "app/features/edge_ai/domain/model_picker_rules.h"

#include <QRegularExpression>

#include <algorithm>

#include "app/platform/app_config.h"

namespace casoru {

namespace {

struct PickerSortKey {
    bool installed = false;
    int publisherRank = 1;
    QString publisher;
    int version = 0;
    qint64 sizeMb = 0;
};

}  // namespace

int modelPublisherOrder(const ModelEntry& entry)
{
    // A substring test on the lower-cased name, so a longer publisher name that contains one of
    // the two also ranks 0.
    const QString lower = entry.publisher.toLower();
    return lower.contains(QLatin1String("google")) || lower.contains(QLatin1String("litert-community")) ? 0 : 1;
}

// Blanks out the numbers that are no version, then reads the first digits that follow a letter,
// with at most one dash or space between. "qwen2.5-1.5b" loses "1.5b" and yields 2 from "n2";
// without the blanking, "gemma-7b" would read as version 7.
int modelVersionKey(const ModelEntry& entry)
{
    static const QRegularExpression parameterCount(QStringLiteral("\\b\\d+(\\.\\d+)?\\s*[bm]\\b"));
    static const QRegularExpression quantisation(QStringLiteral("\\bq\\d+(_\\d+)?\\b"));
    static const QRegularExpression intBits(QStringLiteral("\\bint\\d+\\b"));
    static const QRegularExpression version(QStringLiteral("[a-z][-\\s]?(\\d+)"));
    // Lower-cased because the patterns know small letters only. The id stands before the name, so
    // a number in the id wins.
    QString text = (entry.id + QLatin1Char(' ') + entry.name).toLower();
    text.replace(parameterCount, QStringLiteral(" "));
    text.replace(quantisation, QStringLiteral(" "));
    text.replace(intBits, QStringLiteral(" "));
    const QRegularExpressionMatch m = version.match(text);
    if (!m.hasMatch())
        return 0;
    // A long run of digits would not fit an int; it is no version either.
    const QString digits = m.captured(1);
    // Only the first match counts: after "2024" the search does not go on to a later number, and
    // the result is 0.
    if (digits.size() > 2)
        return 0;
    const int value = digits.toInt();
    return value <= 30 ? value : 0;
}

QList<PickerEntry> sortPickerEntries(const QList<ModelEntry>& entries, std::optional<qint64> deviceTotalMb,
                                     const std::optional<QHash<QString, bool>>& installedById, ModelTask task,
                                     const std::optional<QHash<QString, qint64>>& measuredRuntimeMbById)
{
    struct Keyed {
        PickerEntry row;
        PickerSortKey key;
    };
    std::vector<Keyed> kept;
    for (const ModelEntry& entry : entries) {
        if (!entry.supports(task))
            continue;
        std::optional<qint64> measured;
        if (measuredRuntimeMbById) {
            const auto found = measuredRuntimeMbById->constFind(entry.id);
            if (found != measuredRuntimeMbById->constEnd())
                measured = *found;
        }
        // A measured figure replaces the estimate even when it is the smaller one. A need of 0
        // never drops an entry, and a need equal to the total still fits: with 8192 in the device,
        // 8192 stays and 8193 goes.
        const qint64 need = measured ? *measured : entry.estimatedRuntimeMb();
        if (need > 0 && deviceTotalMb && *deviceTotalMb < need)
            continue;
        PickerSortKey key;
        // An id without a flag counts as not installed. Without any flags every key holds false,
        // and this rank decides nothing.
        key.installed = installedById && installedById->value(entry.id, false);
        key.publisherRank = modelPublisherOrder(entry);
        key.publisher = entry.publisher.toLower();
        key.version = modelVersionKey(entry);
        key.sizeMb = entry.sizeMb;
        kept.push_back({PickerEntry{entry, measured}, std::move(key)});
    }
    // Stable, so entries that tie on every key keep their catalog order.
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        // The flags differ here, so a goes first exactly when it is the installed one.
        if (a.key.installed != b.key.installed)
            return a.key.installed;
        if (a.key.publisherRank != b.key.publisherRank)
            return a.key.publisherRank < b.key.publisherRank;
        if (a.key.publisher != b.key.publisher)
            return a.key.publisher < b.key.publisher;
        // Reversed against the other comparisons, because a higher version goes first; size
        // matters only within one version.
        if (a.key.version != b.key.version)
            return a.key.version > b.key.version;
        return a.key.sizeMb < b.key.sizeMb;
    });
    QList<PickerEntry> out;
    out.reserve(qsizetype(kept.size()));
    for (Keyed& k : kept)
        out.append(std::move(k.row));
    return out;
}

QString formatModelSize(qint64 mb)
{
    // The unit and the decimals are chosen before rounding: 1024 gives "1.0 GB", 10200 (about
    // 9.96) gives "10.0 GB" and 10240 gives "10 GB".
    if (mb < 1024)
        return QString::number(mb) + QStringLiteral(" MB");
    const double gb = double(mb) / 1024.0;
    return QString::number(gb, 'f', gb < 10 ? 1 : 0) + QStringLiteral(" GB");
}

QString modelHubTokenSettingsUrl()
{
    QUrl url(appConfig().modelHubBaseUrl);
    url.setScheme(QStringLiteral("https"));
    QString path = url.path();
    // Trailing slashes go first, so that a base path "/hub/" becomes "/hub/settings/tokens"
    // without a double slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/settings/tokens"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

std::optional<QUrl> safeWebAddress(const std::optional<QString>& address)
{
    if (!address)
        return std::nullopt;
    // Trimmed before parsing, because strict mode does not forgive stray spaces around an address.
    const QUrl url(address->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<AccessHint> classify403(const QString& message, const ModelEntry& entry)
{
    const QString lower = message.toLower();
    // Tested before the general refusals: such a message may contain "403" as well and would then
    // get the licence advice. This branch needs no licence address.
    if (lower.contains(QLatin1String("fine-grained token")) ||
        lower.contains(QLatin1String("enable access to public gated repositories")))
        return AccessHint{
            AccessHintKind::tokenPermission, modelHubTokenSettingsUrl(), QStringLiteral("Token permission missing"),
            QStringLiteral("Your Hugging Face token is fine-grained but does not allow gated repos. Open the link, "
                           "edit your token, and tick \"Read access to contents of all public gated repos you can "
                           "access\" — or create a classic Read token instead. Then come back and tap Retry.")};
    static const char* const kRefusals[] = {"403",           "access forbidden",     "not in the authorized list",
                                            "is restricted", "does not have access", "request access"};
    const bool refused = std::any_of(std::begin(kRefusals), std::end(kRefusals),
                                     [&](const char* phrase) { return lower.contains(QLatin1String(phrase)); });
    const std::optional<QUrl> licence = safeWebAddress(entry.licenseUrl);
    // Both are needed: a refusal without a usable licence page has no link to offer and gives no
    // hint.
    if (!refused || !licence)
        return std::nullopt;
    return AccessHint{AccessHintKind::license, licence->toString(), QStringLiteral("Access not granted yet"),
                      QStringLiteral("Open the model page below and click \"Agree and access\" or \"Request access\". "
                                     "Use the same Hugging Face account whose token is configured in LocalAI "
                                     "Settings, then come back and tap Retry.")};
}

}  // namespace casoru
