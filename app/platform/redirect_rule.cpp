/*
 * Puts each redirect of a reply before judge() and lets the network layer go on only if the
 * verdict is follow. apply() must run before the request is sent, since it selects the policy that
 * waits for redirectAllowed(); watch() must be connected before the first redirect arrives. A
 * refusal is left as a property on the reply, where refused() finds it.
 */
#include "app/platform/redirect_rule.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace casoru::RedirectRule {

namespace {

constexpr char kRefusedProperty[] = "casoruRedirectRefused";

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // An https URL with no port and one with :443 both give 443, so they compare equal; other
    // schemes without a port give -1.
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

}  // namespace

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
        a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

bool isCredentialHeader(const QByteArray& name)
{
    return name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
        name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0 ||
        name.compare("Cookie", Qt::CaseInsensitive) == 0;
}

Verdict judge(const QUrl& origin, const QUrl& target, bool carriesBodyOrCredentials, int hop)
{
    // With maxHops at 5, hop 5 can still pass and hop 6 is tooMany, whatever its target.
    if (hop > maxHops)
        return Verdict::tooMany;
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return Verdict::notHttps;
    if (carriesBodyOrCredentials && !sameOrigin(origin, target))
        return Verdict::otherOrigin;
    return Verdict::follow;
}

QString describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::follow: return QStringLiteral("Redirect followed");
    case Verdict::notHttps: return QStringLiteral("Redirect to a non-HTTPS address refused");
    case Verdict::otherOrigin: return QStringLiteral("Redirect to another origin refused");
    case Verdict::tooMany: return QStringLiteral("Redirect limit exceeded");
    }
    return {};
}

void apply(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // One more than the rule allows, so that the rule (not the network
    // layer) is the one that refuses.
    request.setMaximumRedirectsAllowed(maxHops + 1);
}

void watch(QNetworkReply* reply, bool hasBody)
{
    // Taken now because the reply's url() changes as redirects are followed; every hop is compared
    // with this first origin, not with the hop before.
    const QUrl origin = reply->url();
    bool credentials = false;
    for (const QByteArray& name : reply->request().rawHeaderList())
        credentials = credentials || isCredentialHeader(name);
    const bool carries = hasBody || credentials;
    // Shared so that the count lasts from one signal to the next: the handler's own captures are
    // const.
    auto hops = std::make_shared<int>(0);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin, carries, hops](const QUrl& target) {
        const Verdict verdict = judge(origin, target, carries, ++*hops);
        if (verdict == Verdict::follow) {
            emit reply->redirectAllowed();
            return;
        }
        // Set before abort(), which emits finished() at once: a finished handler can then already
        // ask refused().
        reply->setProperty(kRefusedProperty, describe(verdict));
        reply->abort();
    });
}

bool refused(const QNetworkReply* reply)
{
    return reply && reply->property(kRefusedProperty).isValid();
}

}  // namespace casoru::RedirectRule
