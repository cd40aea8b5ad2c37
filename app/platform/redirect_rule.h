#pragma once
// The one rule for following HTTP redirects, for every request the
// application sends (REST client, logout, code exchange, log ingest, crash
// reports):
//  - a redirect leads only to HTTPS;
//  - a request that carries a body or credentials (Authorization, Cookie)
//    follows a redirect only within the origin the caller chose (scheme,
//    host and port), so a password, token or code is never sent to a host
//    nobody asked for, and no other host's answer is taken as this one's;
//  - at most maxHops redirects.
//
// Hand-followed redirects ask judge() at every hop. Requests sent straight
// through QNetworkAccessManager hand each hop to the rule:
//
//   QNetworkRequest request(url);
//   RedirectRule::apply(request);
//   QNetworkReply* reply = network.post(request, body);
//   RedirectRule::watch(reply, /*hasBody=*/true);
//   ... when it has finished:
//   if (RedirectRule::refused(reply)) ... the call failed

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;

namespace casoru::RedirectRule {

constexpr int maxHops = 5;

enum class Verdict { follow, notHttps, otherOrigin, tooMany };

// Scheme, host (ignoring case) and port (the scheme's default when absent).
bool sameOrigin(const QUrl& a, const QUrl& b);
bool isCredentialHeader(const QByteArray& name);

// Whether the redirect from a request first sent to origin may go on to
// target, as hop number hop (1 for the first redirect).
Verdict judge(const QUrl& origin, const QUrl& target, bool carriesBodyOrCredentials, int hop);
// A short English reason for a refusal ("Redirect to another origin refused").
QString describe(Verdict verdict);

// Makes the network layer ask watch()'s handler before each redirect.
void apply(QNetworkRequest& request);
// Follows or refuses (aborts) each redirect of the reply by judge(); the
// request's credentials are read from its headers.
void watch(QNetworkReply* reply, bool hasBody);
// Whether watch() refused a redirect of this reply (it then failed).
bool refused(const QNetworkReply* reply);

}  // namespace casoru::RedirectRule
