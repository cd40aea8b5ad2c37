#pragma once
// The logic of ExtensionDetailScreen.qml: one smart plug's sockets as the
// plug itself reports them over the local network, each switched straight
// on the plug. Route arguments: "deviceId", "localIP", "deviceName".
//
// A switch moves at once and moves back when the plug does not take the
// change; a load failure shows its own text in place of the list.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/misc/data/extension_lan_client.h"

namespace casoru {

class RowListModel;

class ExtensionDetailScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QObject* sockets READ socketsModel CONSTANT)
public:
    explicit ExtensionDetailScreenState(QObject* parent = nullptr);
    ~ExtensionDetailScreenState() override;

    QString title() const { return title_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool hasError() const { return !error_.isEmpty(); }
    QObject* socketsModel() const;
    const QList<ExtensionSocket>& socketList() const { return sockets_; }
    QString deviceId() const { return deviceId_; }

    // Reads the route arguments (a map; anything else counts as empty) and loads.
    Q_INVOKABLE void open(const QVariant& arguments);
    Q_INVOKABLE void toggle(int row, bool on);

    QCoro::Task<> openNow(QVariant arguments);
    QCoro::Task<> loadNow();
    QCoro::Task<> toggleNow(int row, bool on);

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<ExtensionDetailScreenState> self);
    static QCoro::Task<> doToggle(QPointer<ExtensionDetailScreenState> self, ExtensionSocket socket, bool on);
    void readArguments(const QVariant& arguments);
    void setSocketOn(const QString& socketId, bool on);
    void rebuild();

    QString deviceId_;
    QString localIp_;
    QString title_ = QStringLiteral("Extension");
    bool loading_ = true;
    QString error_;
    QList<ExtensionSocket> sockets_;
    RowListModel* socketsModel_;
    ExtensionLanClient* lan_;
};

}  // namespace casoru
