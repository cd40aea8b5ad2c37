/*
 * Presents the phone lines to QML as a row model plus a few status properties. The controller is
 * created in componentComplete(), and from then on each of its changed() signals runs rebuild(),
 * which turns all lines into rows and then emits this object's own changed(). Calls from the
 * screen go the other way, each started as a guarded task on the controller. Until the controller
 * exists, the getters report a loading, simulated, empty state without an error, and commands are
 * ignored.
 */
#include "app/features/phone_lines/presentation/phone_lines_screen_state.h"

#include <QVariantMap>

#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/features/phone_lines/domain/phone_lines_controller.h"
#include "app/shared/services/user_service.h"

namespace casoru {

namespace {

struct PhoneLineStatus {
    const char* text;
    // Pointers to string literals, which live as long as the program, so returning this struct by
    // value leaves nothing dangling.
    const char* tone;
    const char* icon;
};

PhoneLineStatus phoneLineStatusOf(PhoneLineState state)
{
    switch (state) {
    case PhoneLineState::idle: return {"Ready", "success", "assets/icons/ui/check_circle.svg"};
    case PhoneLineState::ringing: return {"Ringing", "warning", "assets/icons/ui/notifications_active.svg"};
    case PhoneLineState::inCall: return {"In call", "info", "assets/icons/call.svg"};
    case PhoneLineState::offline: return {"Offline", "neutral", "assets/icons/ui/cancel.svg"};
    }
    // Only a value outside the enumerators gets here; it is shown like an idle line, in step with
    // phoneLineStateName().
    return {"Ready", "success", "assets/icons/ui/check_circle.svg"};
}

}  // namespace

// The names given to the model are the same ten keys that rowOf() fills, so a column added or
// renamed here has to change there too. The model is a child of this object and is deleted with
// it.
PhoneLinesScreenState::PhoneLinesScreenState(QObject* parent)
    : QObject(parent),
      lines_(new RowListModel({QStringLiteral("lineId"), QStringLiteral("label"), QStringLiteral("adapter"),
                               QStringLiteral("lineState"), QStringLiteral("remoteNumber"), QStringLiteral("detail"),
                               QStringLiteral("statusText"), QStringLiteral("statusTone"), QStringLiteral("statusIcon"),
                               QStringLiteral("icon")},
                              QStringLiteral("lineId"), this))
{
    connect(&CompanyAccess::hasCompany(), &CompanyFlag::valueChanged, this, &PhoneLinesScreenState::changed);
}

PhoneLinesScreenState::~PhoneLinesScreenState()
{
    // Disposing here silences the controller while this object is still whole, so rebuild() is not
    // called during its destruction.
    if (controller_)
        controller_->dispose();
}

void PhoneLinesScreenState::componentComplete()
{
    controller_ = std::make_unique<PhoneLinesController>();
    // Connected before load(), which signals once as it starts and again when it finishes;
    // connecting later could miss the first signal.
    connect(controller_.get(), &PhoneLinesController::changed, this, &PhoneLinesScreenState::rebuild);
    load();
    spawnGuarded(CompanyAccess::ensureLoaded(), QStringLiteral("phoneLines.company"));
}

bool PhoneLinesScreenState::hasCompany() const
{
    return CompanyAccess::hasCompany().value();
}

bool PhoneLinesScreenState::loading() const
{
    // With no controller yet the screen counts as loading, so an empty list is not mistaken for a
    // finished result.
    return !controller_ || controller_->loading();
}

bool PhoneLinesScreenState::usingSimulated() const
{
    return !controller_ || controller_->usingSimulated();
}

bool PhoneLinesScreenState::hasError() const
{
    return controller_ && controller_->error().has_value();
}

QString PhoneLinesScreenState::error() const
{
    return controller_ ? controller_->error().value_or(QString()) : QString();
}

bool PhoneLinesScreenState::hasLines() const
{
    return controller_ && controller_->hasLines();
}

QObject* PhoneLinesScreenState::linesModel() const
{
    return lines_;
}

QVariantMap PhoneLinesScreenState::rowOf(const PhoneLine& line)
{
    const PhoneLineStatus status = phoneLineStatusOf(line.state);
    QString detail;
    const QString number = line.remoteNumber.value_or(QString());
    // The detail stays empty unless a number is known and the line is busy. A line ringing from
    // "+44 20 7123456" gives "Incoming call from +44 20 7123456"; once answered, the same number
    // gives "In call with +44 20 7123456". An absent number and an empty one are treated alike.
    if (!number.isEmpty() && line.state == PhoneLineState::ringing)
        detail = QStringLiteral("Incoming call from ") + number;
    else if (!number.isEmpty() && line.state == PhoneLineState::inCall)
        detail = QStringLiteral("In call with ") + number;
    return QVariantMap{
        {QStringLiteral("lineId"), line.id},
        {QStringLiteral("label"), line.label},
        {QStringLiteral("adapter"), line.adapter},
        {QStringLiteral("lineState"), phoneLineStateName(line.state)},
        {QStringLiteral("remoteNumber"), number},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("statusText"), QString::fromLatin1(status.text)},
        {QStringLiteral("statusTone"), QString::fromLatin1(status.tone)},
        {QStringLiteral("statusIcon"), QString::fromLatin1(status.icon)},
        {QStringLiteral("icon"),
         line.state == PhoneLineState::ringing ? QStringLiteral("assets/icons/call.svg")
                                               : QStringLiteral("assets/icons/device.svg")},
    };
}

void PhoneLinesScreenState::rebuild()
{
    QList<QVariantMap> rows;
    if (controller_) {
        for (const PhoneLine& line : controller_->lines())
            rows.append(rowOf(line));
    }
    // The rows are replaced before changed() is emitted, so whoever reacts to the signal finds the
    // model already matching the controller.
    lines_->setRows(std::move(rows));
    emit changed();
}

void PhoneLinesScreenState::load()
{
    if (!controller_)
        return;
    // Also serves as a retry: the controller clears its former error as the new load begins.
    spawnGuarded(controller_->load(), QStringLiteral("phoneLines.load"));
}

void PhoneLinesScreenState::dial(const QString& lineId, const QString& number)
{
    if (controller_)
        spawnGuarded(controller_->dial(lineId, number), QStringLiteral("phoneLines.dial"));
}

void PhoneLinesScreenState::answer(const QString& lineId)
{
    if (controller_)
        spawnGuarded(controller_->answer(lineId), QStringLiteral("phoneLines.answer"));
}

void PhoneLinesScreenState::hangup(const QString& lineId)
{
    // Nothing is updated here; the row changes when the gateway's event comes back through the
    // controller and rebuild().
    if (controller_)
        spawnGuarded(controller_->hangup(lineId), QStringLiteral("phoneLines.hangup"));
}

}  // namespace casoru
