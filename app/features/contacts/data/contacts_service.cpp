/*
 * Builds and sends the address book requests and turns JSON answers into Contact values and back.
 * Each call puts the user id in the query and awaits ApiClient::request; the answer's data is then
 * read, except after a delete, where it is dropped. The class keeps no state, so the calls do not
 * depend on one another. Single fields are read leniently as text, while the shape of a page is
 * checked strictly and a wrong kind throws.
 */
#include "app/features/contacts/data/contacts_service.h"

#include <stdexcept>

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_text.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// A value that is not an object reads like an object without the key, so callers need no check of
// their own.
std::optional<QString> text(const Json& map, const char* key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : jsontext::textOf(*it);
}

// Absence is written as an explicit null, so a record keeps its full set of keys; text() reads
// that null back as absent.
Json orNull(const std::optional<QString>& v)
{
    return v ? Json(v->toStdString()) : Json(nullptr);
}

ApiQuery userQuery(const QString& userId)
{
    return {{QStringLiteral("userId"), userId}};
}

QString itemPath(const QString& id)
{
    // An empty, "." or ".." segment would address another endpoint.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw std::invalid_argument("not a contact id");
    return QStringLiteral("/contacts/") + QString::fromLatin1(encodePathSegment(id));
}

}  // namespace

Contact Contact::fromMap(const Json& map)
{
    Contact c;
    c.id = text(map, "id");
    c.userId = text(map, "userId");
    // A missing name becomes empty text here, so toMap() writes it back as "", while the other
    // missing fields become null.
    c.name = text(map, "name").value_or(QString());
    c.email = text(map, "email");
    c.phone = text(map, "phone");
    c.resourceName = text(map, "resourceName");
    c.label = text(map, "label");
    c.createdDate = text(map, "createdDate");
    return c;
}

Json Contact::toMap() const
{
    return Json{{"id", orNull(id)},           {"userId", orNull(userId)},
                {"name", name.toStdString()}, {"email", orNull(email)},
                {"phone", orNull(phone)},     {"resourceName", orNull(resourceName)},
                {"label", orNull(label)},     {"createdDate", orNull(createdDate)}};
}

Json ContactsService::body(const QString& name, const QString& email, const QString& phone)
{
    // Cleared fields go out as "" and not as null: the name " Ann " with an empty phone gives
    // "Ann" and "".
    return Json{{"name", name.trimmed().toStdString()},
                {"email", email.trimmed().toStdString()},
                {"phone", phone.trimmed().toStdString()}};
}

// A missing or null part keeps its default, but a wrong kind rejects the whole page: a total of 12
// is taken, while 12.0 or "12" throws. The total is the server's figure and is not compared with
// the number of items.
ContactsPage ContactsService::readPage(const Json& data)
{
    ContactsPage page;
    if (!data.is_object())
        return page;
    const auto total = data.find("total");
    if (total != data.end() && !total->is_null()) {
        if (!total->is_number_integer())
            throw JsonTypeError("the contacts total is not an integer");
        page.total = total->get<qint64>();
    }
    const auto items = data.find("items");
    if (items != data.end() && !items->is_null()) {
        if (!items->is_array())
            throw JsonTypeError("the contacts items are not a list");
        for (const Json& item : *items) {
            if (!item.is_object())
                throw JsonTypeError("a contact is not an object");
            page.contacts.append(Contact::fromMap(item));
        }
    }
    return page;
}

QCoro::Task<ContactsPage> ContactsService::getContacts(QString userId)
{
    ApiRequestOptions o;
    o.query = userQuery(userId);
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/contacts"), std::move(o));
    co_return readPage(r.dataOrEmpty());
}

QCoro::Task<Contact> ContactsService::addContact(QString userId, Json body)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = userQuery(userId);
    o.body = std::move(body);
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/contacts"), std::move(o));
    co_return Contact::fromMap(r.dataOrEmpty());
}

QCoro::Task<Contact> ContactsService::updateContact(QString userId, QString id, Json body)
{
    // Built before the request, so an unusable id throws here and nothing is sent.
    const QString path = itemPath(id);
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = userQuery(userId);
    o.body = std::move(body);
    const ApiResponse r = co_await ApiClient::request(path, std::move(o));
    co_return Contact::fromMap(r.dataOrEmpty());
}

QCoro::Task<> ContactsService::deleteContact(QString userId, QString id)
{
    const QString path = itemPath(id);
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = userQuery(userId);
    co_await ApiClient::request(path, std::move(o));
}

}  // namespace casoru
