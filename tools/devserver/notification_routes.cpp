// Push and e-mail notices the application asks the backend to send (face
// detection alerts): recorded with the time and printed, never delivered.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace notification_routes {

using casoru::testing::RecordedRequest;

// Counted in UTF-16 units, as QString::size does; exactly 2000 still passes.
constexpr qsizetype kMaxMessage = 2000;

// Serves both channels, which differ only in the channel name stored and the body key that holds
// the title. The title is not checked, unlike the message.
casoru::testing::FakeResponse record(DevServer& dev, const RecordedRequest& r, const char* channel,
                                     const char* titleKey)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return DevServer::unauthorized();
    const QString target = bodyText(r, "userId");
    const QString title = bodyText(r, titleKey);
    const QString message = bodyText(r, "message");
    // The session decides who the caller is; the userId in the body has to agree with it, or
    // nothing is recorded.
    if (target != *user)
        return DevServer::fail(403, QStringLiteral("Notices go to your own account only"));
    if (message.isEmpty() || message.size() > kMaxMessage)
        return DevServer::fail(400, QStringLiteral("A message is required"));
    // A reference into the store, so turning it into an array here changes the area itself.
    // Notices are then appended in the order they arrive.
    Json& sent = dev.store().areas["notifications"];
    if (!sent.is_array())
        sent = Json::array();
    sent.push_back(Json{{"channel", channel},
                        {"userId", target.toStdString()},
                        {"title", title.toStdString()},
                        {"message", message.toStdString()},
                        {"at", dev.store().now().toString(Qt::ISODateWithMs).toStdString()}});
    dev.log(QStringLiteral("[devserver] %1 notice \"%2\": %3").arg(QString::fromLatin1(channel), title, message));
    return DevServer::ok();
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    // Push notices carry their title under "topic" and e-mail under "subject"; record stores both
    // as "title".
    dev.backend().route("POST", "/notification/push",
                        [&dev](const RecordedRequest& r) { return record(dev, r, "push", "topic"); });
    dev.backend().route("POST", "/notification/email",
                        [&dev](const RecordedRequest& r) { return record(dev, r, "email", "subject"); });
});

}  // namespace notification_routes
}  // namespace casoru::devserver
