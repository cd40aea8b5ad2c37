/*
 * Builds an organisation record from a loose map by trying key spellings in order, and answers
 * whether a given user owns it. Missing or unusable values leave defaults in place.
 */
#include "app/shared/models/user_org.h"

#include <cmath>

#include "app/shared/models/model_json.h"

namespace casoru {

namespace {

// The first key whose value is present and whose text form is not blank,
// trimmed.
std::optional<QString> firstNonBlank(const nlohmann::ordered_json& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto* value = model_json::entry(map, key);
        if (!value)
            continue;
        const auto text = model_json::textOf(*value);
        // Blank text doesn't end the search: with "id" blank and "_id" holding "a1", the result is
        // "a1".
        if (text && !text->trimmed().isEmpty())
            return text->trimmed();
    }
    return std::nullopt;
}

std::optional<qint64> integerOf(const nlohmann::ordered_json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound lies below the 64-bit limit of about 9.22e18, keeping the cast defined; 12.9
        // gives 12.
        if (std::isfinite(d) && std::abs(d) < 9.0e18)
            return static_cast<qint64>(std::trunc(d));
        return std::nullopt;
    }
    if (const auto text = model_json::textOf(value)) {
        bool ok = false;
        // Text must be a whole number, so "12.9" gives none.
        const qint64 n = text->trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

}  // namespace

UserOrg UserOrg::fromJson(const nlohmann::ordered_json& map)
{
    UserOrg org;
    org.id = firstNonBlank(map, {"id", "Id", "_id"}).value_or(QString());
    org.name = firstNonBlank(map, {"name", "Name"}).value_or(QStringLiteral("Company"));
    org.planKey = firstNonBlank(map, {"planKey", "PlanKey"}).value_or(QString());
    org.ownerUserId = firstNonBlank(map, {"ownerUserId", "OwnerUserId"}).value_or(QString());
    for (const char* key : {"seats", "Seats"}) {
        const auto* value = model_json::entry(map, key);
        if (!value)
            continue;
        // An unreadable "seats" lets "Seats" be tried; if both fail, the default stays.
        if (const auto n = integerOf(*value)) {
            org.seats = *n;
            break;
        }
    }
    // Comparing text forms accepts both true and "TRUE", but not 1.
    org.selfHosted =
        firstNonBlank(map, {"selfHosted", "SelfHosted"}).value_or(QString()).toLower() == QLatin1String("true");
    return org;
}

bool UserOrg::isOwnedBy(const QString& userId) const
{
    // Without the empty check, an empty user id would match an organisation that has no owner.
    return !userId.isEmpty() && userId == ownerUserId;
}

}  // namespace casoru
