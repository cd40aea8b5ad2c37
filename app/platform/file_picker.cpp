/*
 * Offers two ways to ask for files that share one result: local paths, or nothing when the user
 * cancels. The portal route subscribes to a D-Bus answer, sends the request and waits for the
 * user, and hands the request to the in-window route when there is no session bus or the call
 * fails. The in-window route creates a Qt Quick dialog from inline QML, opens it and waits for a
 * single answer. A helper owned by that dialog searches the item tree for its parts and recolours
 * them. Both routes reject a chosen file that is not local by throwing.
 */
#include "app/platform/file_picker.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "app/core/service_registry.h"
#include "app/platform/image_picker.h"

namespace {

// The portal's filter shape a(sa(us)): a name and its rules, each 0 for a
// glob or 1 for a media type.
struct PortalRule {
    // The order of kind and pattern is the wire order: the operators below stream them as (us), so
    // swapping them there would change the D-Bus signature. The portal route only creates rules of
    // kind 1.
    uint kind = 1;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalRule> rules;
};

// QtDBus needs both directions of streaming to register a type, even though filters are only sent
// here. Reading must take the fields in the order in which writing puts them.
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
// The nested rule list is streamed through the PortalRule operators, which gives the a(us) part of
// the signature.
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
    // The registry is asked on each call and nothing is cached here, so a picker installed later
    // is the one returned.
    return ServiceRegistry::current().get<FilePicker>();
}

QCoro::Task<std::optional<QStringList>> PortalFilePicker::pick(FilePickRequest request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        WindowFilePicker inWindow;
        co_return co_await inWindow.pick(std::move(request));
    }
    // The rule types and the lists of both must be registered before a filter list is marshalled
    // into the options, since QtDBus finds the streaming operators through this registration.
    // Repeating it on every pick does no harm.
    qDBusRegisterMetaType<PortalRule>();
    qDBusRegisterMetaType<QList<PortalRule>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();

    // The portal builds its request object's path from the caller's bus name and this token, so
    // the path can be worked out before the call is made. With bus name ":1.42" and token
    // "casoru7", the colon is dropped and the dot replaced, giving ".../request/1_42/casoru7". A
    // fresh random token keeps one pick's answer apart from another's.
    const QString token = QStringLiteral("casoru%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);

    // This receiver lives in the coroutine's frame, so it survives the waits below and its signal
    // connection ends with the pick.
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
    // The ten seconds limit only the reply to the method call, which comes back once the request
    // is accepted. The user's choosing is reported later by the Response signal, and that wait has
    // no limit.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (watcher.isError()) {
        // No portal on this desktop (or it refused): the window's own chooser.
        WindowFilePicker inWindow;
        // The request can be moved here because the message above took copies of its title and
        // filters and left it whole.
        co_return co_await inWindow.pick(std::move(request));
    }

    // A nonzero code ends the pick as a cancel, whether the user dismissed the chooser or it ended
    // in another way.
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
    // The focused window wins, so the dialog opens where the user is working. The scan of
    // top-level windows matters when nothing has focus or the focused window is not a Qt Quick
    // one.
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()))
        return focused;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
            return quick;
    return nullptr;
}

QQmlEngine* engineOf(QQuickWindow* window)
{
    // A window declared in QML knows its own engine. One made in C++ may not, so its top-level
    // items are tried next, then an engine that is a direct child of the window. Null means no
    // dialog can be created in it.
    if (QQmlEngine* e = qmlEngine(window))
        return e;
    for (QQuickItem* item : window->contentItem()->childItems())
        if (QQmlEngine* e = qmlEngine(item))
            return e;
    return window->findChild<QQmlEngine*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

namespace {

void paletteFromApplication(QObject* palette)
{
    // The names are the property names of a Qt Quick palette object, which is written through
    // setProperty because its type is not used here. Each must match the QML spelling exactly.
    static const std::pair<const char*, QPalette::ColorRole> kWindowChooserRoles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"placeholderText", QPalette::PlaceholderText},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"link", QPalette::Link},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
    };
    // Colours come from the Active group alone, so the chooser looks the same whether or not its
    // window has focus.
    const QPalette app = QGuiApplication::palette();
    for (const auto& [name, role] : kWindowChooserRoles)
        palette->setProperty(name, app.color(QPalette::Active, role));
}

// The first item under root (in the visual tree) that matches.
QQuickItem* firstItemUnder(QQuickItem* root, const std::function<bool(QQuickItem*)>& match)
{
    // The search goes depth first: a child is tested before its own descendants, and those before
    // its next sibling. Root itself is never tested.
    if (!root)
        return nullptr;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (match(child))
            return child;
        if (QQuickItem* hit = firstItemUnder(child, match))
            return hit;
    }
    return nullptr;
}

}  // namespace

// Being a child of the dialog, this object is deleted along with it, which also removes the event
// filter and any pending timer calls.
detail::WindowChooserDress::WindowChooserDress(QQuickWindow* window, QObject* dialog) : QObject(dialog), window_(window)
{
    // The theme changes the application palette; the window hears of it.
    if (window)
        window->installEventFilter(this);
    find();
}

void detail::WindowChooserDress::find()
{
    auto* window = qobject_cast<QQuickWindow*>(window_.data());
    // Once the list is found a further call returns at once, so the signals below are not
    // connected twice for the same list.
    if (!window || list_)
        return;
    auto* list = firstItemUnder(window->contentItem(),
                                [](QQuickItem* i) { return i->objectName() == QLatin1String("fileDialogListView"); });
    list_ = list;
    if (!list) {
        // The dialog builds its view a moment after it opens.
        if (++tries_ < 100)
            QTimer::singleShot(20, this, &WindowChooserDress::find);
        return;
    }
    // Climbing from the list to its popup keeps the next two searches inside this dialog, so a
    // combo box elsewhere in the window is not picked up. Class names are compared as text because
    // these Qt Quick types are private.
    QQuickItem* popup = nullptr;
    for (QQuickItem* up = list; up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem")) {
            popup = up;
            break;
        }
    }
    popup_ = popup;
    filterBox_ = firstItemUnder(popup ? popup : list, [](QQuickItem* i) { return i->inherits("QQuickComboBox"); });
    pathBar_ = firstItemUnder(popup ? popup : list,
                              [](QQuickItem* i) { return i->inherits("QQuickFolderBreadcrumbBar"); });
    // Rows come and go with the folder and the scrolling.
    if (auto* content = list->property("contentItem").value<QObject*>())
        connect(content, SIGNAL(childrenChanged()), this, SLOT(applyPalette()));
    if (filterBox_) {
        connect(filterBox_, SIGNAL(currentIndexChanged()), this, SLOT(followFilter()));
        connect(filterBox_, SIGNAL(countChanged()), this, SLOT(followFilter()));
    }
    // The connections only report later changes, so what is already on show is dressed once by
    // hand.
    applyPalette();
    followFilter();
}

bool detail::WindowChooserDress::eventFilter(QObject* watched, QEvent* event)
{
    // The work is put off until control returns to the event loop, after the window has handled
    // the change itself. The event is only observed, and still reaches the window.
    if (watched == window_ && event->type() == QEvent::ApplicationPaletteChange)
        QTimer::singleShot(0, this, &WindowChooserDress::applyPalette);
    return QObject::eventFilter(watched, event);
}

void detail::WindowChooserDress::applyPalette()
{
    // The tracked pointer turns null if the dialog's list is destroyed. The search then starts
    // over with a full set of attempts, and find() calls back here once it succeeds.
    if (!list_) {
        tries_ = 0;
        find();
        return;
    }
    // Rows draw with the palette of their kind, not the dialog's: each is
    // given the application's, as are the dialog and its list.
    QList<QObject*> targets{popup_.data(), list_.data(), pathBar_.data()};
    // The path bar's own backing is drawn white whatever the palette: in a
    // dark one its folder names were pale on white.
    if (pathBar_) {
        if (QObject* backing = pathBar_->property("background").value<QObject*>())
            backing->setProperty("color", QGuiApplication::palette().color(QPalette::Active, QPalette::Base));
    }
    if (auto* content = list_->property("contentItem").value<QQuickItem*>()) {
        const QList<QQuickItem*> rows = content->childItems();
        for (QQuickItem* row : rows)
            targets << row;
    }
    // The popup and path bar may be null, and an item without a palette property yields a null
    // object; both are skipped.
    for (QObject* target : std::as_const(targets)) {
        if (!target)
            continue;
        if (QObject* palette = target->property("palette").value<QObject*>())
            paletteFromApplication(palette);
    }
}

void detail::WindowChooserDress::followFilter()
{
    if (!filterBox_)
        return;
    // "Images (*.png *.jpg)" has " (" at index 6, so "Images" is shown; text without it is shown
    // whole. Display text set this way no longer follows the selection, which is why each change
    // of index or count runs this again.
    const QString full = filterBox_->property("currentText").toString();
    const qsizetype open = full.indexOf(QLatin1String(" ("));
    filterBox_->setProperty("displayText", open > 0 ? full.left(open) : full);
}

WindowFilePicker::WindowFilePicker(QQuickWindow* window) : window_(window) {}

QStringList WindowFilePicker::nameFilters(const QList<FilePickFilter>& filters)
{
    QStringList out;
    const QMimeDatabase db;
    const QList<QMimeType> all = db.allMimeTypes();
    for (const FilePickFilter& f : filters) {
        // The set of patterns already seen is kept per filter: types sharing a pattern list it
        // once, while two filters may both contain it. The list beside it preserves the order in
        // which patterns were found.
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
        // A filter whose types are unknown or have no patterns is dropped. If none remain, pick()
        // leaves the dialog's filters unset.
        if (!globs.isEmpty())
            out.append(QStringLiteral("%1 (%2)").arg(f.name, globs.join(QLatin1Char(' '))));
    }
    return out;
}

QCoro::Task<std::optional<QStringList>> WindowFilePicker::pick(FilePickRequest request)
{
    // A window given at construction but destroyed since reads as null, so the pick falls back to
    // the application's current one.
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
    // Parenting the dialog to the window ties their lifetimes: closing down the window destroys
    // the dialog, and the destroyed connection below turns that into an answer, so the coroutine
    // does not wait forever.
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
    // The dialog's type is known only at run time, so its signals are connected by name.
    QObject::connect(dialog, SIGNAL(accepted()), &answer, SLOT(accept()));
    QObject::connect(dialog, SIGNAL(rejected()), &answer, SLOT(reject()));
    QObject::connect(dialog, &QObject::destroyed, &answer, &detail::DialogAnswer::reject);
    QMetaObject::invokeMethod(dialog, "open");
    new detail::WindowChooserDress(window, dialog);
    const bool accepted = co_await qCoro(&answer, &detail::DialogAnswer::answered);
    // Qt clears tracked pointers before it emits destroyed, so null here means the dialog went
    // away rather than being answered.
    if (!dialog)
        co_return std::nullopt;
    const QList<QUrl> urls = dialog->property("selectedFiles").value<QList<QUrl>>();
    // Deletion is deferred because this coroutine may be running inside the dialog's own accepted
    // or rejected signal.
    dialog->deleteLater();
    if (!accepted)
        co_return std::nullopt;
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            throw std::runtime_error("the chosen file is not a local file");
        paths.append(url.toLocalFile());
    }
    // Accepting without a selection counts as a cancel, so a list returned from here is never
    // empty.
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths;
}

}  // namespace casoru
