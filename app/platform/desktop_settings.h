#pragma once
// What the desktop says about the look it wants: a light or dark preference
// and whether animations are turned off. On Linux it comes from the XDG
// desktop portal's Settings interface over D-Bus; without a portal (or a
// session bus) there is no colour preference and animations stay on.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace casoru {

class DesktopSettings : public QObject {
    Q_OBJECT
public:
    enum class ColorScheme { noPreference, dark, light };

    using QObject::QObject;

    virtual ColorScheme colorScheme() const = 0;
    virtual bool reduceMotion() const = 0;

    // The application's settings, read from the session bus on first use.
    static DesktopSettings& instance();
    // Replaces the application's settings (tests); null restores the default.
    static void setInstance(std::unique_ptr<DesktopSettings> settings);

signals:
    void colorSchemeChanged();
    void reduceMotionChanged();
};

// Settings held in memory: the fallback, and what tests drive.
class StaticDesktopSettings : public DesktopSettings {
    Q_OBJECT
public:
    explicit StaticDesktopSettings(ColorScheme scheme = ColorScheme::noPreference, bool reduceMotion = false,
                                   QObject* parent = nullptr);
    ColorScheme colorScheme() const override { return scheme_; }
    bool reduceMotion() const override { return reduceMotion_; }
    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool on);

private:
    ColorScheme scheme_;
    bool reduceMotion_;
};

// The portal's org.freedesktop.portal.Settings on a bus: read once at start,
// then followed through its SettingChanged signal.
class PortalDesktopSettings : public DesktopSettings {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

    explicit PortalDesktopSettings(const QDBusConnection& bus, QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return scheme_; }
    bool reduceMotion() const override { return reduceMotion_; }
    // Whether a portal answered at start.
    bool portalAvailable() const { return available_; }

    // Value rules, shared with the change signal.
    static ColorScheme schemeFromValue(const QVariant& value);

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    QVariant readOne(const QString& ns, const QString& key, bool* ok);
    void apply(const QString& ns, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    ColorScheme scheme_ = ColorScheme::noPreference;
    bool reduceMotion_ = false;
    bool gnomeAnimationsOff_ = false;
    bool kdeAnimationsOff_ = false;
    bool available_ = false;
    QString lastErrorName_;
};

}  // namespace casoru
