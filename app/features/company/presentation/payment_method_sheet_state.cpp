/*
 * Builds the payment sheet's texts from a price, a balance, a currency and a factor, and maps the
 * sheet's answer to a choice. Amounts stay whole minor units until formatMinorUnits turns them
 * into text. One changed signal serves all the properties, so setting any input refreshes the
 * derived lines as well.
 */
#include "app/features/company/presentation/payment_method_sheet_state.h"

namespace casoru {

std::optional<PaymentMethodChoice> paymentMethodChoiceFromText(const QString& text)
{
    if (text == QLatin1String("wallet"))
        return PaymentMethodChoice::wallet;
    if (text == QLatin1String("direct"))
        return PaymentMethodChoice::direct;
    return std::nullopt;
}

QString formatMinorUnits(qint64 amountMinor, qint64 factor)
{
    // A factor of 1 has no minor part, and stopping here also keeps zero out of the division
    // below.
    if (factor <= 1)
        return QString::number(amountMinor);
    const int decimals = static_cast<int>(QString::number(factor).count(QLatin1Char('0')));
    // The sign is set aside because a whole part of 0 could not carry it: -5 with factor 100 gives
    // 0 and 5, padded to "05", so "-0.05". Negating as unsigned also handles the smallest qint64,
    // which has no positive counterpart.
    const bool negative = amountMinor < 0;
    // Whole and fraction apart, so that large amounts lose no digits to a double.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(amountMinor) : static_cast<quint64>(amountMinor);
    const quint64 f = static_cast<quint64>(factor);
    QString text = QString::number(magnitude / f);
    if (decimals > 0)
        text += QLatin1Char('.') + QString::number(magnitude % f).rightJustified(decimals, QLatin1Char('0')).right(decimals);
    return negative ? QLatin1Char('-') + text : text;
}

PaymentMethodSheetState::PaymentMethodSheetState(QObject* parent) : QObject(parent) {}

void PaymentMethodSheetState::setCurrency(const QString& v)
{
    // An unchanged value emits nothing, which spares the bindings a needless refresh; the other
    // setters do the same.
    if (currency_ == v)
        return;
    currency_ = v;
    emit changed();
}

void PaymentMethodSheetState::setFactor(qint64 v)
{
    if (factor_ == v)
        return;
    factor_ = v;
    emit changed();
}

void PaymentMethodSheetState::setPriceMinor(qint64 v)
{
    if (priceMinor_ == v)
        return;
    priceMinor_ = v;
    emit changed();
}

void PaymentMethodSheetState::setWalletBalanceMinor(qint64 v)
{
    if (balanceMinor_ == v)
        return;
    balanceMinor_ = v;
    emit changed();
}

void PaymentMethodSheetState::setProductName(const QString& v)
{
    if (productName_ == v)
        return;
    productName_ = v;
    emit changed();
}

QString PaymentMethodSheetState::priceLine() const
{
    return amount(priceMinor_) + QLatin1Char(' ') + currency_ + QStringLiteral(" — choose how to pay");
}

// A balance equal to the price is enough. With factor 100, a balance of 500 and a price of 1250
// give "Not enough balance (5.00 of 12.50 EUR)."
QString PaymentMethodSheetState::balanceLine() const
{
    if (canPayWithWallet())
        return QStringLiteral("Balance: ") + amount(balanceMinor_) + QLatin1Char(' ') + currency_;
    return QStringLiteral("Not enough balance (") + amount(balanceMinor_) + QStringLiteral(" of ") + amount(priceMinor_) +
        QLatin1Char(' ') + currency_ + QStringLiteral(").");
}

}  // namespace casoru
