#pragma once
// Opens a page of the service's web site in the browser with the user
// already signed in there. The browser only ever sees a one-time hand-off
// code, which the site's hand-off page turns into a web session; no token
// goes into an address.

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace casoru {

class WebHandoff {
public:
    using Query = QList<QPair<QString, QString>>;

    // True when the browser took the address. Signed out, or when no code
    // can be had, the page opens signed out.
    static QCoro::Task<bool> openWebAuthed(QString path, Query extraQuery = {});

    // The path (and query) to land on: a site path, or a full address of
    // which only the path and query are kept; extra pairs are appended to
    // its query, each key and value encoded.
    static QString targetPath(const QString& path, const Query& extraQuery = {});

    // "<web>/auth/handoff?code=…&redirect=…" with a code, else "<web><target>".
    static QUrl pageUrl(const QUrl& webBase, const QString& target, const std::optional<QString>& code);

    // The one-time code for the stored session, or none.
    static QCoro::Task<std::optional<QString>> mintHandoffCode();
};

// The plain form callers use.
inline QCoro::Task<bool> openWebAuthed(QString path, WebHandoff::Query extraQuery = {})
{
    return WebHandoff::openWebAuthed(std::move(path), std::move(extraQuery));
}

}  // namespace casoru
