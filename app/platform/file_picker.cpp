#include "app/platform/file_picker.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QRandomGenerator>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/platform/image_picker.h"

namespace {

// The portal's filter shape a(sa(us)): a name and its rules, each 0 for a
// glob or 1 for a media type.
struct PortalRule {
    uint kind = 1;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalRule> rules;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalRule& rule)
{
    arg.beginStructure();
    arg << rule.kind << rule.pattern;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalRule& rule)
{
    arg.beginStructure();
    arg >> rule.kind >> rule.pattern;
    arg.endStructure();
    return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const PortalFilter& filter)
{
    arg.beginStructure();
    arg << filter.name << filter.rules;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalFilter& filter)
{
    arg.beginStructure();
    arg >> filter.name >> filter.rules;
    arg.endStructure();
    return arg;
}

}  // namespace

Q_DECLARE_METATYPE(PortalRule)
Q_DECLARE_METATYPE(PortalFilter)

namespace casoru {

FilePicker& FilePicker::instance()
{
    return ServiceRegistry::current().get<FilePicker>();
}

QCoro::Task<std::optional<QStringList>> PortalFilePicker::pick(FilePickRequest request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw std::runtime_error("no session bus for the file chooser");
    qDBusRegisterMetaType<PortalRule>();
    qDBusRegisterMetaType<QList<PortalRule>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();

    const QString token = QStringLiteral("casoru%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);

    detail::PortalResponse response;
    // Subscribe before asking, so a quick answer is not missed.
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), requestPath,
                QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &response,
                SLOT(onResponse(uint, QVariantMap)));

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), request.multiple);
    if (!request.filters.isEmpty()) {
        QList<PortalFilter> filters;
        for (const FilePickFilter& f : request.filters) {
            PortalFilter pf{f.name, {}};
            for (const QString& type : f.mimeTypes)
                pf.rules.append(PortalRule{1, type});
            filters.append(pf);
        }
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    }

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("OpenFile"));
    call << QString() << request.title << options;
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (watcher.isError())
        throw std::runtime_error("the file chooser is not available");

    const auto [code, results] = co_await qCoro(&response, &detail::PortalResponse::answered);
    if (code != 0)
        co_return std::nullopt;  // cancelled
    QStringList paths;
    for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
        const QUrl url(uri);
        if (!url.isLocalFile())
            throw std::runtime_error("the chosen file is not a local file");
        paths.append(url.toLocalFile());
    }
    co_return paths;
}

}  // namespace casoru
