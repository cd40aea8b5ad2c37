#pragma once
// What the payment method sheet says for one purchase: the price, the
// wallet's balance and whether it covers the price. The sheet itself is
// PaymentMethodSheet.showPaymentMethodSheet(...) in QML, which answers
// "wallet", "direct" or nothing (dismissed or cancelled).
//
//   PaymentMethodSheetState { currency: "EUR"; factor: 100; priceMinor: 1250; walletBalanceMinor: 500 }
//   // priceLine "12.50 EUR — choose how to pay", canPayWithWallet false

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cmath>
#include <optional>

namespace casoru {

enum class PaymentMethodChoice { wallet, direct };

// The sheet's answer as the QML promise gives it; nullopt for anything else.
std::optional<PaymentMethodChoice> paymentMethodChoiceFromText(const QString& text);

// An amount in minor units as major units: the amount divided by factor,
// with as many decimals as factor has zeros (100 → "12.50", 1 → "1250").
// No source gives the format; this is the plainest reading of a factor.
QString formatMinorUnits(qint64 amountMinor, qint64 factor);

class PaymentMethodSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY changed)
    // Whole numbers; QML hands them over as numbers.
    Q_PROPERTY(double factor READ factorValue WRITE setFactorValue NOTIFY changed)
    Q_PROPERTY(double priceMinor READ priceValue WRITE setPriceValue NOTIFY changed)
    Q_PROPERTY(double walletBalanceMinor READ balanceValue WRITE setBalanceValue NOTIFY changed)
    Q_PROPERTY(QString productName READ productName WRITE setProductName NOTIFY changed)
    Q_PROPERTY(QString priceLine READ priceLine NOTIFY changed)
    Q_PROPERTY(bool canPayWithWallet READ canPayWithWallet NOTIFY changed)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY changed)
public:
    explicit PaymentMethodSheetState(QObject* parent = nullptr);

    QString currency() const { return currency_; }
    void setCurrency(const QString& v);
    qint64 factor() const { return factor_; }
    void setFactor(qint64 v);
    qint64 priceMinor() const { return priceMinor_; }
    void setPriceMinor(qint64 v);
    qint64 walletBalanceMinor() const { return balanceMinor_; }
    void setWalletBalanceMinor(qint64 v);
    QString productName() const { return productName_; }
    void setProductName(const QString& v);

    double factorValue() const { return static_cast<double>(factor_); }
    void setFactorValue(double v) { setFactor(std::llround(v)); }
    double priceValue() const { return static_cast<double>(priceMinor_); }
    void setPriceValue(double v) { setPriceMinor(std::llround(v)); }
    double balanceValue() const { return static_cast<double>(balanceMinor_); }
    void setBalanceValue(double v) { setWalletBalanceMinor(std::llround(v)); }

    // "<price> <CUR> — choose how to pay"
    QString priceLine() const;
    bool canPayWithWallet() const { return balanceMinor_ >= priceMinor_; }
    // "Balance: <balance> <CUR>" when the wallet covers the price, else
    // "Not enough balance (<balance> of <price> <CUR>)."
    QString balanceLine() const;

signals:
    void changed();

private:
    QString amount(qint64 minor) const { return formatMinorUnits(minor, factor_); }

    QString currency_;
    qint64 factor_ = 1;
    qint64 priceMinor_ = 0;
    qint64 balanceMinor_ = 0;
    QString productName_;
};

}  // namespace casoru
