/*
 * Plays the watcher's side of the tray protocol on a given bus and talks back to the items that
 * register. Registrations arrive at Object on the watcher's own thread, which keeps the owner's
 * lists under a mutex, answers property reads and announces changes by signal. The test's calls go
 * the other way: start, read, click and the destructor queue work to that thread through runThere
 * and wait. start() must succeed before read or click, which use the connection held by the object
 * it makes.
 */
#include "tests/support/fake_status_notifier_watcher.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QMutexLocker>
#include <QUuid>

#include <atomic>

namespace casoru::testing {

namespace {

const QString kSniWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kSniWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kSniItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kSniMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kSniPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Limits each blocking call to an item. read makes at most four of them, so 4 x 5000 = 20000 ms at
// worst, below the 60000 ms that runThere waits; keep that relation when changing either number.
constexpr int kSniCallTimeoutMs = 5000;

const char kSniWatcherIntrospection[] = R"(  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/><arg name="value" type="v" direction="out"/></method>
    <method name="GetAll"><arg name="interface" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/></method>
  </interface>
)";

struct SniMenuEntry {
    int id = 0;
    QString label;
};

// One node of a GetLayout answer, (ia{sv}av), with its children after it.
void sniReadLayout(const QDBusArgument& arg, QList<SniMenuEntry>& out)
{
    int id = 0;
    QVariantMap properties;
    // The argument is const because QDBusArgument chooses its reading overloads that way; the
    // non-const ones write.
    arg.beginStructure();
    arg >> id >> properties;
    // Id 0 is the root, which is no entry itself. A root with children 5 Open and 7 Quit gives {5,
    // Open}, {7, Quit}; an entry without a label is kept with an empty string.
    if (id != 0)
        out.append({id, properties.value(QStringLiteral("label")).toString()});
    arg.beginArray();
    while (!arg.atEnd()) {
        // Each child comes wrapped in a variant whose structure is still undecoded, so it can go
        // to the same function. Parents land before their children.
        QDBusVariant child;
        arg >> child;
        sniReadLayout(child.variant().value<QDBusArgument>(), out);
    }
    arg.endArray();
    arg.endStructure();
}

// The title out of a ToolTip, (sa(iiay)ss).
QString sniToolTipTitle(const QVariant& value)
{
    // The structure has no registered C++ type here, so it arrives as a raw QDBusArgument.
    // Anything else, including the invalid value left by a failed read, gives an empty title.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    const QDBusArgument arg = value.value<QDBusArgument>();
    QString icon, title, text;
    arg.beginStructure();
    // The fields can only be read in order, so the icon name and the pixmaps are decoded just to
    // reach the title behind them.
    arg >> icon;
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        arg.beginStructure();
        arg >> width >> height >> pixels;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    return title;
}

}  // namespace

// Lives on the watcher's thread: it is created and deleted there, and bus calls are delivered
// there. The owner's mutex lets the test's thread read the lists meanwhile.
class FakeStatusNotifierWatcher::Object : public QDBusVirtualObject {
public:
    Object(FakeStatusNotifierWatcher& owner, const QDBusConnection& connection)
        : owner_(owner), connection_(connection), owners_(new QDBusServiceWatcher(this))
    {
        owners_->setConnection(connection_);
        // The interface has no call to unregister an item, so the loss of its bus name is the sign
        // that it is gone.
        owners_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(owners_, &QDBusServiceWatcher::serviceUnregistered, this,
                         [this](const QString& service) { dropOwner(service); });
    }

    QDBusConnection connection() const { return connection_; }

    QString introspect(const QString& path) const override
    {
        return path == kSniWatcherPath ? QString::fromLatin1(kSniWatcherIntrospection) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == kSniWatcherService && member == QLatin1String("RegisterStatusNotifierItem") &&
            args.size() == 1) {
            registerItem(message.service(), args[0].toString());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == kSniWatcherService && member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == kSniPropertiesInterface && member == QLatin1String("Get") && args.size() == 2) {
            const QVariantMap all = properties();
            if (!all.contains(args[1].toString())) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(args[1].toString())))));
            return true;
        }
        if (message.interface() == kSniPropertiesInterface && member == QLatin1String("GetAll")) {
            connection.send(message.createReply(properties()));
            return true;
        }
        return false;
    }

private:
    QVariantMap properties() const
    {
        // items() takes the owner's mutex, which is not recursive, so this must not run while the
        // mutex is held.
        return {{QStringLiteral("RegisteredStatusNotifierItems"), owner_.items()},
                {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                {QStringLiteral("ProtocolVersion"), 0}};
    }

    void registerItem(const QString& sender, const QString& argument)
    {
        // An item names itself by its bus name (its object then lies at
        // /StatusNotifierItem) or by an object path on the caller's connection.
        const QString service = argument.startsWith(QLatin1Char('/')) ? sender : argument;
        // With sender :1.7, the argument /Tray gives :1.7/Tray, and the argument org.example.App
        // gives org.example.App/StatusNotifierItem.
        const QString path = argument.startsWith(QLatin1Char('/')) ? argument : QStringLiteral("/StatusNotifierItem");
        const QString item = service + path;
        {
            // Registering an item that is already present changes nothing and sends no signal. The
            // lock ends before the bus is used, so readers do not wait for it.
            QMutexLocker lock(&owner_.mutex_);
            if (owner_.items_.contains(item))
                return;
            owner_.items_.append(item);
            owner_.registrations_.append(item);
        }
        owners_->addWatchedService(service);
        QDBusMessage signal = QDBusMessage::createSignal(kSniWatcherPath, kSniWatcherService,
                                                         QStringLiteral("StatusNotifierItemRegistered"));
        signal << item;
        connection_.send(signal);
    }

    void dropOwner(const QString& service)
    {
        QStringList gone;
        {
            QMutexLocker lock(&owner_.mutex_);
            // The slash in the prefix keeps :1.4 from taking the items of :1.42. Matches are
            // collected first because removing from items_ would disturb the loop over it.
            for (const QString& item : owner_.items_)
                if (item.startsWith(service + QLatin1Char('/')))
                    gone.append(item);
            for (const QString& item : gone)
                owner_.items_.removeAll(item);
        }
        owners_->removeWatchedService(service);
        for (const QString& item : gone) {
            QDBusMessage signal = QDBusMessage::createSignal(kSniWatcherPath, kSniWatcherService,
                                                             QStringLiteral("StatusNotifierItemUnregistered"));
            signal << item;
            connection_.send(signal);
        }
    }

    FakeStatusNotifierWatcher& owner_;
    QDBusConnection connection_;
    QDBusServiceWatcher* owners_;
};

// The random suffix keeps two watchers in one process apart, as QtDBus finds connections by name
// and would hand out the existing one. Nothing touches the bus before start().
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QString busAddress)
    : address_(std::move(busAddress)),
      connectionName_(QStringLiteral("casoru-fake-sni-watcher-") + QUuid::createUuid().toString(QUuid::Id128)),
      context_(std::make_unique<QObject>())
{}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    if (thread_.isRunning()) {
        // The object is removed on the thread it lives on, which needs the event loop, so quit()
        // comes after. It leaves the bus before it is deleted, so that calls are no longer routed
        // to it.
        runThere([this] {
            QDBusConnection connection = object_->connection();
            connection.unregisterObject(kSniWatcherPath);
            connection.unregisterService(kSniWatcherService);
            delete object_;
            object_ = nullptr;
        });
        thread_.quit();
        thread_.wait();
    }
    // QtDBus keeps a named connection open until it is dropped by name; destroying the handles
    // does not close it.
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool FakeStatusNotifierWatcher::start()
{
    thread_.setObjectName(QStringLiteral("fake-sni-watcher"));
    // An object can only be moved from the thread it lives on, so this happens here and not in the
    // work below.
    context_->moveToThread(&thread_);
    thread_.start();
    bool ok = false;
    runThere([this, &ok] {
        QDBusConnection connection = QDBusConnection::connectToBus(address_, connectionName_);
        if (!connection.isConnected()) {
            error_ = QStringLiteral("cannot connect to the bus at ") + address_ + QStringLiteral(": ") +
                connection.lastError().message();
            return;
        }
        object_ = new Object(*this, connection);
        if (!connection.registerVirtualObject(kSniWatcherPath, object_)) {
            error_ = QStringLiteral("cannot register the watcher's object");
            return;
        }
        // The name comes last: items look for it, and by then the object behind it is in place.
        if (!connection.registerService(kSniWatcherService)) {
            error_ = QStringLiteral("cannot own ") + kSniWatcherService + QStringLiteral(": ") +
                connection.lastError().message();
            return;
        }
        ok = true;
    });
    return ok;
}

QStringList FakeStatusNotifierWatcher::items() const
{
    QMutexLocker lock(&mutex_);
    return items_;
}

QStringList FakeStatusNotifierWatcher::registrations() const
{
    QMutexLocker lock(&mutex_);
    return registrations_;
}

bool FakeStatusNotifierWatcher::waitUntil(const std::function<bool()>& ready, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // ready is tested before the deadline, so it runs at least once even with a time-out of 0, and
    // a condition met during the last round still counts.
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return true;
}

bool FakeStatusNotifierWatcher::waitForItem(int timeoutMs)
{
    return waitUntil([this] { return !items().isEmpty(); }, timeoutMs);
}

void FakeStatusNotifierWatcher::runThere(const std::function<void()>& work)
{
    // Every bus call made in work has its own time-out, so this ends.
    std::atomic<bool> done = false;
    // Queued to context_, the work runs in the watcher's event loop. Setting the atomic flag last
    // also makes what the work wrote visible to the caller once it reads true.
    QMetaObject::invokeMethod(
        context_.get(),
        [&] {
            work();
            done = true;
        },
        Qt::QueuedConnection);
    waitUntil([&] { return done.load(); }, 60000);
}

// A failed property leaves its field empty and adds its name and message to error, and the
// remaining ones are still read. ok is worked out at the end from an empty error.
FakeStatusNotifierWatcher::Item FakeStatusNotifierWatcher::read(const QString& item)
{
    Item out;
    runThere([&] {
        // Bus names hold no slash, so the first one splits the item: :1.7/StatusNotifierItem
        // becomes :1.7 and /StatusNotifierItem.
        const int slash = item.indexOf(QLatin1Char('/'));
        const QString service = item.left(slash);
        const QString path = item.mid(slash);
        const QDBusConnection connection = object_->connection();
        auto property = [&](const QString& name) -> QVariant {
            QDBusMessage get = QDBusMessage::createMethodCall(service, path, kSniPropertiesInterface, "Get");
            get << kSniItemInterface << name;
            // Blocking here holds up the watcher's thread and not the caller's, so an item living
            // on the caller's thread can still answer.
            const QDBusMessage reply = connection.call(get, QDBus::Block, kSniCallTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                out.error += name + QStringLiteral(": ") + reply.errorMessage() + QLatin1Char(' ');
                return {};
            }
            return reply.arguments().first().value<QDBusVariant>().variant();
        };
        out.title = property(QStringLiteral("Title")).toString();
        out.toolTipTitle = sniToolTipTitle(property(QStringLiteral("ToolTip")));
        const QString menu = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        if (!menu.isEmpty()) {
            QDBusMessage layout = QDBusMessage::createMethodCall(service, menu, kSniMenuInterface, "GetLayout");
            // Asks from the root (0) to any depth (-1); the empty list means all properties.
            layout << 0 << -1 << QStringList();
            const QDBusMessage reply = connection.call(layout, QDBus::Block, kSniCallTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
                QList<SniMenuEntry> entries;
                sniReadLayout(reply.arguments()[1].value<QDBusArgument>(), entries);
                for (const SniMenuEntry& e : entries)
                    out.menuLabels.append(e.label);
            } else {
                out.error += QStringLiteral("GetLayout: ") + reply.errorMessage();
            }
        }
        out.ok = out.error.isEmpty();
    });
    return out;
}

// Fetches the layout anew on each call, as read hands out labels but no ids. The first step that
// fails sets problem and ends the work; an empty problem means success.
bool FakeStatusNotifierWatcher::click(const QString& item, const QString& label, QString* why)
{
    QString problem;
    runThere([&] {
        const int slash = item.indexOf(QLatin1Char('/'));
        const QString service = item.left(slash);
        const QString path = item.mid(slash);
        const QDBusConnection connection = object_->connection();
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, kSniPropertiesInterface, "Get");
        get << kSniItemInterface << QStringLiteral("Menu");
        const QDBusMessage menuReply = connection.call(get, QDBus::Block, kSniCallTimeoutMs);
        const QString menu =
            menuReply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        if (menu.isEmpty()) {
            problem = QStringLiteral("the item has no menu: ") + menuReply.errorMessage();
            return;
        }
        QDBusMessage layout = QDBusMessage::createMethodCall(service, menu, kSniMenuInterface, "GetLayout");
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = connection.call(layout, QDBus::Block, kSniCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            problem = QStringLiteral("GetLayout: ") + reply.errorMessage();
            return;
        }
        QList<SniMenuEntry> entries;
        sniReadLayout(reply.arguments()[1].value<QDBusArgument>(), entries);
        int id = -1;
        // The search covers submenus too, and of several entries with the same label the last one
        // wins.
        for (const SniMenuEntry& e : entries)
            if (e.label == label)
                id = e.id;
        if (id < 0) {
            problem = QStringLiteral("no menu entry labelled ") + label;
            return;
        }
        QDBusMessage event = QDBusMessage::createMethodCall(service, menu, kSniMenuInterface, "Event");
        // Event takes an id, a type, a variant and an unsigned 32-bit time. Without the
        // QDBusVariant wrapper the 0 would go out as a plain integer, and without the cast the
        // time as a 64-bit one, so the signature would not match.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
              << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
        const QDBusMessage done = connection.call(event, QDBus::Block, kSniCallTimeoutMs);
        if (done.type() == QDBusMessage::ErrorMessage)
            problem = QStringLiteral("Event: ") + done.errorMessage();
    });
    if (why)
        *why = problem;
    return problem.isEmpty();
}

}  // namespace casoru::testing
