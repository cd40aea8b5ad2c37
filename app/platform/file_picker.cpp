#include "app/platform/file_picker.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSet>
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
    if (!bus.isConnected()) {
        WindowFilePicker inWindow;
        co_return co_await inWindow.pick(std::move(request));
    }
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
    if (watcher.isError()) {
        // No portal on this desktop (or it refused): the window's own chooser.
        WindowFilePicker inWindow;
        co_return co_await inWindow.pick(std::move(request));
    }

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

// --- the chooser inside the window -----------------------------------------------------

namespace {

QQuickWindow* firstVisibleQuickWindow()
{
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()))
        return focused;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
            return quick;
    return nullptr;
}

QQmlEngine* engineOf(QQuickWindow* window)
{
    if (QQmlEngine* e = qmlEngine(window))
        return e;
    for (QQuickItem* item : window->contentItem()->childItems())
        if (QQmlEngine* e = qmlEngine(item))
            return e;
    return window->findChild<QQmlEngine*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

WindowFilePicker::WindowFilePicker(QQuickWindow* window) : window_(window) {}

QStringList WindowFilePicker::nameFilters(const QList<FilePickFilter>& filters)
{
    QStringList out;
    const QMimeDatabase db;
    const QList<QMimeType> all = db.allMimeTypes();
    for (const FilePickFilter& f : filters) {
        QStringList globs;
        QSet<QString> seen;
        const auto add = [&](const QMimeType& type) {
            for (const QString& g : type.globPatterns())
                if (!seen.contains(g)) {
                    seen.insert(g);
                    globs.append(g);
                }
        };
        for (const QString& pattern : f.mimeTypes) {
            if (pattern.endsWith(QLatin1String("/*"))) {
                const QString group = pattern.left(pattern.size() - 1);
                for (const QMimeType& type : all)
                    if (type.name().startsWith(group))
                        add(type);
            } else if (const QMimeType type = db.mimeTypeForName(pattern); type.isValid()) {
                add(type);
            }
        }
        if (!globs.isEmpty())
            out.append(QStringLiteral("%1 (%2)").arg(f.name, globs.join(QLatin1Char(' '))));
    }
    return out;
}

QCoro::Task<std::optional<QStringList>> WindowFilePicker::pick(FilePickRequest request)
{
    QPointer<QQuickWindow> window = window_ ? window_.data() : firstVisibleQuickWindow();
    QQmlEngine* engine = window ? engineOf(window) : nullptr;
    if (!window || !engine)
        throw std::runtime_error("no file chooser is available");

    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtQuick.Dialogs\nFileDialog {}\n",
                      QUrl(QStringLiteral("qrc:/casoru/platform/FileChooser.qml")));
    QPointer<QObject> dialog = component.create();
    if (!dialog)
        throw std::runtime_error(("no file chooser is available: " + component.errorString().trimmed()).toStdString());
    dialog->setParent(window);
    dialog->setObjectName(QStringLiteral("windowFileChooser"));
    dialog->setProperty("title", request.title);
    // FileDialog.OpenFile or FileDialog.OpenFiles
    dialog->setProperty("fileMode", request.multiple ? 1 : 0);
    const QStringList filters = nameFilters(request.filters);
    if (!filters.isEmpty())
        dialog->setProperty("nameFilters", filters);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(QDir::homePath()));
    dialog->setProperty("parentWindow", QVariant::fromValue(window.data()));

    detail::DialogAnswer answer;
    QObject::connect(dialog, SIGNAL(accepted()), &answer, SLOT(accept()));
    QObject::connect(dialog, SIGNAL(rejected()), &answer, SLOT(reject()));
    QObject::connect(dialog, &QObject::destroyed, &answer, &detail::DialogAnswer::reject);
    QMetaObject::invokeMethod(dialog, "open");
    const bool accepted = co_await qCoro(&answer, &detail::DialogAnswer::answered);
    if (!dialog)
        co_return std::nullopt;
    const QList<QUrl> urls = dialog->property("selectedFiles").value<QList<QUrl>>();
    dialog->deleteLater();
    if (!accepted)
        co_return std::nullopt;
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            throw std::runtime_error("the chosen file is not a local file");
        paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths;
}

}  // namespace casoru
