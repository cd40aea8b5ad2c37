/*
 * Keeps the desktop's colour and motion preferences in memory and signals when the resulting value
 * changes. The portal variant subscribes to changes, reads its three keys with short blocking
 * calls, and sends both the answers and later change signals through apply(), so one set of rules
 * covers both. The GNOME and KDE animation settings feed a single reduce-motion flag.
 */
#include "app/platform/desktop_settings.h"
#include "app/core/service_registry.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDebug>

namespace casoru {
namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");
const QString kKdeGlobals = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kAnimationFactor = QStringLiteral("AnimationDurationFactor");
// A missing portal answers at once; a hung one must not hold up start-up.
constexpr int kCallTimeoutMs = 400;

// Portal values arrive wrapped in one or two variants.
QVariant unwrap(QVariant v)
{
    // Stops at the first value that is not a QDBusVariant, so a bare value passes through
    // unchanged; the bound of three covers the deepest wrapping expected.
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

}  // namespace

DesktopSettings& DesktopSettings::instance()
{
    return ServiceRegistry::current().get<DesktopSettings>();
}

void DesktopSettings::setInstance(std::unique_ptr<DesktopSettings> settings)
{
    ServiceRegistry::current().replace<DesktopSettings>(std::move(settings));
}

StaticDesktopSettings::StaticDesktopSettings(ColorScheme scheme, bool reduceMotion, QObject* parent)
    : DesktopSettings(parent), scheme_(scheme), reduceMotion_(reduceMotion)
{}

void StaticDesktopSettings::setColorScheme(ColorScheme scheme)
{
    // Setting the value already held emits nothing, as with the portal variant.
    if (scheme_ == scheme)
        return;
    scheme_ = scheme;
    emit colorSchemeChanged();
}

void StaticDesktopSettings::setReduceMotion(bool on)
{
    if (reduceMotion_ == on)
        return;
    reduceMotion_ = on;
    emit reduceMotionChanged();
}

// The subscription comes before the first read, so that a change made between the two is not lost.
// Without a bus the defaults stand: no preference, motion on.
PortalDesktopSettings::PortalDesktopSettings(const QDBusConnection& bus, QObject* parent)
    : DesktopSettings(parent), bus_(bus)
{
    if (!bus_.isConnected()) {
        qDebug().noquote() << "[Theme] no session bus; desktop look unknown";
        return;
    }
    // Only the portal's own signals: the bus matches the sender against the
    // current owner of the portal's name.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QDBusMessage)));
    bool ok = false;
    const QVariant scheme = readOne(kAppearance, kColorSchemeKey, &ok);
    available_ = ok;
    if (ok)
        apply(kAppearance, kColorSchemeKey, scheme);
    if (!available_ && lastErrorName_ == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return;  // no portal at all: the other keys cannot answer either
    const QVariant animations = readOne(kGnomeInterface, kEnableAnimations, &ok);
    if (ok) {
        // A portal that lacks the colour key still counts as available when it answers one of the
        // others.
        available_ = true;
        apply(kGnomeInterface, kEnableAnimations, animations);
    }
    const QVariant factor = readOne(kKdeGlobals, kAnimationFactor, &ok);
    if (ok) {
        available_ = true;
        apply(kKdeGlobals, kAnimationFactor, factor);
    }
}

// 1 gives dark and 2 light; 0, a number not known here such as 3, and a value that does not
// convert to a number all give no preference.
DesktopSettings::ColorScheme PortalDesktopSettings::schemeFromValue(const QVariant& value)
{
    bool ok = false;
    const uint v = value.toUInt(&ok);
    if (!ok)
        return ColorScheme::noPreference;
    switch (v) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return ColorScheme::noPreference;
    }
}

QVariant PortalDesktopSettings::readOne(const QString& ns, const QString& key, bool* ok)
{
    *ok = false;
    // ReadOne (version 2) answers the bare value; older portals only have
    // Read, which wraps it once more.
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        // Blocks the caller for up to kCallTimeoutMs. A hung portal fails with an error other than
        // UnknownMethod, so Read is not tried after it: the three keys then cost about 3 x 400 ms
        // = 1.2 s in total, not twice that.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call << ns << key;
        const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            *ok = true;
            return unwrap(reply.arguments().constFirst());
        }
        lastErrorName_ = reply.errorName();
        // Only an unknown method is worth the second try.
        if (lastErrorName_ != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            break;
    }
    return {};
}

void PortalDesktopSettings::apply(const QString& ns, const QString& key, const QVariant& raw)
{
    // Values from readOne() are already bare, those from the change signal are not.
    const QVariant value = unwrap(raw);
    if (ns == kAppearance && key == kColorSchemeKey) {
        const ColorScheme scheme = schemeFromValue(value);
        if (scheme != scheme_) {
            // Stored before the signal goes out, so that a slot calling colorScheme() gets the new
            // value.
            scheme_ = scheme;
            emit colorSchemeChanged();
        }
        return;
    }
    // The two desktops' answers are kept apart, so that one cannot overwrite the other. Only a
    // real boolean false turns GNOME's animations off, and only a factor of exactly 0 turns KDE's
    // off: 0.5 merely shortens them and leaves motion on.
    if (ns == kGnomeInterface && key == kEnableAnimations)
        gnomeAnimationsOff_ = value.typeId() == QMetaType::Bool && !value.toBool();
    else if (ns == kKdeGlobals && key == kAnimationFactor)
        kdeAnimationsOff_ = value.canConvert<double>() && value.toDouble() == 0.0;
    else
        return;
    // Either one is enough. With GNOME's animations off, a KDE factor going from 0 to 1 leaves the
    // result true and emits nothing.
    const bool reduce = gnomeAnimationsOff_ || kdeAnimationsOff_;
    if (reduce != reduceMotion_) {
        reduceMotion_ = reduce;
        emit reduceMotionChanged();
    }
}

void PortalDesktopSettings::onSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // The signal carries namespace, key and value; a shorter message is ignored, since all three
    // are indexed below.
    if (args.size() < 3)
        return;
    apply(args[0].toString(), args[1].toString(), args[2]);
}

}  // namespace casoru
