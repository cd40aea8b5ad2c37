#pragma once
// The logic of AiProviderScreen.qml, the "AI Settings" screen: who answers
// the user's AI chats and everything around that choice. One state holds
// every section's fields, so a section placed on the screen reads and
// changes the same record the load filled.
//
//   auto* s = new AiProviderScreenState(page);
//   s->open();          // the load, the explainer, the host relay, the 12 s host refresh
//   ... s->loading(), s->loadError(), s->selectedProvider() ...
//   delete s;           // closing: timer gone, relay disposed, late answers dropped
//
// A load sends its seven requests at once and applies nothing until all
// have answered; a load started later supersedes it, so the screen never
// shows one load's configuration with another's hosts. Any failure, a
// malformed answer included, leaves the screen on "Could not load AI
// settings." and writes nothing.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/ai_settings/data/ai_provider_records.h"

namespace casoru {

class AiHostProgressService;
class ClockTimer;
class RowListModel;

class AiProviderScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    // One map per catalog entry, in catalog order: id, displayName, kind,
    // managed, requiresApiKey, requiresBaseUrl, defaultBaseUrl,
    // defaultModel, hint, suggestedModels, selected.
    Q_PROPERTY(QVariantList catalog READ catalogRows NOTIFY changed)
    // The entry the form is for (the managed default while none is chosen),
    // with the keys of a catalog row.
    Q_PROPERTY(QVariantMap selectedProvider READ selectedProviderRow NOTIFY changed)
    Q_PROPERTY(QString selectedProviderId READ selectedProviderId NOTIFY changed)
    Q_PROPERTY(QString selectedProviderName READ selectedProviderName NOTIFY changed)
    Q_PROPERTY(QString baseUrl READ baseUrl WRITE setBaseUrl NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(bool useDeviceControl READ useDeviceControl WRITE setUseDeviceControl NOTIFY changed)
    Q_PROPERTY(bool explainerShown READ explainerShown NOTIFY changed)
    Q_PROPERTY(bool voiceCardOpen READ voiceCardOpen WRITE setVoiceCardOpen NOTIFY changed)
    Q_PROPERTY(bool sharedCardOpen READ sharedCardOpen WRITE setSharedCardOpen NOTIFY changed)
    Q_PROPERTY(bool hubCardOpen READ hubCardOpen WRITE setHubCardOpen NOTIFY changed)
    // Opens the screen when QML has made it; tests call open() themselves.
    Q_PROPERTY(bool autoOpen MEMBER autoOpen_)
    // --- the block of the user's computers and Hub
    Q_PROPERTY(bool hasHosts READ hasHosts NOTIFY computersChanged)
    Q_PROPERTY(QString hostsHeading READ hostsHeading NOTIFY computersChanged)
    Q_PROPERTY(QString hostsCountLine READ hostsCountLine NOTIFY computersChanged)
    // One row per host: deviceId, title, hub, selected, and chips (maps of
    // id, label, selected), one per engine.
    Q_PROPERTY(casoru::RowListModel* hostTiles READ hostTiles CONSTANT)
    // The set-up card's rows: engineId, name, icon, blurb, installed,
    // mainLabel, mainIcon, mainPrimary, secondLabel, secondIcon.
    Q_PROPERTY(casoru::RowListModel* engineRows READ engineRows CONSTANT)
    Q_PROPERTY(QString setupCardText READ setupCardText NOTIFY computersChanged)
    // "Installing on: …  ·  change above" with several hosts, else empty.
    Q_PROPERTY(QString installStripText READ installStripText NOTIFY computersChanged)
    Q_PROPERTY(bool setupTargetIsHub READ setupTargetIsHub NOTIFY computersChanged)
    // The Hub the set-up card targets, for its device token box ("": none).
    Q_PROPERTY(QString hubBoxHostId READ hubBoxHostId NOTIFY computersChanged)
    Q_PROPERTY(QString hubBoxHostName READ hubBoxHostName NOTIFY computersChanged)
    Q_PROPERTY(bool showModelBox READ showModelBox NOTIFY computersChanged)
    Q_PROPERTY(bool directTesting READ directTesting NOTIFY computersChanged)
public:
    static constexpr qint64 kHostRefreshMs = 12000;
    static constexpr const char* kExplainerDismissedKey = "ai_provider_explainer_dismissed";
    // The wait for an engine installed without its run: tries and the pause before each.
    static constexpr int kEngineWaitTries = 30;
    static constexpr qint64 kEngineWaitStepMs = 2000;

    explicit AiProviderScreenState(QObject* parent = nullptr);
    ~AiProviderScreenState() override;

    // The built-in entry used with an empty catalog and wherever no
    // provider is selected.
    static AiProviderInfo managedDefault();
    // The entry runs on the user's own API key.
    static bool isByoKeyProvider(const AiProviderInfo& entry);

    // Opening, in order: the load (not awaited), the explainer preference,
    // the host relay and the host refresh timer. Once only.
    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    // The whole load; tests await it.
    QCoro::Task<> loadNow();

    Q_INVOKABLE void dismissExplainer();
    Q_INVOKABLE void openFallbackOrder();

    // Reloads the host list and keeps or repairs the selection; a failure
    // keeps the list as it was.
    void reloadHosts();
    QCoro::Task<> reloadHostsNow();
    // Repairs the engine and model selection after the host, the engine or
    // the host list changed.
    void ensureLocalDefaults();
    // Refreshes the voices and speech languages of the chosen computers.
    QCoro::Task<> refreshVoiceOptionsNow();
    // Loads the credit packs.
    QCoro::Task<> loadPacksNow();

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    void setSaving(bool on);
    QString loadError() const { return loadError_; }
    const QList<AiProviderInfo>& catalog() const { return catalog_; }
    const std::optional<AiProviderInfo>& selected() const { return selected_; }
    // The selected entry, or the managed default.
    AiProviderInfo selectedOrDefault() const;
    QString selectedProviderId() const { return selectedOrDefault().id; }
    QString selectedProviderName() const { return selectedOrDefault().displayName; }
    const std::optional<AiProviderConfig>& savedConfig() const { return config_; }
    QVariantList catalogRows() const;
    QVariantMap selectedProviderRow() const;

    QString baseUrl() const { return baseUrl_; }
    void setBaseUrl(const QString& text);
    QString model() const { return model_; }
    void setModel(const QString& text);
    QString apiKey() const { return apiKey_; }
    void setApiKey(const QString& text);
    bool useDeviceControl() const { return useDeviceControl_; }
    void setUseDeviceControl(bool on);
    const std::optional<QString>& testResultText() const { return testResultText_; }
    const std::optional<bool>& testResultOk() const { return testResultOk_; }
    void setTestResult(std::optional<QString> text, std::optional<bool> ok);

    const std::optional<HfTokenInfo>& hubToken() const { return hubToken_; }

    const QList<AiHost>& hosts() const { return hosts_; }
    const std::optional<QString>& selectedHostId() const { return selectedHostId_; }
    void setSelectedHostId(std::optional<QString> id);
    const std::optional<QString>& selectedEngine() const { return selectedEngine_; }
    void setSelectedEngine(std::optional<QString> id);
    const std::optional<QString>& selectedModel() const { return selectedModel_; }
    void setSelectedModel(std::optional<QString> model);
    const std::optional<QString>& pendingModel() const { return pendingModel_; }
    void setPendingModel(std::optional<QString> model);
    bool keepLoaded() const { return keepLoaded_; }
    void setKeepLoaded(bool on);
    bool modelCommandBusy() const { return modelCommandBusy_; }
    void setModelCommandBusy(bool on);
    // The relay of the user's other computers' job reports, started when
    // the screen opens and disposed when it closes.
    AiHostProgressService* progress() const { return progress_; }
    // The 12 s host refresh; none before open().
    ClockTimer* hostTimer() const { return hostTimer_; }

    const std::optional<VoiceProfile>& voiceProfile() const { return voiceProfile_; }
    QString sttProvider() const { return sttProvider_; }
    QString ttsProvider() const { return ttsProvider_; }
    const std::optional<QString>& sttHostId() const { return sttHostId_; }
    const std::optional<QString>& ttsHostId() const { return ttsHostId_; }
    QString voice() const { return voice_; }
    QString language() const { return language_; }
    const QStringList& voices() const { return voices_; }
    const QStringList& languages() const { return languages_; }

    const std::optional<AiCredits>& credits() const { return credits_; }
    const std::optional<AiByoUsage>& byoUsage() const { return byoUsage_; }
    const QList<AiCreditPack>& packs() const { return packs_; }
    bool packsLoading() const { return packsLoading_; }

    const QList<SharedProvider>& sharedWithMe() const { return sharedWithMe_; }
    const QList<SharedProvider>& myShares() const { return myShares_; }
    const std::optional<QString>& sharedInUse() const { return sharedInUse_; }

    bool explainerShown() const { return explainerShown_; }
    bool voiceCardOpen() const { return voiceCardOpen_; }
    void setVoiceCardOpen(bool open);
    bool sharedCardOpen() const { return sharedCardOpen_; }
    void setSharedCardOpen(bool open);
    bool hubCardOpen() const { return hubCardOpen_; }
    void setHubCardOpen(bool open);

    // --- the block of the user's computers and Hub
    // A Hub is a host whose OS text, lower-cased, is "hub"; any other is a computer.
    static bool isHubHost(const AiHost& host);
    static QString hostTileTitle(const AiHost& host);
    static QString engineChipLabel(const AiHostBackend& engine);
    static QString hostsHeadingFor(const QList<AiHost>& hosts);
    static QString hostsCountLineFor(const QList<AiHost>& hosts);
    // The notice for a direct chat's answer (none: no reply).
    static QString directReplyNotice(const std::optional<QString>& answer);
    bool hasHosts() const { return !hosts_.isEmpty(); }
    QString hostsHeading() const;
    QString hostsCountLine() const;
    RowListModel* hostTiles() const { return hostTiles_; }
    RowListModel* engineRows() const { return engineRows_; }
    QString setupCardText() const;
    QString installStripText() const;
    bool setupTargetIsHub() const;
    QString hubBoxHostId() const;
    QString hubBoxHostName() const;
    bool showModelBox() const;
    bool directTesting() const { return directTesting_; }
    const std::optional<QString>& watchedEngine() const { return watchedEngine_; }
    // Where set-up commands go: the selected host, else the first one.
    std::optional<QString> commandHostId() const;
    Q_INVOKABLE void refreshHosts() { reloadHosts(); }
    Q_INVOKABLE void selectHost(const QString& deviceId);
    Q_INVOKABLE void selectChip(const QString& deviceId, const QString& engine);
    // A set-up row's buttons.
    Q_INVOKABLE void engineMain(const QString& engine);
    Q_INVOKABLE void engineSecond(const QString& engine);
    Q_INVOKABLE void installAndRun(const QString& engine, const QString& model);
    QCoro::Task<> installAndRunNow(QString engine, QString model);
    Q_INVOKABLE void installOnHost();
    QCoro::Task<> installOnHostNow();
    Q_INVOKABLE void loginOnHost();
    QCoro::Task<> loginOnHostNow();
    Q_INVOKABLE void openUrl(const QString& url);
    Q_INVOKABLE void testDirect();
    QCoro::Task<> testDirectNow();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // The host list or the host selection changed.
    void hostsChanged();
    // Credits, packs or the own-key usage arrived.
    void accountChanged();
    // The voice fields or their options changed.
    void voiceChanged();
    // What the block of computers shows changed.
    void computersChanged();

private:
    static QCoro::Task<> doLoad(QPointer<AiProviderScreenState> self);
    static QCoro::Task<> doReloadHosts(QPointer<AiProviderScreenState> self);
    static QCoro::Task<> doRefreshVoiceOptions(QPointer<AiProviderScreenState> self);
    static QCoro::Task<> doLoadPacks(QPointer<AiProviderScreenState> self);
    static QCoro::Task<> doLoadCredits(QPointer<AiProviderScreenState> self);
    static QCoro::Task<> doLoadUsage(QPointer<AiProviderScreenState> self);
    void loadExplainerPref();
    void applyVoiceProfile(const VoiceProfile& profile);
    void onHostTick();
    const AiHost* selHost() const;
    const AiHostBackend* selBackend() const;
    void initComputers();
    void publishComputers();
    const AiHost* setupTarget() const;
    QString setupTargetLabel() const;
    void onLoginUrlTick();
    void startEngineWait(const QString& host, const QString& engine, const QString& model);
    static QCoro::Task<> pullWhenEngineReady(QPointer<AiProviderScreenState> self, QString host, QString engine,
                                             QString model);

    // --- loading and saving
    bool loading_ = true;
    bool saving_ = false;
    QString loadError_;
    int loadGeneration_ = 0;
    // --- the provider and its form
    QList<AiProviderInfo> catalog_;
    std::optional<AiProviderInfo> selected_;
    std::optional<AiProviderConfig> config_;
    // --- credits, packs and own-key usage
    std::optional<AiCredits> credits_;
    std::optional<AiByoUsage> byoUsage_;
    QList<AiCreditPack> packs_;
    bool packsLoading_ = false;
    std::optional<QString> packBeingBought_;
    QMap<QString, qint64> walletBalances_;
    QString packCurrency_ = QStringLiteral("GBP");
    // --- the text fields of the form
    QString baseUrl_;
    QString model_;
    QString apiKey_;
    bool apiKeyHidden_ = true;
    bool useDeviceControl_ = true;
    std::optional<QString> testResultText_;
    std::optional<bool> testResultOk_;
    bool testing_ = false;
    // --- the model-hub token
    QString hubTokenField_;
    bool hubTokenHidden_ = true;
    bool hubTokenSaving_ = false;
    std::optional<HfTokenInfo> hubToken_;
    // --- the user's computers
    QList<AiHost> hosts_;
    std::optional<QString> selectedHostId_;
    std::optional<QString> selectedEngine_;
    std::optional<QString> selectedModel_;
    bool keepLoaded_ = false;
    QString customModelField_;
    bool modelCommandBusy_ = false;
    bool customModelRowOpen_ = false;
    bool otherModelFieldOpen_ = false;
    AiHostProgressService* progress_;
    std::optional<QString> watchedEngine_;
    std::optional<QString> pendingModel_;
    ClockTimer* hostTimer_ = nullptr;
    bool hostsInFlight_ = false;
    // --- voice
    std::optional<VoiceProfile> voiceProfile_;
    QString sttProvider_ = QStringLiteral("managed");
    QString ttsProvider_ = QStringLiteral("managed");
    std::optional<QString> sttHostId_;
    std::optional<QString> ttsHostId_;
    QString voice_;
    QString language_ = QStringLiteral("auto");
    QStringList voices_;
    QStringList languages_;
    bool voiceSaving_ = false;
    bool languageDownloading_ = false;
    QString languageCodeField_;
    // --- sharing
    QList<SharedProvider> sharedWithMe_;
    QList<SharedProvider> myShares_;
    std::optional<QString> sharedInUse_;
    bool sharing_ = false;
    // --- the explainer and the collapsible cards
    bool explainerShown_ = false;
    bool voiceCardOpen_ = false;
    bool sharedCardOpen_ = false;
    bool hubCardOpen_ = false;
    // --- the rest
    std::optional<QString> lastTerminalKey_;
    QMap<QString, QString> idempotencyKeys_;
    bool directTesting_ = false;
    RowListModel* hostTiles_ = nullptr;
    RowListModel* engineRows_ = nullptr;
    std::optional<QString> lastLoginUrl_;

    bool opened_ = false;
    bool autoOpen_ = false;
};

}  // namespace casoru
