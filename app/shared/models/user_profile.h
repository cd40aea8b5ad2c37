#pragma once

#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

// The signed-in user's profile as "/User/get" answers it.
struct UserProfile {
    QString id;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> userName;
    std::optional<QString> email;
    std::optional<QString> pictureUrl;

    // Each field from its camelCase key, else its PascalCase key; every value
    // found is taken in its text form.
    static UserProfile fromMap(const nlohmann::ordered_json& map);
};

}  // namespace casoru
