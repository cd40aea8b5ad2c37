/*
 * Loads one plug's sockets over the local network and switches them, with sockets_ as the one list
 * that loads and toggles both change. rebuild() turns that list into rows, so every change to it
 * ends there. The work that waits on the network sits in static coroutines holding a QPointer,
 * which lets them notice that the screen was destroyed meanwhile. readArguments() has to run
 * before a load or a toggle, since both reach the plug through localIp_.
 */
#include "app/features/misc/presentation/extension_detail_screen_state.h"

#include <QVariantMap>

#include "app/core/row_list_model.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/lan/lan_credentials.h"

namespace casoru {
namespace {

const QStringList kRoles{QStringLiteral("row"), QStringLiteral("socketId"), QStringLiteral("title"),
                         QStringLiteral("pinText"), QStringLiteral("on")};

}  // namespace

ExtensionDetailScreenState::ExtensionDetailScreenState(QObject* parent)
    : QObject(parent),
      socketsModel_(new RowListModel(kRoles, {}, this)),
      lan_(new ExtensionLanClient(ServiceRegistry::current().get<LanCredentials>(), this))
{}

ExtensionDetailScreenState::~ExtensionDetailScreenState() = default;

QObject* ExtensionDetailScreenState::socketsModel() const
{
    return socketsModel_;
}

// The "row" role is the index into sockets_ that toggleNow() expects, so rows and list must keep
// the same order.
void ExtensionDetailScreenState::rebuild()
{
    QList<QVariantMap> rows;
    for (int i = 0; i < sockets_.size(); ++i) {
        const ExtensionSocket& s = sockets_[i];
        rows.append(QVariantMap{{QStringLiteral("row"), i},
                                {QStringLiteral("socketId"), s.id},
                                {QStringLiteral("title"), s.name.isEmpty() ? s.label : s.name},
                                {QStringLiteral("pinText"), QStringLiteral("Pin: %1").arg(s.pin)},
                                {QStringLiteral("on"), s.on}});
    }
    socketsModel_->setRows(std::move(rows));
    emit changed();
}

void ExtensionDetailScreenState::readArguments(const QVariant& arguments)
{
    const QVariantMap args = arguments.toMap();
    deviceId_ = args.value(QStringLiteral("deviceId")).toString();
    localIp_ = args.value(QStringLiteral("localIP")).toString();
    const QString name = args.value(QStringLiteral("deviceName")).toString();
    title_ = name.isEmpty() ? QStringLiteral("Extension") : name;
    emit changed();
}

void ExtensionDetailScreenState::open(const QVariant& arguments)
{
    readArguments(arguments);
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("extension.load"));
}

QCoro::Task<> ExtensionDetailScreenState::openNow(QVariant arguments)
{
    readArguments(arguments);
    return doLoad(QPointer(this));
}

QCoro::Task<> ExtensionDetailScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> ExtensionDetailScreenState::doLoad(QPointer<ExtensionDetailScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    // Stays without a value when the request throws, which tells a failure from a plug that
    // answers with an empty list.
    std::optional<QList<ExtensionSocket>> sockets;
    QString failure;
    try {
        sockets = co_await self->lan_->sockets(self->localIp_);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("The device could not be read");
    }
    if (!self)
        co_return;
    if (sockets) {
        self->sockets_ = std::move(*sockets);
        self->rebuild();
    } else {
        // The earlier list stays; the text takes its place on the page.
        self->error_ = failure;
    }
    self->loading_ = false;
    emit self->changed();
}

void ExtensionDetailScreenState::setSocketOn(const QString& socketId, bool on)
{
    // Matching by id rather than by row keeps the rollback in doToggle() on the right socket when
    // a load has replaced the list; an id no longer present changes nothing.
    for (ExtensionSocket& s : sockets_) {
        if (s.id == socketId)
            s.on = on;
    }
    rebuild();
}

void ExtensionDetailScreenState::toggle(int row, bool on)
{
    spawnGuarded(toggleNow(row, on), QStringLiteral("extension.toggle"));
}

QCoro::Task<> ExtensionDetailScreenState::toggleNow(int row, bool on)
{
    // Not a coroutine itself, so a row outside the list is answered with a task that finishes at
    // once, and callers can await either result.
    if (row < 0 || row >= sockets_.size())
        return []() -> QCoro::Task<> { co_return; }();
    // The socket is copied before the switch moves: the request carries its earlier on value, and
    // a load replacing sockets_ during the wait leaves no dangling reference.
    return doToggle(QPointer(this), sockets_[row], on);
}

QCoro::Task<> ExtensionDetailScreenState::doToggle(QPointer<ExtensionDetailScreenState> self, ExtensionSocket socket,
                                                   bool on)
{
    if (!self)
        co_return;
    self->setSocketOn(socket.id, on);
    bool failed = false;
    try {
        co_await self->lan_->setSocket(self->localIp_, socket, on);
    } catch (...) {
        failed = true;
    }
    // Only this request's own failure moves the switch back.
    if (failed && self)
        self->setSocketOn(socket.id, !on);
}

}  // namespace casoru
