/*
 * Holds the people a new conversation can be started with, narrows them by the typed query, and
 * turns a picked row into a signal carrying that person's map. setPeople and setQuery both lead to
 * refilter, which rebuilds the two listed_ lists; the row builders and the row-index methods read
 * those same lists, so an index is valid only until the next refilter. A contact can be picked or
 * called only through a connection with the same e-mail; otherwise a message is shown instead. A
 * second part searches for users and sends connection requests in coroutines that may outlive the
 * object, so they hold it through a QPointer and check it again after waiting.
 */
#include "app/features/messages/presentation/new_conversation_dialog_state.h"

#include <QStringList>

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/observability/message_service.h"

namespace casoru::messages {
namespace {

using Json = NewConversationDialogState::Json;

QString initialOf(const QString& label)
{
    return label.isEmpty() ? QString() : label.left(1).toUpper();
}

// Flattens a person record into the map that the selected and callRequested signals carry. The six
// keys are inserted whatever the record holds, so a receiver can read them without testing for
// presence.
QVariantMap toMap(const Json& person)
{
    QVariantMap map;
    for (const char* key : {"userId", "email", "firstName", "lastName", "pictureUrl", "status"})
        map.insert(QString::fromLatin1(key), textOf(person, key));
    return map;
}

}  // namespace

NewConversationDialogState::NewConversationDialogState(QObject* parent) : QObject(parent) {}

void NewConversationDialogState::setPeople(std::vector<Json> connections, QList<Contact> contacts)
{
    connections_ = std::move(connections);
    contacts_ = std::move(contacts);
    refilter();
}

// The cast gives null for a null pointer or an object of another class, and then the lists stay as
// they were.
void NewConversationDialogState::setPeopleFrom(QObject* screen)
{
    auto* st = qobject_cast<UnifiedMessagesScreenState*>(screen);
    if (!st)
        return;
    setPeople(st->conversations().connections(), st->conversations().userContacts());
}

QString NewConversationDialogState::personLabel(const Json& person)
{
    // The trim covers a missing half: "Ada" with no last name joins to "Ada " and becomes "Ada",
    // while two empty names join to a lone space and fall through to the e-mail.
    const QString name = (textOf(person, "firstName") + QLatin1Char(' ') + textOf(person, "lastName")).trimmed();
    if (!name.isEmpty())
        return name;
    const QString email = textOf(person, "email").trimmed();
    return email.isEmpty() ? QStringLiteral("Unknown") : email;
}

QString NewConversationDialogState::contactLabel(const Contact& contact)
{
    if (!contact.name.trimmed().isEmpty())
        return contact.name.trimmed();
    const QString email = contact.email.value_or(QString());
    return email.trimmed().isEmpty() ? QStringLiteral("Unnamed contact") : email;
}

QString NewConversationDialogState::contactSubtitle(const Contact& contact)
{
    QStringList parts;
    // A blank part is left out together with its separator, so the bullet appears only when both
    // e-mail and phone have text.
    for (const std::optional<QString>& v : {contact.email, contact.phone}) {
        if (v && !v->trimmed().isEmpty())
            parts << v->trimmed();
    }
    return parts.join(QStringLiteral(" • "));
}

// Finds the connection behind a contact by e-mail, ignoring case, and returns a copy of the
// record. The first match in list order wins.
std::optional<Json> NewConversationDialogState::matchConnection(const Contact& contact,
                                                                const std::vector<Json>& connections)
{
    const QString key = contact.email.value_or(QString()).trimmed().toLower();
    // Without this a contact that has no e-mail would have an empty key; together with the test in
    // the loop it keeps two people without e-mail from counting as the same person.
    if (key.isEmpty())
        return std::nullopt;
    for (const Json& person : connections) {
        const QString email = textOf(person, "email").toLower();
        if (!email.isEmpty() && email == key)
            return person;
    }
    return std::nullopt;
}

void NewConversationDialogState::setQuery(const QString& query)
{
    if (query == query_)
        return;
    query_ = query;
    refilter();
}

// Rebuilds both lists from the full ones, so deleting characters brings rows back, and keeps the
// source order. Matching is by substring on lower-cased text: " ADA L" becomes "ada l" and finds
// "Ada Lovelace", because first and last name are joined with a space before the test. An empty
// query lists everyone.
void NewConversationDialogState::refilter()
{
    const QString q = query_.trimmed().toLower();
    listedConnections_.clear();
    listedContacts_.clear();
    for (const Json& person : connections_) {
        const QString name = textOf(person, "firstName") + QLatin1Char(' ') + textOf(person, "lastName");
        if (q.isEmpty() || textOf(person, "email").toLower().contains(q) || name.toLower().contains(q))
            listedConnections_.push_back(person);
    }
    for (const Contact& c : contacts_) {
        if (q.isEmpty() || c.name.toLower().contains(q) || c.email.value_or(QString()).toLower().contains(q) ||
            c.phone.value_or(QString()).toLower().contains(q))
            listedContacts_.append(c);
    }
    emit changed();
}

QVariantList NewConversationDialogState::connectionRows() const
{
    QVariantList rows;
    for (const Json& person : listedConnections_) {
        const QString label = personLabel(person);
        const QString email = textOf(person, "email");
        const QString status = textOf(person, "status");
        rows << QVariantMap{{QStringLiteral("label"), label},
                            {QStringLiteral("initial"), initialOf(label)},
                            {QStringLiteral("email"), email},
                            {QStringLiteral("status"), status.isEmpty() ? QString() : QStringLiteral("• ") + status}};
    }
    return rows;
}

QVariantList NewConversationDialogState::contactRows() const
{
    QVariantList rows;
    for (const Contact& c : listedContacts_) {
        const QString label = contactLabel(c);
        const QString subtitle = contactSubtitle(c);
        // Matched against all connections, not the listed ones; otherwise a query that hides the
        // connection would show its contact as not connected. Each listed contact scans the
        // connections, so 200 contacts and 300 connections can cost 60,000 comparisons per call.
        const bool connected = matchConnection(c, connections_).has_value();
        QString callSubtitle = subtitle;
        // A contact with only a phone number reads "<phone> • Not on CaSORU"; with neither e-mail
        // nor phone the notice stands alone, without a leading bullet.
        if (!connected)
            callSubtitle =
                subtitle.isEmpty() ? QStringLiteral("Not on CaSORU") : subtitle + QStringLiteral(" • Not on CaSORU");
        rows << QVariantMap{{QStringLiteral("label"), label},
                            {QStringLiteral("initial"), initialOf(label)},
                            {QStringLiteral("subtitle"), subtitle},
                            {QStringLiteral("callSubtitle"), callSubtitle},
                            {QStringLiteral("connected"), connected},
                            {QStringLiteral("voiceTip"),
                             connected ? QStringLiteral("Voice call") : QStringLiteral("Contact not connected")},
                            {QStringLiteral("videoTip"),
                             connected ? QStringLiteral("Video call") : QStringLiteral("Contact not connected")}};
    }
    return rows;
}

// The row counts within the filtered list, in the order connectionRows gives. An index out of
// range is ignored.
void NewConversationDialogState::selectConnectionAt(int row)
{
    if (row >= 0 && row < int(listedConnections_.size()))
        emit selected(toMap(listedConnections_[std::size_t(row)]));
}

void NewConversationDialogState::selectContactAt(int row)
{
    if (row < 0 || row >= listedContacts_.size())
        return;
    const Contact& c = listedContacts_[row];
    // The signal carries the matched connection, not the contact, so receivers get the same kind
    // of map, userId included, as for a connection row.
    if (const std::optional<Json> person = matchConnection(c, connections_)) {
        emit selected(toMap(*person));
        return;
    }
    MessageService::show(QStringLiteral("Contact ") + contactLabel(c) + QStringLiteral(" is not a connected user."));
}

void NewConversationDialogState::callConnectionAt(int row, bool video)
{
    if (row >= 0 && row < int(listedConnections_.size()))
        emit callRequested(toMap(listedConnections_[std::size_t(row)]), video);
}

void NewConversationDialogState::callContactAt(int row, bool video)
{
    if (row < 0 || row >= listedContacts_.size())
        return;
    const Contact& c = listedContacts_[row];
    if (const std::optional<Json> person = matchConnection(c, connections_)) {
        emit callRequested(toMap(*person), video);
        return;
    }
    QString who = c.name;
    if (who.isEmpty())
        who = c.email.value_or(QString());
    if (who.isEmpty())
        who = QStringLiteral("This contact");
    MessageService::show(who + QStringLiteral(" is not a connected user yet."));
}

// --- the connection-request panel ----------------------------------------------

void NewConversationDialogState::toggleConnectionSearch()
{
    // Only the visibility flips; the search text, the results and a running search are left alone.
    showConnectionSearch_ = !showConnectionSearch_;
    emit changed();
}

void NewConversationDialogState::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    emit changed();
}

QVariantList NewConversationDialogState::searchResultRows() const
{
    QVariantList rows;
    for (const ConnectionSearchResult& r : results_) {
        const QString name = r.displayName();
        // canConnect uses the same test as sendConnectionRequestAt, which ignores a row without an
        // e-mail, so the two must change together.
        rows << QVariantMap{
            {QStringLiteral("displayName"), name},
            {QStringLiteral("initial"), initialOf(name)},
            {QStringLiteral("email"), r.email.value_or(QString())},
            {QStringLiteral("phone"), r.phone.value_or(QString())},
            {QStringLiteral("status"), QStringLiteral("• ") + r.status.value_or(QStringLiteral("None"))},
            {QStringLiteral("canConnect"), !r.email.value_or(QString()).isEmpty()}};
    }
    return rows;
}

void NewConversationDialogState::runConnectionSearch()
{
    spawnGuarded(search(), QStringLiteral("messages.userSearch"));
}

QCoro::Task<> NewConversationDialogState::search()
{
    const QString text = searchText_.trimmed();
    // An empty field starts nothing, and so leaves a running search its answer.
    if (text.isEmpty())
        return doSearch(QPointer(this), text, searchSerial_);
    return doSearch(QPointer(this), text, ++searchSerial_);
}

// Takes the object as a guarded pointer and the text by value, since both must survive the wait in
// the coroutine's own frame. The serial tells this search from later ones.
QCoro::Task<> NewConversationDialogState::doSearch(QPointer<NewConversationDialogState> self, QString text,
                                                   quint64 serial)
{
    if (!self || text.isEmpty())
        co_return;
    self->searching_ = true;
    self->hasSearched_ = true;
    emit self->changed();
    QList<ConnectionSearchResult> found;
    std::exception_ptr failure;
    try {
        found = co_await ConnectionsApi::search(text);
    } catch (...) {
        // The error is only stored here, so that success and failure pass the same check below
        // before touching the object or showing a message.
        failure = std::current_exception();
    }
    // A later search owns the panel now; this answer is dropped.
    if (!self || serial != self->searchSerial_)
        co_return;
    // A failed search leaves the earlier results in place.
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ user search failed: ") + describeException(failure));
        MessageService::show(QStringLiteral("Search failed"));
    } else
        self->results_ = std::move(found);
    self->searching_ = false;
    emit self->changed();
}

void NewConversationDialogState::sendConnectionRequestAt(int row)
{
    // sendingRequest_ lets one request run at a time; doRequest sets it before waiting and clears
    // it afterwards on success and failure alike.
    if (row < 0 || row >= results_.size() || sendingRequest_)
        return;
    // A copy, because a search finishing meanwhile may replace results_ while the request still
    // needs the address.
    const QString email = results_[row].email.value_or(QString());
    if (email.isEmpty())
        return;
    spawnGuarded(sendConnectionRequest(email), QStringLiteral("messages.connect"));
}

QCoro::Task<> NewConversationDialogState::sendConnectionRequest(QString email)
{
    return doRequest(QPointer(this), std::move(email));
}

QCoro::Task<> NewConversationDialogState::doRequest(QPointer<NewConversationDialogState> self, QString email)
{
    if (!self)
        co_return;
    self->sendingRequest_ = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        co_await ConnectionsApi::request(email);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool failed = failure != nullptr;
    if (failed)
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ connection request failed: ") + describeException(failure));
    // Comes before the check of self, so the user learns the outcome even when the dialog is
    // already gone.
    MessageService::show(failed ? QStringLiteral("Failed to send request") : QStringLiteral("Request sent"));
    if (!self)
        co_return;
    self->sendingRequest_ = false;
    emit self->changed();
    // Only a sent request asks the dialog to close; after a failure it stays open and, with
    // sendingRequest_ cleared, the row can be tried again.
    if (!failed)
        emit self->closeRequested();
}

}  // namespace casoru::messages
