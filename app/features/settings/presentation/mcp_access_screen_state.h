#pragma once
// The logic of McpAccessScreen.qml: what an AI assistant may use through
// the service's MCP server, per part of the account, per own device and per
// device shared with another person, each switch saved at once.
//
// A switch flips as it is tapped and its write goes out with the row's pair
// of flags. The writes of one row go one after another, in the order tapped;
// when one fails ("Save failed.") and no later write of that row follows,
// the row goes back to the pair the server last took, so a row never shows
// what the server does not hold. Other rows are not touched. Write access is only ever
// what the user chose: switching "Read" or "MCP" off also switches the act or
// write permission off, and an own device the AI may not use yet starts with
// "Write" off.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/features/settings/data/mcp_access_api.h"

namespace casoru {

class McpAccessScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Rows: resource, label, description, supportsWrite, enabled, canWrite.
    Q_PROPERTY(casoru::RowListModel* resources READ resourcesModel CONSTANT)
    // Rows: deviceId, name, type, enabled, canWrite.
    Q_PROPERTY(casoru::RowListModel* ownDevices READ ownModel CONSTANT)
    // Rows: sharedUserId, title ("Shared with <address>"), countText, devices
    // (a list of {deviceId, title, enabled, canWrite}).
    Q_PROPERTY(casoru::RowListModel* people READ peopleModel CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr const char* kLoadFailed = "Could not load MCP device access.";
    static constexpr const char* kSaveFailed = "Save failed.";

    struct OwnRow {
        OwnedDevice device;
        bool enabled = false;
        bool canWrite = false;
    };

    explicit McpAccessScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    const QList<ResourceAccess>& resourceRows() const { return resources_; }
    const QList<OwnRow>& ownRows() const { return own_; }
    const QList<ShareMcpRow>& shareRows() const { return shares_; }
    RowListModel* resourcesModel() const { return resourcesModel_; }
    RowListModel* ownModel() const { return ownModel_; }
    RowListModel* peopleModel() const { return peopleModel_; }

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();

    // "Read" (canWrite false) or "Act" (canWrite true) of a resource.
    Q_INVOKABLE void toggleResource(const QString& resource, bool canWrite, bool value);
    // "MCP" (canWrite false) or "Write" (canWrite true) of an own device.
    Q_INVOKABLE void toggleOwn(const QString& deviceId, bool canWrite, bool value);
    // "MCP" or "Write" of a device shared with sharedUserId.
    Q_INVOKABLE void toggleShare(const QString& sharedUserId, const QString& deviceId, bool canWrite, bool value);

    // Some write has not answered yet.
    bool writing() const { return !queues_.isEmpty(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    // One write of a row: the pair it sends, and how to show a pair on the row.
    struct PendingWrite {
        bool enabled = false;
        bool canWrite = false;
        std::function<QCoro::Task<>()> send;
        std::function<void(bool enabled, bool canWrite)> show;
    };

    static QCoro::Task<> doLoad(QPointer<McpAccessScreenState> self);
    static QCoro::Task<> drain(QPointer<McpAccessScreenState> self, QString key);
    void enqueue(const QString& key, PendingWrite write);
    bool* resourceFlag(const QString& resource, bool canWrite);
    bool* ownFlag(const QString& deviceId, bool canWrite);
    bool* shareFlag(const QString& sharedUserId, const QString& deviceId, bool canWrite);
    void rebuildRows();

    bool loading_ = true;
    QString error_;
    QList<ResourceAccess> resources_;
    QList<OwnRow> own_;
    QList<ShareMcpRow> shares_;
    QHash<QString, QString> names_;
    RowListModel* resourcesModel_;
    RowListModel* ownModel_;
    RowListModel* peopleModel_;
    // The writes waiting per row, in order; a row with an entry is draining.
    QMap<QString, QList<PendingWrite>> queues_;
    // Per row, the pair the server last took (as loaded, or as last written).
    QHash<QString, QPair<bool, bool>> confirmed_;
    bool autoLoad_ = false;
};

}  // namespace casoru
