#pragma once
// The logic of ShortcutEditorScreen.qml: its own copy of a shortcut (or of
// a new one) — name, icon, colour, the large-tile mode and the steps — that
// reaches the store only through Save, and the location status card.
//
// A step travels to QML as the map of its stored form ({"type": ..., ...});
// the sheets hand back a changed map. Save is enabled while the name has a
// non-space character and there is at least one step.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/shortcuts/data/user_shortcut.h"

namespace casoru {

class IotCommandService;
class ShortcutStore;

class ShortcutEditorState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The shortcut to edit (set before the component completes); empty: a new one.
    Q_PROPERTY(QString shortcutId READ shortcutId WRITE setShortcutId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString iconKey READ iconKey WRITE setIconKey NOTIFY changed)
    Q_PROPERTY(QString colorKey READ colorKey WRITE setColorKey NOTIFY changed)
    Q_PROPERTY(bool accessible READ accessible WRITE setAccessible NOTIFY changed)
    // Per step: action (its map), type, label, icon, summary, a11y.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool trackingOn READ trackingOn NOTIFY changed)
    Q_PROPERTY(QString locationLine READ locationLine NOTIFY changed)
    // The location card shows only while the location sharing settings it
    // leads to exist in this build.
    Q_PROPERTY(bool showLocationCard READ showLocationCard CONSTANT)
    // The device sheet's plugs: deviceId, name, sockets [{id, name}].
    Q_PROPERTY(QVariantList plugs READ plugs NOTIFY plugsChanged)
    Q_PROPERTY(bool plugsLoading READ plugsLoading NOTIFY plugsChanged)
    Q_PROPERTY(QStringList iconKeys READ iconKeys CONSTANT)
    Q_PROPERTY(QStringList colorKeys READ colorKeys CONSTANT)
    // type, label, icon of each step type, in order.
    Q_PROPERTY(QVariantList actionTypes READ actionTypes CONSTANT)
    // route, label of each screen an "open a screen" step can open.
    Q_PROPERTY(QVariantList screens READ screens CONSTANT)

public:
    explicit ShortcutEditorState(QObject* parent = nullptr);

    QString shortcutId() const { return shortcutId_; }
    void setShortcutId(const QString& id);
    QString title() const;
    QString name() const { return name_; }
    void setName(const QString& name);
    QString iconKey() const { return iconKey_; }
    void setIconKey(const QString& key);
    QString colorKey() const { return colorKey_; }
    void setColorKey(const QString& key);
    bool accessible() const { return accessible_; }
    void setAccessible(bool on);
    QVariantList actions() const;
    bool canSave() const;
    bool saving() const { return saving_; }
    bool trackingOn() const { return tracking_; }
    QString locationLine() const;
    static bool showLocationCard();
    QVariantList plugs() const { return plugs_; }
    bool plugsLoading() const { return plugsLoading_; }
    QStringList iconKeys() const { return shortcut_looks::iconKeys(); }
    QStringList colorKeys() const { return shortcut_looks::colorKeys(); }
    QVariantList actionTypes() const;
    QVariantList screens() const;

    static QString typeLabel(ShortcutActionType type);
    static QString typeIcon(ShortcutActionType type);
    // The line of the location card for a tracking state and a count of
    // people the location is shared with (nullopt: not known yet).
    static QString locationLineFor(bool tracking, std::optional<int> sharedWith);

    Q_INVOKABLE QString iconFor(const QString& key) const { return shortcut_looks::iconFor(key); }
    // A new step of a type: desired off, nothing else set.
    Q_INVOKABLE QVariantMap newAction(const QString& type) const;
    // Which configuration a type needs: "device", "message", "text", "screen" or "none".
    Q_INVOKABLE QString sheetFor(const QVariantMap& action) const;
    Q_INVOKABLE QString summaryOf(const QVariantMap& action) const;
    Q_INVOKABLE QString typeLabelOf(const QVariantMap& action) const;
    Q_INVOKABLE void addAction(const QVariantMap& action);
    Q_INVOKABLE void replaceAction(int index, const QVariantMap& action);
    Q_INVOKABLE void removeAction(int index);
    // A copy of the step with the given fields (the text sheets and the screen list).
    Q_INVOKABLE QVariantMap withFields(const QVariantMap& action, const QVariantMap& fields) const;

    // The device sheet: refreshes the engine's plugs (not for "everything").
    Q_INVOKABLE void loadPlugs(const QVariantMap& action);
    // The plug and socket a sheet starts with: {plug: index or -1, socket: index or -1}.
    Q_INVOKABLE QVariantMap deviceChoice(const QVariantMap& action) const;
    // The socket a newly chosen plug starts with (its first, or -1).
    Q_INVOKABLE int firstSocketOf(int plugIndex) const;
    // The step the device sheet closes with.
    Q_INVOKABLE QVariantMap buildDeviceAction(const QVariantMap& action, int plugIndex, int socketIndex,
                                              bool desired) const;

    // Stores the shortcut; `saved` follows once it is stored.
    Q_INVOKABLE void save();
    QCoro::Task<> saveNow();
    QCoro::Task<> loadLocationStatus();
    QCoro::Task<> refreshPlugs(bool everything);

    void classBegin() override {}
    void componentComplete() override;

    static ShortcutAction actionFrom(const QVariantMap& map);
    static QVariantMap mapOf(const ShortcutAction& action);

signals:
    void changed();
    void plugsChanged();
    void saved();

private:
    ShortcutStore& store_;
    QString shortcutId_;
    bool editing_ = false;
    QString name_;
    QString iconKey_ = QStringLiteral("bolt");
    QString colorKey_ = QStringLiteral("primary");
    bool accessible_ = false;
    QList<ShortcutAction> actions_;
    bool saving_ = false;
    bool tracking_ = false;
    std::optional<int> sharedWith_;
    QVariantList plugs_;
    bool plugsLoading_ = false;
};

}  // namespace casoru
