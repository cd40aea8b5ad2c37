#pragma once
// The logic of VoiceHubActionsScreen.qml ("Voice Hub Settings"): one voice
// hub's assistant settings (wake word, volume, microphone mute), a text it
// speaks at once, and its error-notification rule.
//
// Opening: the hub list loads at once (loadDevices); after the first frame
// open(arguments) reads "voiceHubId" and loads that hub's settings, then its
// rules. Without it the user picks the hub once from the list. The settings
// come from the hub's own row of the list; values are read strictly (a
// volume given as text is no volume, "muted" only as the boolean true).
//
// The rules write sends the hub's whole list as last read, with only the
// error rule (metric "errored") in this screen's form, so the hub's other
// rules survive; until a read succeeded there is no list to send and
// "Save rules" stays off, and after a failed read the card says so and
// offers to read again (retryRules).
//
// Each card counts its edits: a write clears the card's changed mark only
// when no edit came while it ran, so an edit made during a save stays
// unsaved.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

class VoiceHubActionsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QString hubName READ hubName NOTIFY changed)
    // [{id, name}]
    Q_PROPERTY(QVariantList hubs READ hubs NOTIFY changed)
    Q_PROPERTY(bool settingsLoading READ settingsLoading NOTIFY changed)
    Q_PROPERTY(bool settingsSaving READ settingsSaving NOTIFY changed)
    Q_PROPERTY(bool settingsChanged READ settingsChanged NOTIFY changed)
    Q_PROPERTY(bool canSaveSettings READ canSaveSettings NOTIFY changed)
    // Replaced by a read only; typing goes through editWakeWord.
    Q_PROPERTY(QString wakeWord READ wakeWord NOTIFY wakeWordReplaced)
    Q_PROPERTY(QString voice READ voice NOTIFY changed)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY changed)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY changed)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY changed)
    // Emptied after a sent text only; typing goes through editSayText.
    Q_PROPERTY(QString sayText READ sayText NOTIFY sayTextReplaced)
    Q_PROPERTY(bool speaking READ speaking NOTIFY changed)
    Q_PROPERTY(bool rulesEnabled READ rulesEnabled WRITE setRulesEnabled NOTIFY changed)
    Q_PROPERTY(bool notifyOnErrors READ notifyOnErrors WRITE setNotifyOnErrors NOTIFY changed)
    Q_PROPERTY(bool rulesLoading READ rulesLoading NOTIFY changed)
    Q_PROPERTY(bool rulesSaving READ rulesSaving NOTIFY changed)
    Q_PROPERTY(bool rulesChanged READ rulesChanged NOTIFY changed)
    Q_PROPERTY(bool canSaveRules READ canSaveRules NOTIFY changed)
    // The last rules read failed: no list to write until a retry reads one.
    Q_PROPERTY(bool rulesReadFailed READ rulesReadFailed NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kErrorRuleId = "errored-notify";

    explicit VoiceHubActionsScreenState(QObject* parent = nullptr);

    // The rule this screen writes for errors.
    static Json errorRule(bool enabled);
    // The list to write: `read` with its first error rule in this screen's
    // form and any later one dropped (the last one read would decide the
    // switch), or the rule appended when it has none.
    static QList<Json> rulesToWrite(const QList<Json>& read, bool notifyOnErrors);
    // A volume as read: a number clamped to 0..100, anything else 80.
    static double volumeOf(const Json* value);

    QString selectedId() const { return selectedId_; }
    QString hubName() const { return hubName_.isEmpty() ? selectedId_ : hubName_; }
    QVariantList hubs() const;
    bool settingsLoading() const { return settingsLoading_; }
    bool settingsSaving() const { return settingsSaving_; }
    bool settingsChanged() const { return settingsChanged_; }
    bool canSaveSettings() const { return settingsChanged_ && !settingsSaving_; }
    QString wakeWord() const { return wakeWord_; }
    QString voice() const { return voice_; }
    double volume() const { return volume_; }
    void setVolume(double volume);
    // "<n>%", the volume to the nearest whole number.
    QString volumeText() const;
    bool muted() const { return muted_; }
    void setMuted(bool muted);
    QString sayText() const { return sayText_; }
    bool speaking() const { return speaking_; }
    bool rulesEnabled() const { return rulesEnabled_; }
    void setRulesEnabled(bool on);
    bool notifyOnErrors() const { return notifyOnErrors_; }
    void setNotifyOnErrors(bool on);
    bool rulesLoading() const { return rulesLoading_; }
    bool rulesSaving() const { return rulesSaving_; }
    bool rulesChanged() const { return rulesChanged_; }
    bool canSaveRules() const { return rulesChanged_ && !rulesSaving_ && readRules_.has_value(); }
    const std::optional<QList<Json>>& readRules() const { return readRules_; }
    bool rulesReadFailed() const { return rulesReadFailed_; }

    Q_INVOKABLE void editWakeWord(const QString& text);
    Q_INVOKABLE void editSayText(const QString& text);

    Q_INVOKABLE void loadDevices();
    QCoro::Task<> loadDevicesNow();
    // Reads "voiceHubId" once and loads that hub.
    Q_INVOKABLE void open(const QVariant& arguments);
    QCoro::Task<> openNow(const QVariant& arguments);
    // The dropdown: takes the hub while none is chosen.
    Q_INVOKABLE void selectHub(const QString& id);
    QCoro::Task<> loadSettingsNow();
    QCoro::Task<> loadRulesNow();
    Q_INVOKABLE void saveSettings();
    QCoro::Task<> saveSettingsNow();
    Q_INVOKABLE void say();
    QCoro::Task<> sayNow();
    Q_INVOKABLE void saveRules();
    Q_INVOKABLE void retryRules();
    QCoro::Task<> saveRulesNow();

signals:
    void changed();
    void wakeWordReplaced();
    void sayTextReplaced();

private:
    struct Hub {
        QString id;
        QString name;
    };
    static QCoro::Task<> doLoadDevices(QPointer<VoiceHubActionsScreenState> self);
    static QCoro::Task<> doLoadSettings(QPointer<VoiceHubActionsScreenState> self);
    static QCoro::Task<> doLoadRules(QPointer<VoiceHubActionsScreenState> self);
    static QCoro::Task<> doSaveSettings(QPointer<VoiceHubActionsScreenState> self);
    static QCoro::Task<> doSay(QPointer<VoiceHubActionsScreenState> self);
    static QCoro::Task<> doSaveRules(QPointer<VoiceHubActionsScreenState> self);
    // One card's write: its busy flag up while send runs with the signed-in
    // user, then the notice done or failed; on success done() runs first.
    static QCoro::Task<> writeCard(QPointer<VoiceHubActionsScreenState> self, bool VoiceHubActionsScreenState::*busy,
                                   std::function<QCoro::Task<>(QString user)> send, QString doneNotice,
                                   QString failedNotice, std::function<void(VoiceHubActionsScreenState&)> done);
    void applySettings(const Json& row);

    bool opened_ = false;
    QString selectedId_;
    QString hubName_;
    QList<Hub> hubs_;
    bool settingsLoading_ = false;
    bool settingsSaving_ = false;
    bool settingsChanged_ = false;
    QString wakeWord_;
    QString voice_ = QStringLiteral("default");
    double volume_ = 80;
    bool muted_ = false;
    QString sayText_;
    bool speaking_ = false;
    bool rulesEnabled_ = true;
    bool notifyOnErrors_ = true;
    bool rulesLoading_ = false;
    bool rulesSaving_ = false;
    bool rulesChanged_ = false;
    bool rulesReadFailed_ = false;
    int settingsSerial_ = 0;
    int rulesSerial_ = 0;
    std::optional<QList<Json>> readRules_;
};

}  // namespace casoru
