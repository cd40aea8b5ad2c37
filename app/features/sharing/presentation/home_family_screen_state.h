#pragma once
// The logic of HomeFamilyScreen.qml: the homes the user belongs to, each
// with the user's role in it, loaded when the screen opens and again on
// pull-to-refresh. Creating a home and adding members have no endpoint yet:
// the view shows them disabled.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/features/sharing/data/access_records.h"

namespace casoru {

class HomeFamilyScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Rows: homeId, name, role.
    Q_PROPERTY(casoru::RowListModel* homes READ homesModel CONSTANT)
    Q_PROPERTY(QString notAvailableText READ notAvailableText CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit HomeFamilyScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    const QList<Home>& homes() const { return homes_; }
    RowListModel* homesModel() const { return model_; }
    static QString notAvailableText() { return QStringLiteral("Not available yet"); }

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();

    // The role as a label: "owner" gives "Owner"; none gives "Member".
    static QString roleLabel(const QString& role);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<HomeFamilyScreenState> self);

    bool loading_ = true;
    QString error_;
    QList<Home> homes_;
    RowListModel* model_;
    bool autoLoad_ = false;
};

}  // namespace casoru
