#pragma once
// The logic of HubDeviceTokenBox.qml: the Hub's own device tokens, so it
// stops signing in with the account password. A token is minted, shown
// once and copied by the user; it lives only in this object while its
// panel is open (never in preferences, the secure store, a notice or a
// log) and is dropped when the panel closes or the page goes. Listing,
// creating and revoking each have their own busy flag.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/features/ai_settings/data/ai_provider_records.h"

namespace casoru {

class HubDeviceTokenBoxState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The Hub the box serves, as the page hands it ("" for none).
    Q_PROPERTY(QString hostId READ hostId WRITE setHostId NOTIFY changed)
    Q_PROPERTY(QString hostName READ hostName WRITE setHostName NOTIFY changed)
    Q_PROPERTY(bool hasHost READ hasHost NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool minting READ minting NOTIFY changed)
    Q_PROPERTY(QString revoking READ revoking NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // One row per token in server order; roles: sessionId, title, expires
    // ("expires 2026-03-07" in local time, or empty).
    Q_PROPERTY(casoru::RowListModel* tokens READ tokenModel CONSTANT)
    Q_PROPERTY(bool hasTokens READ hasTokens NOTIFY changed)
    Q_PROPERTY(bool hasMinted READ hasMinted NOTIFY changed)
    // The token just minted, for its one showing.
    Q_PROPERTY(QString mintedToken READ mintedToken NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY changed)
public:
    explicit HubDeviceTokenBoxState(QObject* parent = nullptr);

    QString hostId() const { return hostId_; }
    void setHostId(const QString& id);
    QString hostName() const { return hostName_; }
    void setHostName(const QString& name);
    // The page's hub host, or none.
    void setHubHost(const std::optional<AiHost>& host);
    bool hasHost() const { return !hostId_.isEmpty(); }
    bool loading() const { return loading_; }
    bool minting() const { return minting_; }
    QString revoking() const { return revoking_; }
    QString error() const { return error_; }
    RowListModel* tokenModel() const { return model_; }
    const QList<HubDeviceTokenInfo>& tokenList() const { return tokens_; }
    bool hasTokens() const { return !tokens_.isEmpty(); }
    bool hasMinted() const { return !minted_.isEmpty(); }
    QString mintedToken() const { return minted_; }
    bool showEmpty() const { return hasHost() && tokens_.isEmpty() && minted_.isEmpty() && !loading_ && listed_; }
    QString createLabel() const;

    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshNow();
    Q_INVOKABLE void mint();
    QCoro::Task<> mintNow();
    Q_INVOKABLE void copyToken();
    Q_INVOKABLE void closeMinted();
    // The confirmation text for revoking the token of `sessionId`.
    Q_INVOKABLE QString revokeQuestion(const QString& sessionId) const;
    // Runs after the user confirmed.
    Q_INVOKABLE void revoke(const QString& sessionId);
    QCoro::Task<> revokeNow(QString sessionId);

signals:
    void changed();

private:
    static QCoro::Task<> doRefresh(QPointer<HubDeviceTokenBoxState> self);
    static QCoro::Task<> doMint(QPointer<HubDeviceTokenBoxState> self);
    static QCoro::Task<> doRevoke(QPointer<HubDeviceTokenBoxState> self, QString sessionId);
    void publishRows();

    QString hostId_;
    QString hostName_;
    bool loading_ = false;
    bool listed_ = false;
    bool minting_ = false;
    QString revoking_;
    QString error_;
    QList<HubDeviceTokenInfo> tokens_;
    QString minted_;
    RowListModel* model_;
};

}  // namespace casoru
