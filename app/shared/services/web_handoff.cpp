#include "app/shared/services/web_handoff.h"

#include <QStringList>

#include "app/platform/url_opener.h"

namespace casoru {

namespace {

QString queryComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace

QString WebHandoff::targetPath(const QString& path, const Query& extraQuery)
{
    QString target = path.trimmed();
    const QUrl asUrl(target, QUrl::StrictMode);
    if (asUrl.isValid() && !asUrl.scheme().isEmpty()) {
        target = asUrl.path(QUrl::FullyEncoded);
        if (asUrl.hasQuery())
            target += QLatin1Char('?') + asUrl.query(QUrl::FullyEncoded);
    }
    if (!target.startsWith(QLatin1Char('/')))
        target.prepend(QLatin1Char('/'));
    while (target.startsWith(QLatin1String("//")))
        target.remove(0, 1);
    if (extraQuery.isEmpty())
        return target;

    QString fragment;
    if (const qsizetype hash = target.indexOf(QLatin1Char('#')); hash >= 0) {
        fragment = target.mid(hash);
        target.truncate(hash);
    }
    QString existing;
    if (const qsizetype question = target.indexOf(QLatin1Char('?')); question >= 0) {
        existing = target.mid(question + 1);
        target.truncate(question);
    }
    QStringList pairs;
    if (!existing.isEmpty())
        pairs << existing;
    for (const auto& [key, value] : extraQuery)
        pairs << queryComponent(key) + QLatin1Char('=') + queryComponent(value);
    return target + QLatin1Char('?') + pairs.join(QLatin1Char('&')) + fragment;
}

QUrl WebHandoff::pageUrl(const QUrl& webBase, const QString& target, const std::optional<QString>& code)
{
    QString base = webBase.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (code && !code->isEmpty()) {
        return QUrl(base + QStringLiteral("/auth/handoff?code=") + queryComponent(*code) +
                        QStringLiteral("&redirect=") + queryComponent(target),
                    QUrl::StrictMode);
    }
    return QUrl(base + target, QUrl::TolerantMode);
}

}  // namespace casoru
