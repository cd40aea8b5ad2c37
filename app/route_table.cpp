/*
 * Turns a route name into a RouteEntry by trying a fixed table, then patterns in the path, then
 * the dashboard. Nothing here opens a screen: the result names the screen and carries two sets of
 * values, the route's arguments and the screen's constructor arguments. The table and the index
 * over it are built on first use and do not change afterwards. Tab names that the table does not
 * hold lead to the dashboard shell with a fade.
 */
#include "app/route_table.h"

#include <QHash>
#include <QStringList>

#include "app/shared/widgets/dashboard_shell.h"

namespace casoru {
namespace {

// Maps name to screen, so a lookup does not scan the table. The first call fills the static and in
// turn builds the table in entries(), so entries() must not call back into this function. If a
// name stood twice in the table, insert() would keep the later screen.
const QHash<QString, QString>& tableIndex()
{
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> h;
        for (const RouteTableEntry& e : RouteTable::entries())
            h.insert(QString::fromLatin1(e.name), QString::fromLatin1(e.screen));
        return h;
    }();
    return index;
}

// The common base of the routes built here. Transition and instant stay at RouteEntry's defaults;
// fadeTabRoute() sets them afterwards.
RouteEntry plain(const QString& name, const QVariant& arguments, const QString& screen, QVariantMap screenArgs = {})
{
    RouteEntry r;
    r.name = name;
    r.arguments = arguments;
    r.screen = screen;
    r.screenArgs = std::move(screenArgs);
    return r;
}

// True only for a map whose "callRestore" is a real bool set to true. The types are checked
// because QVariant converts freely: without the check on the value, the string "true" or the
// number 1 would count as well.
bool isCallRestore(const QVariant& arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant v = arguments.toMap().value(QStringLiteral("callRestore"));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

}  // namespace

// Several names may share a screen, as "/settings" and "/dashboard/settings" do, but each name
// needs a single row. Screen names are also compared in fromTable() and listed in
// signedOutScreens(), so renaming a screen may mean a change there too.
const QVector<RouteTableEntry>& RouteTable::entries()
{
    static const QVector<RouteTableEntry> table = {
        {"/", "Splash"},
        {"/login", "LoginScreen"},
        {"/signup", "SignupScreen"},
        {"/verify-code", "VerifyCodeScreen"},
        {"/forgot-password", "ForgotPasswordScreen"},
        {"/password/forgot-password", "ForgotPasswordScreen"},
        {"/reset-password", "ResetPasswordScreen"},
        {"/password/reset-password", "ResetPasswordScreen"},
        {"/privacy", "PrivacyScreen"},
        {"/terms", "TermsScreen"},
        {"/notification", "NotificationScreen"},
        {"/my-product", "MyProductScreen"},
        {"/products", "ProductsScreen"},
        {"/dashboard/products", "ProductsScreen"},
        {"/dashboard/product", "ProductDetailScreen"},
        {"/dashboard/products/buy", "BuyProductsScreen"},
        {"/add-device", "AddDeviceScreen"},
        {"/dashboard/adddevice", "AddDeviceScreen"},
        {"/dashboard/adddevice/provision", "AddDeviceProvisionScreen"},
        {"/dashboard/discover", "DiscoverDevicesScreen"},
        {"/dashboard/diagnostics", "DeviceDiagnosticsScreen"},
        {"/contacts", "ContactsScreen"},
        {"/dashboard/contacts", "ContactsScreen"},
        {"/settings", "SettingsScreen"},
        {"/dashboard/settings", "SettingsScreen"},
        {"/wallet", "WalletScreen"},
        {"/dashboard/wallet", "WalletScreen"},
        {"/dashboard/wallet/detail", "WalletDetailScreen"},
        {"/dashboard/wallet/transfer", "WalletTransferScreen"},
        {"/dashboard/wallet/topup", "WalletTopupScreen"},
        {"/dashboard/wallet/topup/success", "WalletTopupSuccessScreen"},
        {"/dashboard/wallet/topup/cancel", "WalletTopupCancelScreen"},
        {"/billing", "BillingScreen"},
        {"/dashboard/billing", "BillingScreen"},
        {"/dashboard/company", "CompanyScreen"},
        {"/dashboard/vek-agent", "VekAgentScreen"},
        {"/cameras", "CamerasScreen"},
        {"/camera", "CameraViewerScreen"},
        {"/dashboard/camera", "CameraViewerScreen"},
        {"/dashboard/cameras/addcamera", "AddCameraScreen"},
        {"/dashboard/reports", "ReportsScreen"},
        {"/dashboard/energy", "EnergyScreen"},
        {"/dashboard/phone-lines", "PhoneLinesScreen"},
        {"/dashboard/temperature-logs", "TemperatureLogsScreen"},
        {"/dashboard/temperature-actions", "TemperatureActionsScreen"},
        {"/dashboard/support", "SupportScreen"},
        {"/dashboard/support-code", "SupportAccessCodeScreen"},
        {"/dashboard/support-call", "CallSupportScreen"},
        {"/dashboard/hub-logs", "HubLogsScreen"},
        {"/dashboard/ir-logs", "IRLogsScreen"},
        {"/dashboard/ir-actions", "IRActionsScreen"},
        {"/dashboard/ir-settings", "IRDeviceSettingsScreen"},
        {"/dashboard/ir", "IRDevicesScreen"},
        {"/dashboard/location-tracking", "UserLocationMapScreen"},
        {"/dashboard/messages/schedules", "MessageSchedulesScreen"},
        {"/dashboard/ai-rooms", "AiChatRoomsScreen"},
        {"/dashboard/ai-room", "AiChatRoomScreen"},
        {"/dashboard/reminders", "RemindersScreen"},
        {"/dashboard/configuration", "ConfigurationScreen"},
        {"/dashboard/device-config", "DeviceConfigScreen"},
        {"/dashboard/socket/add", "AddSocketScreen"},
        {"/dashboard/configuration/socket/add", "AddSocketScreen"},
        {"/dashboard/extension", "ExtensionDetailScreen"},
        {"/dashboard/edit-device", "EditDeviceScreen"},
        {"/dashboard/device-actions", "DeviceActionsScreen"},
        {"/dashboard/actions", "DeviceActionsScreen"},
        {"/dashboard/voicehub-logs", "VoiceHubLogsScreen"},
        {"/dashboard/voicehub-actions", "VoiceHubActionsScreen"},
        {"/dashboard/detector-logs", "DetectorLogsScreen"},
        {"/dashboard/detector-actions", "DetectorActionsScreen"},
        {"/dashboard/cover-control", "CoverControlScreen"},
        {"/dashboard/cover-logs", "CoverLogsScreen"},
        {"/dashboard/device-groups", "DeviceGroupsScreen"},
        {"/dashboard/account", "AccountScreen"},
        {"/dashboard/sessions", "ActiveSessionsScreen"},
        {"/dashboard/logout", "LogoutScreen"},
        {"/dashboard/sharing", "SharingScreen"},
        {"/dashboard/connections", "ConnectionsScreen"},
        {"/dashboard/home-family", "HomeFamilyScreen"},
        {"/dashboard/access-requests", "AccessRequestsScreen"},
        {"/dashboard/whats-new", "WhatsNewScreen"},
        {"/dashboard/upload", "UploadsScreen"},
        {"/dashboard/ai-detector", "AiDetectorScreen"},
        {"/dashboard/edge-ai", "EdgeAiScreen"},
        {"/dashboard/shortcuts", "ShortcutsScreen"},
        {"/dashboard/voice-control", "VoiceIotPage"},
    };
    return table;
}

// Holds screen names, not route names, so one item covers both "/forgot-password" and
// "/password/forgot-password".
const QStringList& RouteTable::signedOutScreens()
{
    static const QStringList screens = {"Splash",           "LoginScreen",          "SignupScreen",
                                        "VerifyCodeScreen", "ForgotPasswordScreen", "ResetPasswordScreen",
                                        "PrivacyScreen",    "TermsScreen"};
    return screens;
}

// The match is exact and case-sensitive: "/dashboard/camera" is found, while "/dashboard/camera/7"
// is not and is left to generate(). The caller's arguments pass through unchanged.
std::optional<RouteEntry> RouteTable::fromTable(const QString& name, const QVariant& arguments)
{
    const auto it = tableIndex().constFind(name);
    if (it == tableIndex().constEnd())
        return std::nullopt;
    const QString& screen = it.value();
    // The few screens that take constructor arguments get their defaults.
    if (screen == QLatin1String("AddDeviceScreen"))
        return plain(name, arguments, screen, {{"initialType", QVariant()}, {"lockType", false}, {"embedded", false}});
    if (screen == QLatin1String("UploadsScreen"))
        return plain(name, arguments, screen, {{"embedded", false}});
    if (screen == QLatin1String("AiDetectorScreen"))
        return plain(name, arguments, screen, {{"initialIndex", 0}, {"embedded", false}});
    return plain(name, arguments, screen);
}

// The screen is the shell whatever the name: tabRoute tells it where to open, while name is what
// the entry itself is called.
RouteEntry RouteTable::fadeTabRoute(const QString& tabRoute, const QString& name, const QVariant& arguments,
                                    bool instant)
{
    RouteEntry r = plain(name, arguments, QStringLiteral("DashboardShell"), {{"initialRoute", tabRoute}});
    r.transition = RouteEntry::Transition::Fade;
    r.instant = instant;
    return r;
}

// Tab names are tested before the path is taken apart, and the first rule that matches wins. The
// path rules put values from the path in place of the caller's arguments, which are read there
// only for an invitation's token.
std::optional<RouteEntry> RouteTable::generate(const QString& name, const QVariant& arguments)
{
    if (DashboardShellState::isTabRoute(name))
        return fadeTabRoute(name, name, arguments, isCallRestore(arguments));

    // Empty parts are skipped, so leading, doubled and trailing slashes do not count:
    // "/dashboard/camera/7/" gives dashboard, camera and 7.
    const QStringList seg = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (seg.size() == 3 && seg[0] == QLatin1String("dashboard")) {
        const QString& kind = seg[1];
        const QString& x = seg[2];
        // "/dashboard/wallet/eur" opens the screen with the plain string "EUR" as its arguments,
        // not a map. "detail" and "topup" are kept from being read as a currency and fall through
        // to no route.
        if (kind == QLatin1String("wallet") && x != QLatin1String("detail") && x != QLatin1String("topup"))
            return plain(name, x.toUpper(), QStringLiteral("WalletCurrencyScreen"));
        // The id stays a string, so "/dashboard/camera/7" gives a cameraId of "7".
        if (kind == QLatin1String("camera"))
            return plain(name, QVariantMap{{"cameraId", x}}, QStringLiteral("CameraViewerScreen"));
        if (kind == QLatin1String("extension"))
            // The detail screen reads its device from "deviceId"; the id in
            // the path is that device, so the screen opens on it.
            return plain(name, QVariantMap{{"extensionId", x}, {"deviceId", x}},
                         QStringLiteral("ExtensionDetailScreen"));
        if (kind == QLatin1String("ir"))
            return plain(name, QVariantMap{{"irId", x}}, QStringLiteral("IRDeviceSettingsScreen"));
        if (kind == QLatin1String("products"))
            return plain(name, QVariantMap{{"productId", x}}, QStringLiteral("ProductDetailScreen"));
    }
    // The token may come in the path or, for the bare "/dashboard/invite", as a string argument.
    // The path wins when both are there, and parts after the token are ignored:
    // "/dashboard/invite/abc/x" gives "abc".
    if (seg.size() >= 2 && seg[0] == QLatin1String("dashboard") && seg[1] == QLatin1String("invite")) {
        QString token;
        if (seg.size() >= 3)
            token = seg[2];
        else if (arguments.typeId() == QMetaType::QString)
            token = arguments.toString();
        // Without a token there is no invitation to open, and resolve() falls back to the
        // dashboard.
        if (token.isEmpty())
            return std::nullopt;
        // The token goes out twice, as the route's arguments and as the screen's constructor
        // argument.
        return plain(name, token, QStringLiteral("InvitationAcceptScreen"), {{"token", token}});
    }
    return std::nullopt;
}

// The entry carries "/dashboard" as its name, so the name that was asked for and its arguments are
// not kept.
RouteEntry RouteTable::unknown()
{
    return fadeTabRoute(QStringLiteral("/dashboard"), QStringLiteral("/dashboard"), QVariant());
}

// Yields a route for every name, as the last step needs no match. The order is part of the result:
// "/dashboard/wallet/transfer" is in the table, and generate() on its own would read "transfer" as
// a currency.
RouteEntry RouteTable::resolve(const QString& name, const QVariant& arguments)
{
    if (auto r = fromTable(name, arguments))
        return *r;
    if (auto r = generate(name, arguments))
        return *r;
    return unknown();
}

}  // namespace casoru
