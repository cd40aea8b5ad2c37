#include "app/shared/models/user_profile.h"

#include "app/shared/models/model_json.h"

namespace casoru {

UserProfile UserProfile::fromMap(const nlohmann::ordered_json& map)
{
    using model_json::firstText;
    UserProfile p;
    p.id = firstText(map, {"id", "Id"}).value_or(QString());
    p.firstName = firstText(map, {"firstName", "FirstName"});
    p.lastName = firstText(map, {"lastName", "LastName"});
    p.userName = firstText(map, {"userName", "UserName"});
    p.email = firstText(map, {"email", "Email"});
    p.pictureUrl = firstText(map, {"pictureUrl", "PictureUrl"});
    return p;
}

}  // namespace casoru
