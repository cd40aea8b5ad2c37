#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace casoru {

// One organisation (company) the user belongs to.
struct UserOrg {
    QString id;
    QString name = QStringLiteral("Company");
    QString planKey;
    QString ownerUserId;
    qint64 seats = 0;
    bool selfHosted = false;

    static UserOrg fromJson(const nlohmann::ordered_json& map);
    bool isOwnedBy(const QString& userId) const;
};

}  // namespace casoru
