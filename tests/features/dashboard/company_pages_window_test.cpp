// The company, product and wallet pages: each routed name opens a page of
// its own, the pages that take an argument show it, the wallet lists its
// balances, the company page's voice tab dials, and the payment method
// sheet answers the user's choice.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/features/company/presentation/payment_method_sheet_state.h"
#include "app/observability/message_service.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

// An amount is a whole number of minor units and the factor says how many of them make one unit,
// so 1250 with factor 100 reads 12.50 and with factor 1 stays 1250. Small amounts are padded (5
// gives 0.05) and the sign stays in front of the whole part. The last case, 9007199254740993, is
// 2^53 + 1, which a double cannot hold: arithmetic through double would end in .92 instead of .93.
TEST(MinorUnits, ShowAsManyDecimalsAsTheFactorHasZeros)
{
    struct Case {
        qint64 amount;
        qint64 factor;
        const char* text;
    };
    for (const Case& c : {Case{1250, 100, "12.50"}, Case{5, 100, "0.05"}, Case{1250, 1, "1250"}, Case{1234, 1000, "1.234"},
                          Case{-150, 100, "-1.50"}, Case{9007199254740993, 100, "90071992547409.93"}})
        EXPECT_EQ(formatMinorUnits(c.amount, c.factor), QString::fromLatin1(c.text)) << c.amount << "/" << c.factor;
    // Only the two ways to pay are read as choices. A top-up is not one of them: it runs the
    // page's action and the sheet then answers with nothing, as the sheet tests below check.
    EXPECT_EQ(paymentMethodChoiceFromText("wallet"), PaymentMethodChoice::wallet);
    EXPECT_EQ(paymentMethodChoiceFromText("direct"), PaymentMethodChoice::direct);
    EXPECT_EQ(paymentMethodChoiceFromText("topup"), std::nullopt);
}

// The sheet opened from a page, as a purchase opens it.
class PaymentSheet : public ::testing::Test {
protected:
    // The page records what the sheet does, so the tests can read it as plain properties. The
    // answer starts as "none", which tells a sheet that has not answered from one that answered
    // null. The handler writes the answer before it raises the done count, so once the count has
    // moved the answer is the new one. QML functions with untyped parameters take QVariant
    // arguments when called from C++, hence the Q_ARG(QVariant, ...) in the tests.
    QQuickItem* showPage()
    {
        return h.show(R"(
import QtQuick
import Casoru.Ui
import Casoru.Features
Rectangle {
    id: page
    color: Ko.bg
    property var answer: "none"
    property int done: 0
    property int topUps: 0
    function open(currency, factor, price, balance) {
        PaymentMethodSheet.showPaymentMethodSheet(page, currency, factor, function () { topUps++ }, price,
            "Pro plan", balance).then(function (v) { answer = v; done++ })
    }
}
)",
                      {520, 640});
    }
    // The search starts at the window's content item, not at the page, so the sheet is found
    // wherever in the scene it is placed.
    QQuickItem* sheetItem(const char* name) { return QmlHarness::find(h.window().contentItem(), QString::fromLatin1(name)); }
    QString sheetText(const char* name)
    {
        // An item that is not there reads as an empty string, so the comparison in the test fails
        // with a message and no null pointer is followed.
        QQuickItem* i = sheetItem(name);
        return i ? i->property("text").toString() : QString();
    }
    // The argument is the running total of answers since the page was shown, because the page
    // never sets its count back. The second opening on the same page therefore waits for 2.
    bool answered(QQuickItem* page, int times)
    {
        return casoru::testing::waitUntil([&] { return page->property("done").toInt() == times; });
    }

    // Members are built in this order and destroyed in reverse, so the design fixture is in place
    // before the harness starts and outlasts it.
    casoru::testing::DesignFixture design;
    QmlHarness h;
};

TEST_F(PaymentSheet, AShortWalletOffersATopUpThatClosesTheSheetAndRunsTheAction)
{
    QQuickItem* page = showPage();
    ASSERT_TRUE(page);
    // The arguments are currency, factor, price and balance. A balance of 500 against a price of
    // 1250 is 5.00 of 12.50 EUR, too little to pay from the wallet.
    QMetaObject::invokeMethod(page, "open", Q_ARG(QVariant, "EUR"), Q_ARG(QVariant, 100), Q_ARG(QVariant, 1250),
                              Q_ARG(QVariant, 500));
    h.settle();
    EXPECT_EQ(sheetText("sheetTitle"), "Pro plan");
    EXPECT_EQ(sheetText("paymentPriceLine"), "12.50 EUR — choose how to pay");
    EXPECT_EQ(sheetText("paymentBalanceLine"), "Not enough balance (5.00 of 12.50 EUR).");
    EXPECT_TRUE(sheetItem("payWithWallet")->property("disabled").toBool());
    h.saveScreenshot(QStringLiteral("payment_sheet_short"));
    h.tap(sheetItem("paymentTopUp"));
    ASSERT_TRUE(answered(page, 1));
    EXPECT_EQ(page->property("topUps").toInt(), 1);
    // A null from QML arrives as a null QVariant and undefined as an invalid one; both count as no
    // choice. The initial "none" would fail here, so this also proves that the sheet wrote its
    // answer.
    EXPECT_FALSE(page->property("answer").isValid() && !page->property("answer").isNull());
    EXPECT_EQ(sheetItem("paymentMethodSheet"), nullptr) << "the sheet closed";
}

TEST_F(PaymentSheet, EachButtonAnswersItsChoiceAndCancelOrDismissalNone)
{
    QQuickItem* page = showPage();
    ASSERT_TRUE(page);
    struct Case {
        const char* tap;  // nullptr: dismissed by a tap outside
        const char* answer;
    };
    // The counter lives outside the loop because the four openings share one page and its done
    // count keeps growing.
    int times = 0;
    for (const Case& c : {Case{"payWithWallet", "wallet"}, Case{"payDirect", "direct"}, Case{"paymentCancel", nullptr},
                          Case{nullptr, nullptr}}) {
        SCOPED_TRACE(c.tap ? c.tap : "outside");
        QMetaObject::invokeMethod(page, "open", Q_ARG(QVariant, "EUR"), Q_ARG(QVariant, 100), Q_ARG(QVariant, 1250),
                                  Q_ARG(QVariant, 2000));
        h.settle();
        EXPECT_EQ(sheetText("paymentBalanceLine"), "Balance: 20.00 EUR");
        // A case without a button clicks at (5, 5), close to the window's corner and so beside the
        // sheet.
        if (c.tap)
            h.tap(sheetItem(c.tap));
        else
            QTest::mouseClick(&h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(answered(page, ++times));
        // Cancel comes right after "direct", so an answer left over from the round before would
        // show up as text. For the last case the answer before it is already null, and it is the
        // raised count that proves the dismissal was answered.
        const QVariant answer = page->property("answer");
        if (c.answer)
            EXPECT_EQ(answer.toString(), QString::fromLatin1(c.answer));
        else
            EXPECT_FALSE(answer.isValid() && !answer.isNull()) << answer.toString().toStdString();
    }
    // The balance of 2000 covers the price in each round, and none of the four ways out may start
    // a top-up.
    EXPECT_EQ(page->property("topUps").toInt(), 0);
}

TEST_F(PaymentSheet, ACurrencyWithoutMinorUnitsShowsWholeAmounts)
{
    QQuickItem* page = showPage();
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "open", Q_ARG(QVariant, "IRR"), Q_ARG(QVariant, 1), Q_ARG(QVariant, 1250),
                              Q_ARG(QVariant, 1250));
    h.settle();
    EXPECT_EQ(sheetText("paymentPriceLine"), "1250 IRR — choose how to pay");
    EXPECT_EQ(sheetText("paymentBalanceLine"), "Balance: 1250 IRR");
    // This is the boundary: the wallet is refused only when the balance is below the price, not
    // when both are 1250.
    EXPECT_FALSE(sheetItem("payWithWallet")->property("disabled").toBool()) << "a balance equal to the price pays";
}

class CompanyPagesInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The fallback gives the requests without a route of their own an empty object, so pages
        // can open without a reply written for each of them.
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // The amounts are in minor units, so the cards should read 12.34 and 5.00. Tests that need
        // another wallet reply set this route again before they sign in.
        backend->route("GET", "/wallet/u1",
                       FakeResponse::envelope(Json::array({Json{{"currencyIso", "GBP"}, {"amountMinor", 1234}},
                                                           Json{{"currencyIso", "EUR"}, {"amountMinor", 500}}})));
    }
};

TEST_F(CompanyPagesInTheWindow, EveryRoutedNameOpensItsOwnPageWithWhatItWasOpenedFor)
{
    ASSERT_TRUE(openSignedIn());
    struct Case {
        const char* route;
        QVariant arguments;
        const char* screen;
        const char* detail;  // what the page shows of its arguments
    };
    // The product route appears twice because its detail has two sources: the title when there is
    // one, else the id, here p9. The wallet's currency comes from the path itself, where "usd" is
    // shown as USD without any arguments.
    const Case cases[] = {
        {"/dashboard/billing", {}, "BillingScreen", ""},
        {"/dashboard/products/buy", {}, "BuyProductsScreen", ""},
        {"/my-product", {}, "MyProductScreen", ""},
        {"/dashboard/products", {}, "ProductsScreen", ""},
        {"/dashboard/product", QVariantMap{{"id", "p7"}, {"title", "Pro plan"}}, "ProductDetailScreen", "Pro plan"},
        {"/dashboard/product", QVariantMap{{"productId", "p9"}}, "ProductDetailScreen", "p9"},
        {"/dashboard/vek-agent", {}, "VekAgentScreen", ""},
        {"/dashboard/wallet/detail", {}, "WalletDetailScreen", ""},
        {"/dashboard/wallet/usd", {}, "WalletCurrencyScreen", "USD"},
        {"/dashboard/wallet/transfer", {}, "WalletTransferScreen", ""},
        {"/dashboard/wallet/topup", QVariantMap{{"currency", "EUR"}}, "WalletTopupScreen", "EUR"},
        {"/dashboard/wallet/topup/success", {}, "WalletTopupSuccessScreen", ""},
        {"/dashboard/wallet/topup/cancel", {}, "WalletTopupCancelScreen", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        QQuickItem* page = push(QString::fromLatin1(c.route), c.arguments, c.screen);
        ASSERT_NE(page, nullptr);
        // A route whose screen has not been built would open a placeholder named after that
        // screen, so its absence shows that a real page opened.
        EXPECT_EQ(findInScene(QStringLiteral("placeholder:") + QLatin1String(c.screen)), nullptr);
        EXPECT_EQ(textOf(page, "companyPageDetail"), QString::fromLatin1(c.detail));
        QQuickItem* empty = find(page, QStringLiteral("companyPageEmpty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->property("title").toString(), "Not available in this version yet.");
        if (QLatin1String(c.screen) == QLatin1String("WalletTopupScreen"))
            casoru::testing::saveWindowShots(window(), QStringLiteral("wallet_topup_"));
        // The page is popped so that the next case starts from the same stack and finds no items
        // of this one.
        window().navigator()->pop();
    }
}

TEST_F(CompanyPagesInTheWindow, TheWalletShowsACardPerBalance)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push(QStringLiteral("/dashboard/wallet"), {}, "WalletScreen");
    ASSERT_NE(page, nullptr);
    QQuickItem* gbp = nullptr;
    // The balances come with a reply from the backend, so the card may not exist yet when the page
    // opens. The pointer is set inside the wait and used after it.
    ASSERT_TRUE(window().waitFor([&] {
        gbp = find(page, QStringLiteral("walletCard:GBP"));
        return gbp && gbp->isVisible();
    }));
    // Each card has an item named walletAmount, so the amount is looked up inside its own card and
    // not in the whole page.
    EXPECT_EQ(textOf(gbp, "walletAmount"), "12.34");
    EXPECT_EQ(textOf(find(page, QStringLiteral("walletCard:EUR")), "walletAmount"), "5.00");
    EXPECT_FALSE(find(page, QStringLiteral("walletEmpty"))->isVisible());
    casoru::testing::saveWindowShots(window(), QStringLiteral("wallet_"));
}

TEST_F(CompanyPagesInTheWindow, AWalletThatCannotBeReadSaysSo)
{
    // The route is replaced before signing in, so that no read of the wallet can get the good
    // reply from SetUp.
    backend->route("GET", "/wallet/u1", FakeResponse::json(500, Json{{"message", "Wallet service down"}}));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push(QStringLiteral("/dashboard/wallet"), {}, "WalletScreen");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(window().waitFor([&] { return find(page, QStringLiteral("walletError"))->isVisible(); }, 8000));
    EXPECT_TRUE(textOf(page, "walletError").startsWith("Could not load your wallet: "));
    // A failed read must not look like a wallet without balances, so the empty notice stays hidden
    // while the error shows.
    EXPECT_FALSE(find(page, QStringLiteral("walletEmpty"))->isVisible());
}

TEST_F(CompanyPagesInTheWindow, TheCompanyVoiceTabDialsAndTellsAFailedStart)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* page = push(QStringLiteral("/dashboard/company"), {}, "CompanyScreen");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(find(page, QStringLiteral("companyTabEmpty"))->isVisible()) << "the overview has no content yet";
    // The segment is looked up inside the company page's own tab bar, so a segment of the same
    // name elsewhere cannot be clicked by mistake.
    click(find(find(page, QStringLiteral("companyTabs")), QStringLiteral("segment3")));
    ASSERT_TRUE(window().waitFor([&] { return find(page, QStringLiteral("companyVoip"))->isVisible(); }));
    EXPECT_FALSE(find(page, QStringLiteral("companyTabEmpty"))->isVisible());
    EXPECT_EQ(textOf(page, "dialNowHint"), "Dial a CaSORU user id / number to start a live voice call.");
    casoru::testing::saveWindowShots(window(), QStringLiteral("company_voip_"));
    // The keys are pressed one by one as a user would, which enters 42 before the call button is
    // used.
    for (const char* k : {"dialKey:4", "dialKey:2"})
        click(find(page, QString::fromLatin1(k)));
    click(find(page, QStringLiteral("dialCall")));
    // This test program links no call stack, so the engine refuses the call.
    ASSERT_TRUE(window().waitFor(
        [] { return MessageService::instance()->text().startsWith(QLatin1String("Could not start the call: ")); }));
}

}  // namespace
}  // namespace casoru
