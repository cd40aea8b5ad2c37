#pragma once
// The logic of ConnectedUserPicker.qml: the user's connected people, once,
// when the picker opens. Only people with a user id are offered (a sheet
// acts on that id); a failed read leaves the list empty without a message.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/shared/services/connections_api.h"

namespace casoru {

class ConnectedUserPickerState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // Rows: userId, email, name, pictureUrl.
    Q_PROPERTY(casoru::RowListModel* connections READ connectionsModel CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit ConnectedUserPickerState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    const QList<ConnectionListItem>& connections() const { return connections_; }
    RowListModel* connectionsModel() const { return model_; }

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();
    // Reports the person of that row through picked().
    Q_INVOKABLE void pick(int row);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void picked(const QString& userId, const QString& email);

private:
    static QCoro::Task<> doLoad(QPointer<ConnectedUserPickerState> self);

    bool loading_ = true;
    QList<ConnectionListItem> connections_;
    RowListModel* model_;
    bool autoLoad_ = false;
};

}  // namespace casoru
