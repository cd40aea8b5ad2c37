/*
 * Drives the contacts screen: the list, the add and edit dialog, deletion, and a sheet that
 * searches for people and sends connection requests. Actions copy the row or field values they
 * need, then hand them to static coroutines, which hold the screen through a QPointer because it
 * may be destroyed while they wait. List changes go through setContacts(), which keeps contacts_
 * and the row model in step. Loading shows cached entries first, then the server's. Work for the
 * sheet remembers sheetSerial_ and leaves the sheet alone if that number has changed since.
 */
#include "app/features/contacts/presentation/contacts_screen_state.h"

#include <QQmlEngine>

#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The same names are the keys of the row maps built in setContacts(); a role added here needs its
// value there.
const QStringList kContactRoles{QStringLiteral("row"), QStringLiteral("contactId"), QStringLiteral("name"),
                                QStringLiteral("details")};
const QStringList kContactResultRoles{QStringLiteral("row"),     QStringLiteral("name"),  QStringLiteral("initial"),
                                      QStringLiteral("email"),   QStringLiteral("phone"), QStringLiteral("relation"),
                                      QStringLiteral("hasEmail")};

QString shown(const std::optional<QString>& v)
{
    return v.value_or(QString());
}

// Rethrows the stored exception to pick the text by its type, so failure must not be null.
// doLoad() searches the result for the word "Network" to choose its message.
QString exceptionText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

ContactsScreenState::ContactsScreenState(QObject* parent)
    : QObject(parent),
      rows_(new RowListModel(kContactRoles, {}, this)),
      results_(new RowListModel(kContactResultRoles, {}, this))
{}

ContactsScreenState::~ContactsScreenState() = default;

QObject* ContactsScreenState::contactsModel() const
{
    return rows_;
}

QObject* ContactsScreenState::resultsModel() const
{
    return results_;
}

void ContactsScreenState::componentComplete()
{
    // QML calls this after the initial property values are set, so autoLoad_ already has the value
    // given in the QML file.
    if (autoLoad_)
        load();
}

QString ContactsScreenState::dialogTitle() const
{
    return editing_ ? QStringLiteral("Edit Contact") : QStringLiteral("Add Contact");
}

void ContactsScreenState::setName(const QString& v)
{
    // Setting an equal value emits nothing, which stops a two-way binding between the field and
    // the property from going round in circles.
    if (v == name_)
        return;
    name_ = v;
    emit dialogChanged();
}

void ContactsScreenState::setEmail(const QString& v)
{
    if (v == email_)
        return;
    email_ = v;
    emit dialogChanged();
}

void ContactsScreenState::setPhone(const QString& v)
{
    if (v == phone_)
        return;
    phone_ = v;
    emit dialogChanged();
}

void ContactsScreenState::setSearchText(const QString& v)
{
    if (v == searchText_)
        return;
    searchText_ = v;
    emit sheetChanged();
}

QString ContactsScreenState::searchLabel() const
{
    return searching_ ? QStringLiteral("Searching\u2026") : QStringLiteral("Search");
}

// Replaces the list and rebuilds all rows. The "row" value is the index into contacts_ that
// openEdit(), removeNow() and deleteQuestion() take back, so both lists must keep the same order.
void ContactsScreenState::setContacts(QList<Contact> list)
{
    contacts_ = std::move(list);
    QList<QVariantMap> rows;
    for (int i = 0; i < contacts_.size(); ++i) {
        const Contact& c = contacts_[i];
        QStringList details;
        for (const std::optional<QString>& v : {c.email, c.phone}) {
            if (v && !v->isEmpty())
                details << *v;
        }
        rows.append(QVariantMap{{QStringLiteral("row"), i},
                                {QStringLiteral("contactId"), shown(c.id)},
                                {QStringLiteral("name"), c.name},
                                {QStringLiteral("details"), details.join(QStringLiteral(" \u2022 "))}});
    }
    rows_->setRows(std::move(rows));
    emit changed();
}

// Rebuilds the result rows in the order of hits_, because requestConnectionNow() looks a hit up by
// its row. It emits no sheetChanged; the callers do that once their other sheet fields are set.
void ContactsScreenState::setHits(QList<ConnectionSearchResult> list)
{
    hits_ = std::move(list);
    QList<QVariantMap> rows;
    for (int i = 0; i < hits_.size(); ++i) {
        const ConnectionSearchResult& h = hits_[i];
        const QString name = h.displayName();
        rows.append(QVariantMap{
            {QStringLiteral("row"), i},
            {QStringLiteral("name"), name},
            {QStringLiteral("initial"), name.left(1).toUpper()},
            {QStringLiteral("email"), shown(h.email)},
            {QStringLiteral("phone"), shown(h.phone)},
            {QStringLiteral("relation"), QStringLiteral("\u2022 ") + (h.status ? *h.status : QStringLiteral("None"))},
            {QStringLiteral("hasEmail"), h.email && !h.email->isEmpty()}});
    }
    results_->setRows(std::move(rows));
}

// Gives the remembered user id, or reads the session once and remembers the result, even when it
// is empty. If the screen is destroyed during the read the id is still returned, so callers must
// test self again themselves.
QCoro::Task<QString> ContactsScreenState::userIdOf(QPointer<ContactsScreenState> self)
{
    if (self && self->userId_) {
        // A copy: the task's promise moves from what co_return names.
        const QString known = *self->userId_;
        co_return known;
    }
    const SessionRecord session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (self)
        self->userId_ = userId;
    co_return userId;
}

// --- loading -------------------------------------------------------------------

void ContactsScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("contacts.load"));
}

QCoro::Task<> ContactsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> ContactsScreenState::writeCache(QString key, Json document)
{
    try {
        co_await AppDataCache::instance().writeJson(std::move(key), std::move(document));
    } catch (...) {
        // The cache is a convenience: the next load writes it again.
    }
}

// Reads the session anew on each load, so userId_ follows a changed sign-in. Rows from the cache
// may be shown while loading_ is still true; the server's answer then replaces them, and if the
// request fails they stay.
QCoro::Task<> ContactsScreenState::doLoad(QPointer<ContactsScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    emit self->changed();
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = session.userId.value_or(QString());
    self->userId_ = userId;
    const QString cacheKey = QString::fromLatin1(kCachePrefix) + userId;

    // Without a user id the cache is neither read nor written, since the key would be the bare
    // prefix, shared by all sessions without an id.
    if (!userId.isEmpty()) {
        std::optional<Json> cached;
        try {
            cached = co_await AppDataCache::instance().readJson(cacheKey);
        } catch (...) {
            cached.reset();  // an unreadable entry is skipped; the load rewrites it
        }
        if (!self)
            co_return;
        QList<Contact> fromCache;
        if (cached && cached->is_object()) {
            const auto items = cached->find("items");
            if (items != cached->end() && items->is_array()) {
                for (const Json& item : *items) {
                    // Items that are not objects are skipped here, unlike in
                    // ContactsService::readPage(), where one such item rejects the whole page.
                    if (item.is_object())
                        fromCache.append(Contact::fromMap(item));
                }
            }
        }
        // An empty or missing record leaves the rows now shown in place until the server answers.
        if (!fromCache.isEmpty())
            self->setContacts(std::move(fromCache));
    }

    std::optional<ContactsPage> page;
    std::exception_ptr failure;
    try {
        page = co_await ContactsService::getContacts(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (page) {
        self->setContacts(std::move(page->contacts));
        if (!userId.isEmpty()) {
            Json items = Json::array();
            // Reads from contacts_ because the page's own list was moved away above. The write is
            // not awaited, so a slow cache does not prolong loading_.
            for (const Contact& c : self->contacts_)
                items.push_back(c.toMap());
            spawnGuarded(writeCache(cacheKey, Json{{"items", std::move(items)}}), QStringLiteral("contacts.cache"));
        }
    } else {
        const QString text = exceptionText(failure);
        MessageService::show(text.contains(QLatin1String("Network")) ? QStringLiteral("Network not connected")
                                                                     : QStringLiteral("Failed to load contacts"));
    }
    self->loading_ = false;
    emit self->changed();
}

// --- the contact dialog ----------------------------------------------------------

void ContactsScreenState::openNewContact()
{
    // An empty editing_ is what makes doSave() add an entry instead of updating one.
    editing_.reset();
    name_.clear();
    email_.clear();
    phone_.clear();
    dialogOpen_ = true;
    emit dialogChanged();
}

void ContactsScreenState::openEdit(int row)
{
    if (row < 0 || row >= contacts_.size())
        return;
    const Contact& c = contacts_[row];
    // A copy, so a reload that reorders or replaces contacts_ while the dialog is open does not
    // change which entry is saved.
    editing_ = c;
    name_ = c.name;
    email_ = shown(c.email);
    phone_ = shown(c.phone);
    dialogOpen_ = true;
    emit dialogChanged();
}

void ContactsScreenState::closeDialog()
{
    if (!dialogOpen_)
        return;
    dialogOpen_ = false;
    emit dialogChanged();
}

void ContactsScreenState::saveDialog()
{
    spawnGuarded(saveDialogNow(), QStringLiteral("contacts.save"));
}

QCoro::Task<> ContactsScreenState::saveDialogNow()
{
    // The entry and the fields are copied before the first wait, so opening the dialog again
    // during the request cannot alter what is sent. The dialog closes without waiting for the
    // server.
    std::optional<Contact> editing = editing_;
    Json body = ContactsService::body(name_, email_, phone_);
    closeDialog();
    return doSave(QPointer(this), std::move(editing), std::move(body));
}

QCoro::Task<> ContactsScreenState::doSave(QPointer<ContactsScreenState> self, std::optional<Contact> editing, Json body)
{
    // An entry without an id cannot be addressed on the server.
    if (editing && (!editing->id || editing->id->isEmpty()))
        co_return;
    const QString userId = co_await userIdOf(self);
    if (!self)
        co_return;
    if (!editing) {
        const Contact added = co_await ContactsService::addContact(userId, std::move(body));
        if (!self)
            co_return;
        // Copied after the wait, so changes made to the list during the request are kept.
        QList<Contact> list = self->contacts_;
        list.prepend(added);
        self->setContacts(std::move(list));
        co_return;
    }
    const QString id = *editing->id;
    const Contact stored = co_await ContactsService::updateContact(userId, id, std::move(body));
    // Without an id in the answer there is no row to match, and the list stays as it was.
    if (!self || !stored.id)
        co_return;
    QList<Contact> list = self->contacts_;
    for (Contact& c : list) {
        if (c.id == stored.id) {
            c = stored;
            self->setContacts(std::move(list));
            // The loop must end here, as list has just been moved from.
            break;
        }
    }
}

// --- deleting ---------------------------------------------------------------------

QString ContactsScreenState::deleteQuestion(int row) const
{
    if (row < 0 || row >= contacts_.size())
        return {};
    return QStringLiteral("Delete ") + contacts_[row].name + QStringLiteral("?");
}

void ContactsScreenState::remove(int row)
{
    spawnGuarded(removeNow(row), QStringLiteral("contacts.delete"));
}

QCoro::Task<> ContactsScreenState::removeNow(int row)
{
    // The row is turned into an id at once, because a reload may put another entry at that row
    // before the delete runs. A row out of range gives an empty id, which doRemove() ignores.
    std::optional<QString> id;
    if (row >= 0 && row < contacts_.size())
        id = contacts_[row].id;
    return doRemove(QPointer(this), id.value_or(QString()));
}

QCoro::Task<> ContactsScreenState::doRemove(QPointer<ContactsScreenState> self, QString id)
{
    // An entry without an id cannot be addressed on the server.
    if (id.isEmpty())
        co_return;
    const QString userId = co_await userIdOf(self);
    if (!self)
        co_return;
    // If the request fails, the exception leaves the coroutine here and the entry stays in the
    // list.
    co_await ContactsService::deleteContact(userId, id);
    if (!self)
        co_return;
    QList<Contact> list = self->contacts_;
    list.removeIf([&](const Contact& c) { return c.id == id; });
    self->setContacts(std::move(list));
}

// --- the connection sheet -----------------------------------------------------------

void ContactsScreenState::resetSheet()
{
    // Makes results still on their way stale: a search started at serial 3 finds 4 after the sheet
    // is closed and drops its hits. Opening the sheet raises the number as well.
    ++sheetSerial_;
    searchText_.clear();
    searching_ = false;
    searched_ = false;
    requesting_ = false;
    setHits({});
}

void ContactsScreenState::openSheet()
{
    resetSheet();
    sheetOpen_ = true;
    emit sheetChanged();
}

void ContactsScreenState::closeSheet()
{
    if (!sheetOpen_)
        return;
    sheetOpen_ = false;
    resetSheet();
    emit sheetChanged();
}

void ContactsScreenState::search()
{
    if (!canSearch())
        return;
    submitSearch();
}

// Needs just a text that is not blank; search() asks canSearch() first.
void ContactsScreenState::submitSearch()
{
    const QString text = searchText_.trimmed();
    if (text.isEmpty())
        return;
    spawnGuarded(doSearch(QPointer(this), text), QStringLiteral("contacts.search"));
}

QCoro::Task<> ContactsScreenState::searchNow()
{
    const QString text = searchText_.trimmed();
    // The lambda is a coroutine that finishes at once, giving the caller a task to await. It
    // captures nothing, so nothing dangles when the lambda object is gone.
    if (text.isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return doSearch(QPointer(this), text);
}

QCoro::Task<> ContactsScreenState::doSearch(QPointer<ContactsScreenState> self, QString text)
{
    if (!self)
        co_return;
    const int serial = self->sheetSerial_;
    self->searching_ = true;
    self->searched_ = true;
    emit self->sheetChanged();
    std::optional<QList<ConnectionSearchResult>> hits;
    try {
        hits = co_await ConnectionsApi::search(text);
    } catch (...) {
        hits.reset();
    }
    // When the serial differs, resetSheet() has already cleared searching_, and the flag may now
    // belong to a newer search.
    if (!self || self->sheetSerial_ != serial)
        co_return;
    if (hits)
        self->setHits(std::move(*hits));
    else
        MessageService::show(QStringLiteral("Search failed"));
    self->searching_ = false;
    emit self->sheetChanged();
}

void ContactsScreenState::requestConnection(int row)
{
    spawnGuarded(requestConnectionNow(row), QStringLiteral("contacts.connect"));
}

QCoro::Task<> ContactsScreenState::requestConnectionNow(int row)
{
    // One request runs at a time: doRequest() sets requesting_ before its first wait, so a second
    // tap ends here with a finished task.
    if (requesting_ || row < 0 || row >= hits_.size())
        return []() -> QCoro::Task<> { co_return; }();
    const std::optional<QString> email = hits_[row].email;
    if (!email || email->isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return doRequest(QPointer(this), *email);
}

// The outcome message is shown even if the sheet was closed or the screen destroyed meanwhile,
// since the request itself was not withdrawn. The sheet is touched just when it is still the one
// the request came from.
QCoro::Task<> ContactsScreenState::doRequest(QPointer<ContactsScreenState> self, QString email)
{
    if (!self)
        co_return;
    const int serial = self->sheetSerial_;
    self->requesting_ = true;
    emit self->sheetChanged();
    bool sent = true;
    try {
        co_await ConnectionsApi::request(email);
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        MessageService::show(QStringLiteral("Failed to send request"));
        if (self && self->sheetSerial_ == serial) {
            // Allows another try from the open sheet. After success closeSheet() clears the flag
            // through resetSheet().
            self->requesting_ = false;
            emit self->sheetChanged();
        }
        co_return;
    }
    MessageService::show(QStringLiteral("Request sent"));
    if (self && self->sheetSerial_ == serial)
        self->closeSheet();
}

}  // namespace casoru
