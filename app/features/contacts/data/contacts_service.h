#pragma once
// The user's address book on the backend: entries with a name, an e-mail
// address and a phone number. Every call carries the signed-in user's id as
// the query parameter "userId"; failures are the REST client's ApiException,
// passed on.
//
//   const ContactsPage page = co_await ContactsService::getContacts(uid);
//   const Contact added = co_await ContactsService::addContact(uid, ContactsService::body(name, email, phone));

#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

// One entry of the address book. Values of any JSON kind but null are taken
// in their text form (a phone number sent as a number shows its digits).
struct Contact {
    std::optional<QString> id;
    std::optional<QString> userId;
    QString name;  // empty when missing
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> resourceName;
    std::optional<QString> label;
    std::optional<QString> createdDate;

    // Reads the keys "id", "userId", "name", "email", "phone",
    // "resourceName", "label" and "createdDate".
    static Contact fromMap(const nlohmann::ordered_json& map);
    // The same eight keys in that order, absent fields as null.
    nlohmann::ordered_json toMap() const;

    bool operator==(const Contact&) const = default;
};

struct ContactsPage {
    qint64 total = 0;
    QList<Contact> contacts;
};

class ContactsService {
public:
    // GET "/contacts": "total" (0 when missing, and it must be a JSON integer)
    // and "items" (empty when missing) of the answer's data object. A total
    // or items of another kind throws JsonTypeError.
    static QCoro::Task<ContactsPage> getContacts(QString userId);
    // POST "/contacts" with body: the created entry.
    static QCoro::Task<Contact> addContact(QString userId, nlohmann::ordered_json body);
    // PUT "/contacts/<id>" with body: the stored entry.
    static QCoro::Task<Contact> updateContact(QString userId, QString id, nlohmann::ordered_json body);
    // DELETE "/contacts/<id>".
    static QCoro::Task<> deleteContact(QString userId, QString id);

    // {"name", "email", "phone"}, each trimmed; empty texts stay.
    static nlohmann::ordered_json body(const QString& name, const QString& email, const QString& phone);
    // The contacts of a contacts answer's data object (see getContacts).
    static ContactsPage readPage(const nlohmann::ordered_json& data);
};

}  // namespace casoru
