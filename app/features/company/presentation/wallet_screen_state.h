#pragma once
// The wallet page: the signed-in user's balances, one card per currency.
//
//   WalletScreenState { id: st }   Component.onCompleted: st.load()
//   // st.wallets: rows {code, amountText} ("GBP", "12.34"); st.error on failure

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"

namespace casoru {

class WalletScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::RowListModel* wallets READ wallets CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit WalletScreenState(QObject* parent = nullptr);

    RowListModel* wallets() { return &wallets_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }

    Q_INVOKABLE void load();

signals:
    void changed();

private:
    QCoro::Task<> fetch();

    RowListModel wallets_;
    bool loading_ = false;
    QString error_;
};

// What a company or wallet page reads from its route's arguments.
class CompanyRouteArgs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CompanyRouteArgs(QObject* parent = nullptr) : QObject(parent) {}
    // The currency code: the arguments' "currency", or the arguments
    // themselves when they are a plain text (the "/dashboard/wallet/<code>"
    // route); upper-case, "" when none.
    Q_INVOKABLE static QString currency(const QVariant& arguments);
    // The product's id ("productId", else "id") and its "title".
    Q_INVOKABLE static QString productId(const QVariant& arguments);
    Q_INVOKABLE static QString productTitle(const QVariant& arguments);
    // What the product page names: its title, else its id.
    Q_INVOKABLE static QString productLabel(const QVariant& arguments);
};

}  // namespace casoru
