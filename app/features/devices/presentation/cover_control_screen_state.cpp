#include "app/features/devices/presentation/cover_control_screen_state.h"

#include <QVariantMap>

#include <cmath>
#include <exception>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

constexpr qint64 kReloadAfterCommandMs = 3000;

QString textAt(const CoverControlScreenState::Json& map, jsonread::Names keys)
{
    const CoverControlScreenState::Json* v = firstPresent(map, keys);
    return v ? model_json::textOf(*v).value_or(QString()) : QString();
}

QString idOf(const CoverControlScreenState::Json& record)
{
    return textAt(record, {"id", "Id"});
}

int roundHalfAway(double v)
{
    return int(std::lround(v));
}

}  // namespace

CoverControlScreenState::CoverControlScreenState(QObject* parent) : QObject(parent) {}

QString CoverControlScreenState::displayLabel(CoverKind kind)
{
    switch (kind) {
    case CoverKind::garageDoor: return QStringLiteral("Garage Door");
    case CoverKind::window: return QStringLiteral("Window");
    case CoverKind::doorRail: return QStringLiteral("Door Rail");
    case CoverKind::blind: return QStringLiteral("Blind");
    case CoverKind::curtain: break;
    }
    return QStringLiteral("Curtain");
}

QString CoverControlScreenState::iconOf(CoverKind kind)
{
    switch (kind) {
    case CoverKind::garageDoor: return QStringLiteral("assets/icons/garage.svg");
    case CoverKind::window: return QStringLiteral("assets/icons/window.svg");
    case CoverKind::doorRail: return QStringLiteral("assets/icons/doorrail.svg");
    case CoverKind::blind: return QStringLiteral("assets/icons/blind.svg");
    case CoverKind::curtain: break;
    }
    return QStringLiteral("assets/icons/curtain.svg");
}

bool CoverControlScreenState::aliveOf(const Json& record)
{
    const Json* v = firstPresent(record, {"isAlive", "IsAlive", "isActive", "IsActive"});
    return v && v->is_boolean() && v->get<bool>();
}

QString CoverControlScreenState::title() const
{
    return displayLabel(kind_) + QStringLiteral(" Control");
}

QVariantList CoverControlScreenState::covers() const
{
    QVariantList out;
    for (const Cover& c : covers_)
        out.append(QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}});
    return out;
}

QString CoverControlScreenState::selectedName() const
{
    for (const Cover& c : covers_) {
        if (c.id == selectedId_)
            return c.name;
    }
    return {};
}

QString CoverControlScreenState::emptyText() const
{
    return QStringLiteral("No ") + displayLabel(kind_).toLower() + QStringLiteral(" devices yet.");
}

double CoverControlScreenState::shownPosition() const
{
    if (drag_)
        return *drag_;
    if (const std::optional<int> p = readPosition(record_))
        return *p;
    return 0;
}

QString CoverControlScreenState::positionText() const
{
    return QString::number(roundHalfAway(shownPosition())) + QLatin1Char('%');
}

QString CoverControlScreenState::caption() const
{
    const std::optional<int> target = readTarget(record_);
    if (target && *target != roundHalfAway(shownPosition()))
        return QStringLiteral("Position  \u00B7  target %1%").arg(*target);
    return QStringLiteral("Position");
}

QString CoverControlScreenState::stateText() const
{
    return coverStateLabel(readState(record_)).toUpper();
}

bool CoverControlScreenState::obstruction() const
{
    return kind_ == CoverKind::garageDoor && readObstruction(record_);
}

QString CoverControlScreenState::statusTone() const
{
    if (obstruction())
        return QStringLiteral("danger");
    return alive_ ? QStringLiteral("success") : QStringLiteral("neutral");
}

QString CoverControlScreenState::pillTone() const
{
    return readMoving(record_) ? QStringLiteral("info") : statusTone();
}

CoverControlScreenState::Json CoverControlScreenState::recordFor(const QList<Json>& records) const
{
    for (const Json& r : records) {
        if (idOf(r) == selectedId_)
            return r;
    }
    return Json::object();
}

void CoverControlScreenState::open(const QVariant& arguments)
{
    spawnGuarded(doOpen(QPointer(this), arguments), QStringLiteral("coverControl.open"));
}

QCoro::Task<> CoverControlScreenState::openNow(QVariant arguments)
{
    return doOpen(QPointer(this), std::move(arguments));
}

QCoro::Task<> CoverControlScreenState::doOpen(QPointer<CoverControlScreenState> self, QVariant arguments)
{
    if (!self || self->opened_)
        co_return;
    self->opened_ = true;
    std::optional<CoverKind> kind;
    QString id;
    if (arguments.canConvert<QVariantMap>()) {
        const QVariantMap args = arguments.toMap();
        QVariant word = args.value(QStringLiteral("cover"));
        if (!word.isValid() || word.isNull())
            word = args.value(QStringLiteral("deviceType"));
        kind = coverKindFromArg(word.toString());
        QVariant idValue = args.value(QStringLiteral("deviceId"));
        if ((!idValue.isValid() || idValue.isNull()) && kind)
            idValue = args.value(idParam(*kind));
        id = idValue.isValid() && !idValue.isNull() ? idValue.toString() : QString();
    }
    self->kind_ = kind.value_or(CoverKind::curtain);
    if (!id.isEmpty())
        self->selectedId_ = id;
    self->loading_ = true;
    emit self->changed();

    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    self->userId_ = session.userId.value_or(QString());
    std::optional<QList<Json>> records;
    try {
        auto task = fetchByUser(self->kind_, self->userId_);
        records = co_await task;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (records) {
        const QString key = nameKey(self->kind_);
        QList<Cover> list;
        for (const Json& r : *records) {
            Cover c{idOf(r), {}};
            const std::string k = key.toStdString();
            c.name = textAt(r, {k.c_str(), "deviceName", "DeviceName", "id"});
            if (!c.id.isEmpty())
                list.append(std::move(c));
        }
        if (self->selectedId_.isEmpty() && !list.isEmpty())
            self->selectedId_ = list.first().id;
        self->covers_ = std::move(list);
        self->record_ = self->recordFor(*records);
        self->alive_ = aliveOf(self->record_);
    } else {
        self->error_ = QStringLiteral("Failed to load covers");
    }
    self->loading_ = false;
    emit self->changed();
}

void CoverControlScreenState::select(const QString& id)
{
    if (busy_)
        return;
    selectedId_ = id;
    drag_.reset();
    emit changed();
    reload();
}

void CoverControlScreenState::reload()
{
    spawnGuarded(doReload(QPointer(this)), QStringLiteral("coverControl.reload"));
}

QCoro::Task<> CoverControlScreenState::reloadNow()
{
    return doReload(QPointer(this));
}

QCoro::Task<> CoverControlScreenState::doReload(QPointer<CoverControlScreenState> self)
{
    if (!self)
        co_return;
    std::optional<QList<Json>> records;
    try {
        auto task = fetchByUser(self->kind_, self->userId_);
        records = co_await task;
    } catch (...) {
        // The last known record stays.
    }
    if (!self || !records)
        co_return;
    self->record_ = self->recordFor(*records);
    self->alive_ = aliveOf(self->record_);
    self->drag_.reset();
    emit self->changed();
}

void CoverControlScreenState::drag(double value)
{
    drag_ = std::clamp(value, 0.0, 100.0);
    emit changed();
}

void CoverControlScreenState::release(double value)
{
    run(CoverCommand::setPosition, roundHalfAway(value));
}

void CoverControlScreenState::openCover()
{
    run(CoverCommand::open);
}

void CoverControlScreenState::stopCover()
{
    run(CoverCommand::stop);
}

void CoverControlScreenState::closeCover()
{
    run(CoverCommand::close);
}

void CoverControlScreenState::run(CoverCommand command, int position)
{
    spawnGuarded(doRun(QPointer(this), command, position), QStringLiteral("coverControl.command"));
}

QCoro::Task<> CoverControlScreenState::runNow(CoverCommand command, int position)
{
    return doRun(QPointer(this), command, position);
}

QCoro::Task<> CoverControlScreenState::doRun(QPointer<CoverControlScreenState> self, CoverCommand command, int position)
{
    if (!self || self->selectedId_.isEmpty() || self->busy_)
        co_return;
    const char* word = "moving";
    switch (command) {
    case CoverCommand::open: word = "opening"; break;
    case CoverCommand::close: word = "closing"; break;
    case CoverCommand::stop: word = "stopped"; break;
    case CoverCommand::setPosition: break;
    }
    self->busy_ = true;
    self->error_.clear();
    Json row = self->record_.is_object() ? self->record_ : Json::object();
    row["state"] = word;
    row["moving"] = command != CoverCommand::stop;
    self->record_ = std::move(row);
    emit self->changed();

    bool ok = false;
    try {
        auto task = CoverKindX::run(command, self->kind_, self->userId_, self->selectedId_, position);
        co_await task;
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok) {
        QObject* context = self.data();
        Clock::singleShot(kReloadAfterCommandMs, context, [self] {
            if (self)
                self->reload();
        });
    } else {
        self->error_ = QStringLiteral("Command failed");
    }
    self->busy_ = false;
    emit self->changed();
}

void CoverControlScreenState::openHistory()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(
            QStringLiteral("/dashboard/cover-logs"),
            QVariantMap{{QStringLiteral("cover"), valueName(kind_)}, {QStringLiteral("deviceId"), selectedId_}});
}

}  // namespace casoru
