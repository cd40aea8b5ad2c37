#pragma once
// Who a typed "User ID or username" names, found before any location is
// granted. The backend would resolve the free text itself, so a typo would
// share the user's live position with whichever account it happens to
// match; the grant sheet therefore finds the person first, among the user's
// connections and then through the user search, shows who it is, and sends
// that person's user id only after the user confirmed them.
//
//   const LocationShareTarget t = co_await resolveLocationShareTarget(u"noor"_s);
//   if (t.outcome == LocationShareTarget::Outcome::found) confirm(t.confirmation());

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

struct ConnectionListItem;
struct ConnectionSearchResult;

struct LocationShareTarget {
    enum class Outcome { found, notFound, ambiguous, failed };

    Outcome outcome = Outcome::notFound;
    QString targetUserId;  // what the grant sends: the user id, else the person's user name
    QString name;          // how the person is shown
    QString detail;        // their e-mail address or handle; may be empty

    // "Share with <name> (<detail>)?", or without the brackets.
    QString confirmation() const;

    // The one connection the text names (user id, e-mail address, the
    // address before its "@", or full name, in any letter case; a leading
    // "@" is ignored). Several or none: not found, so the search decides.
    static LocationShareTarget fromConnections(const QList<ConnectionListItem>& connections, const QString& typed);
    // The search's hits: one hit that matches the text exactly (handle,
    // e-mail address, the address before its "@", or full name) wins over
    // looser hits; otherwise a single hit is the person, several are
    // ambiguous and none is not found. A hit that can be sent neither as a
    // user id nor as a user name is left out.
    static LocationShareTarget fromSearch(const QList<ConnectionSearchResult>& hits, const QString& typed);
};

// The connections first, then the search; `typed` is already trimmed and
// not empty. Never throws: a lookup that cannot be made is `failed`.
QCoro::Task<LocationShareTarget> resolveLocationShareTarget(QString typed);

}  // namespace casoru
