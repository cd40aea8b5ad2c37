#pragma once
// The crash reporter's view of the backend client: every exchange of the
// certificate-checking HTTP client leaves an "http" breadcrumb, and answers
// with a status from 500 to 599 are reported as failed requests.

#include <QByteArray>
#include <QUrl>

namespace casoru {

// Hooks recordHttpExchange into the pinned HTTP client's observer.
void installHttpBreadcrumbs();

// One finished exchange; status 0 when no answer arrived. The address is
// kept without its query, fragment and user part.
void recordHttpExchange(const QByteArray& method, const QUrl& url, int status);

}  // namespace casoru
