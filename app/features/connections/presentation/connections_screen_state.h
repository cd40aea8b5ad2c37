#pragma once
// The logic of ConnectionsScreen.qml: whether others may find the user by
// search, the user search with its row actions, the three connection lists
// (painted from the per-user record "connections:<user id>" first, then from
// the server, within 15 s on the application clock), the user's other saved
// accounts offered for connecting, the "AI Notifications" tab of camera alert
// recipients, and the dialog that sets which cameras a connection may use.
//
// One connection action or camera share runs at a time (busy); every step
// after a wait first checks that the screen still exists.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/services/cameras/ai_config_storage.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/connections_api.h"

namespace casoru {

class RowListModel;

class ConnectionsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QObject* connected READ connectedModel CONSTANT)
    Q_PROPERTY(QObject* outgoing READ outgoingModel CONSTANT)
    Q_PROPERTY(QObject* incoming READ incomingModel CONSTANT)
    Q_PROPERTY(int incomingCount READ incomingCount NOTIFY changed)
    Q_PROPERTY(bool newRequestEvent READ newRequestEvent NOTIFY newRequestEventChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY tabChanged)

    Q_PROPERTY(bool allowSearch READ allowSearch NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(bool searched READ searched NOTIFY searchChanged)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY searchChanged)
    Q_PROPERTY(bool noResults READ noResults NOTIFY searchChanged)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY searchChanged)
    Q_PROPERTY(QObject* results READ resultsModel CONSTANT)

    Q_PROPERTY(QObject* suggestions READ suggestionsModel CONSTANT)

    Q_PROPERTY(bool cameraLoading READ cameraLoading NOTIFY camerasChanged)
    Q_PROPERTY(QObject* aiCameras READ aiCamerasModel CONSTANT)

    Q_PROPERTY(bool shareOpen READ shareOpen NOTIFY shareChanged)
    Q_PROPERTY(QString shareTitle READ shareTitle NOTIFY shareChanged)
    Q_PROPERTY(QObject* shareCameras READ shareCamerasModel CONSTANT)
    Q_PROPERTY(bool shareCanSave READ shareCanSave NOTIFY shareChanged)
    Q_PROPERTY(bool sharesUnread READ sharesUnread NOTIFY shareChanged)

    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr const char* kCachePrefix = "connections:";
    static constexpr qint64 kLoadLimitMs = 15000;
    static constexpr int kForMeTab = 2;

    explicit ConnectionsScreenState(QObject* parent = nullptr);
    ~ConnectionsScreenState() override;

    bool loading() const { return loading_; }
    // Only while nothing is there to show yet.
    bool showSpinner() const;
    QString errorText() const { return errorText_; }
    bool busy() const { return busy_; }
    const QList<ConnectionListItem>& connectedRows() const { return lists_[0]; }
    const QList<ConnectionListItem>& outgoingRows() const { return lists_[1]; }
    const QList<ConnectionListItem>& incomingRows() const { return lists_[2]; }
    // The rows of tab 0, 1 or 2, as the view shows them.
    RowListModel* rowsOf(int tab) const { return models_[tab]; }
    QObject* connectedModel() const;
    QObject* outgoingModel() const;
    QObject* incomingModel() const;
    int incomingCount() const { return static_cast<int>(lists_[2].size()); }
    bool newRequestEvent() const;
    int currentTab() const { return currentTab_; }
    // Settling on "For me" marks the requests as viewed.
    void setCurrentTab(int tab);
    std::optional<QString> userId() const { return userId_; }

    bool allowSearch() const { return allowSearch_; }
    bool switchEnabled() const { return userId_ && !userId_->isEmpty() && !visibilityUpdating_; }

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool searching() const { return searching_; }
    bool searched() const { return searched_; }
    bool canSearch() const { return !searching_ && !searchText_.trimmed().isEmpty(); }
    bool noResults() const { return !searching_ && searched_ && hits_.isEmpty(); }
    QString searchLabel() const;
    RowListModel* resultRows() const { return results_; }
    QObject* resultsModel() const;

    RowListModel* suggestionRows() const { return suggestions_; }
    QObject* suggestionsModel() const;

    bool cameraLoading() const { return cameraLoading_; }
    const QList<CameraItem>& cameras() const { return cameras_; }
    RowListModel* aiCameraRows() const { return aiCameras_; }
    QObject* aiCamerasModel() const;

    bool shareOpen() const { return shareUser_.has_value(); }
    QString shareTitle() const;
    RowListModel* shareCameraRows() const { return shareCameras_; }
    QObject* shareCamerasModel() const;
    // Off while the existing shares are unknown: a save then would revoke the
    // other devices shared with that person.
    bool shareCanSave() const { return shareOpen() && !sharesUnread_ && !busy_; }
    bool sharesUnread() const { return sharesUnread_; }
    // The ids shared with the dialog's person that are not listed cameras.
    QStringList keptDeviceIds() const { return kept_; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void toggleAllowSearch(bool value);
    // The button: only when canSearch.
    Q_INVOKABLE void search();
    // Enter in the field: whenever the trimmed text is not empty.
    Q_INVOKABLE void submitSearch();
    // Row actions of tab 0, 1, 2 (Remove, Decline, Cancel) and of tab 2 (Accept).
    Q_INVOKABLE void removeAt(int tab, int row);
    Q_INVOKABLE void acceptAt(int row);
    // The search hit's own buttons, by its "actions".
    Q_INVOKABLE void hitAction(int row, const QString& action);
    Q_INVOKABLE void dismissSuggestion(int row);
    Q_INVOKABLE void connectSuggestion(int row);
    Q_INVOKABLE void loadAIConnections();
    // "Share" on a connected row.
    Q_INVOKABLE void shareAt(int row);
    Q_INVOKABLE void setCameraTicked(int row, bool ticked);
    Q_INVOKABLE void closeShare();
    // Closes the dialog, then saves.
    Q_INVOKABLE void saveShare();

    // Awaitable forms (tests).
    QCoro::Task<> loadNow();
    QCoro::Task<> toggleAllowSearchNow(bool value);
    QCoro::Task<> searchNow();
    QCoro::Task<> removeNow(int tab, int row);
    QCoro::Task<> acceptNow(int row);
    QCoro::Task<> hitActionNow(int row, QString action);
    QCoro::Task<> connectSuggestionNow(int row);
    QCoro::Task<> loadAIConnectionsNow();
    QCoro::Task<> shareNow(int row);
    QCoro::Task<> saveShareNow();

    // The map recipients are kept in, and the cameras' rows as the tab shows them.
    const NotificationUsersByCamera& recipients() const { return recipients_; }

    void classBegin() override {}
    void componentComplete() override;

    // The cached record's yes/no: true/false, or their text forms
    // ("true", "1", "yes", "on" and the opposites); anything else is none.
    static std::optional<bool> parseBoolCached(const nlohmann::ordered_json* value);

signals:
    void changed();
    void searchChanged();
    void tabChanged();
    void camerasChanged();
    void shareChanged();
    void newRequestEventChanged();

private:
    enum class Action { remove, accept, request };
    static QCoro::Task<> doLoad(QPointer<ConnectionsScreenState> self);
    static QCoro::Task<> restoreCache(QPointer<ConnectionsScreenState> self, QString userId);
    static QCoro::Task<> refreshSuggestions(QPointer<ConnectionsScreenState> self);
    static QCoro::Task<> doToggle(QPointer<ConnectionsScreenState> self, bool value);
    static QCoro::Task<> doSearch(QPointer<ConnectionsScreenState> self, QString text);
    static QCoro::Task<> runAction(QPointer<ConnectionsScreenState> self, Action action, QString argument);
    static QCoro::Task<> doConnectSuggestion(QPointer<ConnectionsScreenState> self, QString email);
    static QCoro::Task<> doLoadCameras(QPointer<ConnectionsScreenState> self);
    static QCoro::Task<> doShowShare(QPointer<ConnectionsScreenState> self, ConnectionUser user);
    static QCoro::Task<> doSaveShare(QPointer<ConnectionsScreenState> self, ConnectionUser user,
                                     QList<QPair<QString, bool>> selection, QStringList kept);
    static QCoro::Task<> writeCache(QString key, nlohmann::ordered_json record);
    void setList(int tab, QList<ConnectionListItem> rows);
    void setHits(QList<ConnectionSearchResult> hits);
    void setSuggestions(QList<SavedAccount> accounts);
    void rebuildAiCameras();
    void rebuildShareRows();
    void setBusy(bool busy);
    nlohmann::ordered_json cacheRecord() const;

    bool loading_ = true;
    QString errorText_;
    bool busy_ = false;
    QList<ConnectionListItem> lists_[3];
    RowListModel* models_[3];
    int currentTab_ = 0;
    std::optional<QString> userId_;

    bool allowSearch_ = true;
    bool visibilityUpdating_ = false;

    QString searchText_;
    bool searching_ = false;
    bool searched_ = false;
    QList<ConnectionSearchResult> hits_;
    RowListModel* results_;

    QList<SavedAccount> suggested_;
    QSet<QString> dismissed_;
    RowListModel* suggestions_;

    bool cameraLoading_ = false;
    NotificationUsersByCamera recipients_;
    QList<CameraItem> cameras_;
    RowListModel* aiCameras_;

    std::optional<ConnectionUser> shareUser_;
    QList<CameraItem> shareList_;  // the cameras the open dialog lists
    QList<QPair<QString, bool>> selection_;
    QStringList kept_;
    bool sharesUnread_ = false;
    RowListModel* shareCameras_;

    bool autoLoad_ = false;
};

}  // namespace casoru
