#include <gtest/gtest.h>

#include <QSet>

#include "app/route_table.h"

namespace casoru {
namespace {

TEST(RouteTable, HoldsEightySixDistinctNames)
{
    QSet<QString> names;
    for (const RouteTableEntry& e : RouteTable::entries())
        names.insert(QString::fromLatin1(e.name));
    EXPECT_EQ(RouteTable::entries().size(), 86);
    EXPECT_EQ(names.size(), 86);
    // The tab roots are built by the generator, not the table.
    for (const char* tab :
         {"/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/messages", "/dashboard/ai"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(tab))) << tab;
}

TEST(RouteTable, ShortFormsOpenTheSameScreenAsTheirTwins)
{
    const QList<QPair<QString, QString>> twins = {
        {"/add-device", "/dashboard/adddevice"},
        {"/contacts", "/dashboard/contacts"},
        {"/settings", "/dashboard/settings"},
        {"/wallet", "/dashboard/wallet"},
        {"/billing", "/dashboard/billing"},
        {"/products", "/dashboard/products"},
        {"/camera", "/dashboard/camera"},
        {"/password/forgot-password", "/forgot-password"},
        {"/password/reset-password", "/reset-password"},
        {"/dashboard/configuration/socket/add", "/dashboard/socket/add"},
        {"/dashboard/actions", "/dashboard/device-actions"},
    };
    for (const auto& [a, b] : twins) {
        const RouteEntry ra = RouteTable::resolve(a);
        const RouteEntry rb = RouteTable::resolve(b);
        EXPECT_EQ(ra.screen, rb.screen) << a.toStdString();
        EXPECT_EQ(ra.screenArgs, rb.screenArgs) << a.toStdString();
        EXPECT_EQ(ra.name, a);
    }
}

struct GenCase {
    const char* name;
    QVariant argument;
    const char* screen;
    QVariant wantArgument;
    const char* wantName;  // the name in the route's settings
};

TEST(RouteGenerator, BuildsParameterisedRoutes)
{
    const QVariantMap restore{{"callRestore", true}};
    const QList<GenCase> cases = {
        // wallet currency: the code in upper case
        {"/dashboard/wallet/usd", {}, "WalletCurrencyScreen", QString("USD"), "/dashboard/wallet/usd"},
        {"/dashboard/wallet/Eur", QString("ignored"), "WalletCurrencyScreen", QString("EUR"), "/dashboard/wallet/Eur"},
        // wallet table names win over the generator
        {"/dashboard/wallet/detail", {}, "WalletDetailScreen", {}, "/dashboard/wallet/detail"},
        {"/dashboard/wallet/topup", {}, "WalletTopupScreen", {}, "/dashboard/wallet/topup"},
        {"/dashboard/wallet/topup/success", {}, "WalletTopupSuccessScreen", {}, "/dashboard/wallet/topup/success"},
        // camera
        {"/dashboard/camera/c7", {}, "CameraViewerScreen", QVariantMap{{"cameraId", "c7"}}, "/dashboard/camera/c7"},
        {"/dashboard/camera", {}, "CameraViewerScreen", {}, "/dashboard/camera"},
        {"/dashboard/camera/c7/x", {}, "DashboardShell", {}, "/dashboard"},
        // extension: the id also names the device the detail screen reads
        {"/dashboard/extension/e1",
         {},
         "ExtensionDetailScreen",
         QVariantMap{{"extensionId", "e1"}, {"deviceId", "e1"}},
         "/dashboard/extension/e1"},
        // infrared
        {"/dashboard/ir/9", {}, "IRDeviceSettingsScreen", QVariantMap{{"irId", "9"}}, "/dashboard/ir/9"},
        // products
        {"/dashboard/products/p2",
         {},
         "ProductDetailScreen",
         QVariantMap{{"productId", "p2"}},
         "/dashboard/products/p2"},
        {"/dashboard/products/buy", {}, "BuyProductsScreen", {}, "/dashboard/products/buy"},
        // invitation tokens
        {"/dashboard/invite/t1", {}, "InvitationAcceptScreen", QString("t1"), "/dashboard/invite/t1"},
        {"/dashboard/invite/t1/more", {}, "InvitationAcceptScreen", QString("t1"), "/dashboard/invite/t1/more"},
        {"/dashboard/invite", QString("tok"), "InvitationAcceptScreen", QString("tok"), "/dashboard/invite"},
        {"/dashboard/invite", {}, "DashboardShell", {}, "/dashboard"},
        {"/dashboard/invite", QVariantMap{{"token", "x"}}, "DashboardShell", {}, "/dashboard"},
        {"/dashboard/invite", QString(""), "DashboardShell", {}, "/dashboard"},
        // unknown names open the shell at home
        {"/dashbord/settings", {}, "DashboardShell", {}, "/dashboard"},
        {"/dashboard/settingz", {}, "DashboardShell", {}, "/dashboard"},
        {"", {}, "DashboardShell", {}, "/dashboard"},
        {"/dashboard/devices/", {}, "DashboardShell", {}, "/dashboard"},
        {"/Dashboard/wallet/usd", {}, "DashboardShell", {}, "/dashboard"},
    };
    for (const GenCase& c : cases) {
        const RouteEntry r = RouteTable::resolve(QString::fromLatin1(c.name), c.argument);
        EXPECT_EQ(r.screen, QString::fromLatin1(c.screen)) << c.name;
        EXPECT_EQ(r.arguments, c.wantArgument) << c.name;
        EXPECT_EQ(r.name, QString::fromLatin1(c.wantName)) << c.name;
    }
}

TEST(RouteGenerator, InvitationScreenIsBuiltWithItsToken)
{
    EXPECT_EQ(RouteTable::resolve("/dashboard/invite/t1").screenArgs.value("token"), "t1");
    EXPECT_EQ(RouteTable::resolve("/dashboard/invite", QString("abc")).screenArgs.value("token"), "abc");
}

TEST(RouteGenerator, TabRootsFadeUnlessRestoringACall)
{
    for (const char* tab :
         {"/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/messages", "/dashboard/ai"}) {
        const RouteEntry r = RouteTable::resolve(QString::fromLatin1(tab));
        EXPECT_EQ(r.screen, "DashboardShell") << tab;
        EXPECT_EQ(r.screenArgs.value("initialRoute"), QString::fromLatin1(tab));
        EXPECT_EQ(r.name, QString::fromLatin1(tab));
        EXPECT_EQ(r.fadeInMs(), 220) << tab;
        EXPECT_EQ(r.fadeOutMs(), 160) << tab;
    }
    const RouteEntry restore = RouteTable::resolve("/dashboard/messages", QVariantMap{{"callRestore", true}});
    EXPECT_TRUE(restore.instant);
    EXPECT_EQ(restore.fadeInMs(), 0);
    EXPECT_EQ(restore.fadeOutMs(), 0);
    EXPECT_EQ(restore.arguments.toMap().value("callRestore"), true);
    // Only a true flag in a map restores at once.
    for (const QVariant& arg : {QVariant(QVariantMap{{"callRestore", false}}),
                                QVariant(QVariantMap{{"callRestore", "true"}}), QVariant(QString("callRestore"))})
        EXPECT_EQ(RouteTable::resolve("/dashboard/messages", arg).fadeInMs(), 220);
}

TEST(RouteGenerator, FallbackIsAFadingShellAtHome)
{
    const RouteEntry r = RouteTable::resolve("/nowhere", QVariantMap{{"callRestore", true}});
    EXPECT_EQ(r.screen, "DashboardShell");
    EXPECT_EQ(r.name, "/dashboard");
    EXPECT_EQ(r.screenArgs.value("initialRoute"), "/dashboard");
    EXPECT_FALSE(r.arguments.isValid());
    EXPECT_EQ(r.fadeInMs(), 220);
    // Plain table pages appear without a transition.
    EXPECT_EQ(RouteTable::resolve("/dashboard/settings").fadeInMs(), 0);
}

TEST(RouteTable, ScreensBuiltWithConstructorDefaults)
{
    EXPECT_EQ(RouteTable::resolve("/dashboard/ai-detector").screenArgs.value("initialIndex"), 0);
    EXPECT_EQ(RouteTable::resolve("/dashboard/upload").screenArgs.value("embedded"), false);
    const QVariantMap add = RouteTable::resolve("/add-device").screenArgs;
    EXPECT_TRUE(add.contains("initialType"));
    EXPECT_FALSE(add.value("initialType").isValid());
    EXPECT_EQ(add.value("lockType"), false);
    EXPECT_EQ(add.value("embedded"), false);
}

}  // namespace
}  // namespace casoru
