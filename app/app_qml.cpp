#include "app/app_qml.h"

#include <QString>

#include "app/core/qml_modules.h"
#include "app/core/screen_registry.h"

// Each module's generated type registration.
void qml_register_types_Casoru_Core();
void qml_register_types_Casoru_Observability();
void qml_register_types_Casoru_Services();
void qml_register_types_Casoru_Ui();
void qml_register_types_Casoru_Style();
void qml_register_types_Casoru_Widgets();
void qml_register_types_Casoru_Features();
void qml_register_types_Casoru_App();

namespace casoru {
namespace {

struct AppScreen {
    const char16_t* name;
    const char16_t* module;
};

// Every screen with a page of its own; the rest open the placeholder.
constexpr AppScreen kScreens[] = {
    {u"Splash", u"Casoru.App"},
    {u"DashboardShell", u"Casoru.Widgets"},
    {u"LoginScreen", u"Casoru.Features"},
    {u"SignupScreen", u"Casoru.Features"},
    {u"VerifyCodeScreen", u"Casoru.Features"},
    {u"ForgotPasswordScreen", u"Casoru.Features"},
    {u"ResetPasswordScreen", u"Casoru.Features"},
    {u"DeleteAccountScreen", u"Casoru.Features"},
    {u"ActiveSessionsScreen", u"Casoru.Features"},
    {u"PasskeyScreen", u"Casoru.Features"},
    {u"LogoutScreen", u"Casoru.Features"},
    {u"NotificationScreen", u"Casoru.Features"},
    {u"AccountScreen", u"Casoru.Features"},
    {u"TwoFactorScreen", u"Casoru.Features"},
    {u"McpAccessScreen", u"Casoru.Features"},
    {u"RemindersScreen", u"Casoru.Features"},
    {u"EditDeviceScreen", u"Casoru.Features"},
    {u"ContactsScreen", u"Casoru.Features"},
    {u"ConnectionsScreen", u"Casoru.Features"},
    {u"AccessRequestsScreen", u"Casoru.Features"},
    {u"HomeFamilyScreen", u"Casoru.Features"},
    {u"InvitationAcceptScreen", u"Casoru.Features"},
    {u"SharingScreen", u"Casoru.Features"},
    {u"ConfigurationScreen", u"Casoru.Features"},
    {u"DeviceGroupsScreen", u"Casoru.Features"},
    {u"CoverLogsScreen", u"Casoru.Features"},
    {u"DetectorLogsScreen", u"Casoru.Features"},
    {u"HubLogsScreen", u"Casoru.Features"},
    {u"DevicesScreen", u"Casoru.Features"},
    {u"CamerasScreen", u"Casoru.Features"},
    {u"ExtensionDetailScreen", u"Casoru.Features"},
    {u"UnifiedMessagesScreen", u"Casoru.Features"},
    {u"ChatThreadScreen", u"Casoru.Features"},
    {u"MessageSchedulesScreen", u"Casoru.Features"},
    {u"MediaSendPreviewScreen", u"Casoru.Features"},
    {u"FullscreenImagePage", u"Casoru.Features"},
    {u"VideoPlayerPage", u"Casoru.Features"},
    {u"CameraCapturePage", u"Casoru.Features"},
    {u"EnergyScreen", u"Casoru.Features"},
    {u"SupportScreen", u"Casoru.Features"},
    {u"CallSupportScreen", u"Casoru.Features"},
    {u"VoiceIotPage", u"Casoru.Features"},
    {u"EdgeAiScreen", u"Casoru.Features"},
    {u"LocalAiUseCasePage", u"Casoru.Features"},
    {u"ChatPage", u"Casoru.Features"},
    {u"PromptLabPage", u"Casoru.Features"},
    {u"AgentSkillsPage", u"Casoru.Features"},
    {u"AskImagePage", u"Casoru.Features"},
    {u"FaceDetectionPage", u"Casoru.Features"},
    {u"ObjectDetectionPage", u"Casoru.Features"},
    {u"SttPage", u"Casoru.Features"},
    {u"AudioScribePage", u"Casoru.Features"},
    {u"TtsPage", u"Casoru.Features"},
    {u"LocalAiSettingsPage", u"Casoru.Features"},
    {u"DeviceConfigScreen", u"Casoru.Features"},
    {u"CoverControlScreen", u"Casoru.Features"},
    {u"IRDevicesScreen", u"Casoru.Features"},
    {u"IRDeviceSettingsScreen", u"Casoru.Features"},
    {u"DetectorActionsScreen", u"Casoru.Features"},
    {u"TemperatureActionsScreen", u"Casoru.Features"},
    {u"TemperatureLogsScreen", u"Casoru.Features"},
    {u"DeviceActionsScreen", u"Casoru.Features"},
    {u"ShortcutsScreen", u"Casoru.Features"},
    {u"ShortcutEditor", u"Casoru.Features"},
    {u"SettingsScreen", u"Casoru.Features"},
    {u"PrivacyScreen", u"Casoru.Features"},
    {u"TermsScreen", u"Casoru.Features"},
    {u"WhatsNewScreen", u"Casoru.Features"},
    {u"CallRingtoneScreen", u"Casoru.Features"},
    {u"ChatAutoDownloadScreen", u"Casoru.Features"},
    {u"NavCustomizeScreen", u"Casoru.Features"},
    {u"DashboardScreen", u"Casoru.Features"},
    {u"AddDeviceScreen", u"Casoru.Features"},
    {u"AddDeviceProvisionScreen", u"Casoru.Features"},
    {u"AddSocketScreen", u"Casoru.Features"},
    {u"DiscoverDevicesScreen", u"Casoru.Features"},
    {u"DeviceDiagnosticsScreen", u"Casoru.Features"},
    {u"IRActionsScreen", u"Casoru.Features"},
    {u"IRLogsScreen", u"Casoru.Features"},
    {u"ReportsScreen", u"Casoru.Features"},
    {u"VoiceHubActionsScreen", u"Casoru.Features"},
    {u"VoiceHubLogsScreen", u"Casoru.Features"},
    {u"PictureEditorScreen", u"Casoru.Features"},
    {u"PhoneLinesScreen", u"Casoru.Features"},
    {u"AddCameraScreen", u"Casoru.Features"},
    {u"CameraCaptureScreen", u"Casoru.Features"},
    {u"AiDetectorScreen", u"Casoru.Features"},
    {u"UploadsScreen", u"Casoru.Features"},
    {u"AiModelDetailScreen", u"Casoru.Features"},
    {u"CameraViewerScreen", u"Casoru.Features"},
    {u"BillingScreen", u"Casoru.Features"},
    {u"BuyProductsScreen", u"Casoru.Features"},
    {u"CompanyScreen", u"Casoru.Features"},
    {u"MyProductScreen", u"Casoru.Features"},
    {u"ProductDetailScreen", u"Casoru.Features"},
    {u"ProductsScreen", u"Casoru.Features"},
    {u"VekAgentScreen", u"Casoru.Features"},
    {u"WalletScreen", u"Casoru.Features"},
    {u"WalletDetailScreen", u"Casoru.Features"},
    {u"WalletCurrencyScreen", u"Casoru.Features"},
    {u"WalletTransferScreen", u"Casoru.Features"},
    {u"WalletTopupScreen", u"Casoru.Features"},
    {u"WalletTopupSuccessScreen", u"Casoru.Features"},
    {u"WalletTopupCancelScreen", u"Casoru.Features"},
    {u"AiFallbackOrderScreen", u"Casoru.Features"},
    {u"AiProviderScreen", u"Casoru.Features"},
    {u"SupportAccessCodeScreen", u"Casoru.Features"},
    {u"LocationSharingSettingsScreen", u"Casoru.Features"},
    {u"UserLocationMapScreen", u"Casoru.Features"},
    {u"BlockedUsersScreen", u"Casoru.Features"},
    {u"ClearCacheScreen", u"Casoru.Features"},
    {u"AiHubScreen", u"Casoru.Features"},
    {u"AiChatRoomScreen", u"Casoru.Features"},
    {u"LiveVisionScreen", u"Casoru.Features"},
    {u"WhatLeavesMyHomeScreen", u"Casoru.Features"},
    {u"AiHostScreen", u"Casoru.Features"},
};

}  // namespace

void installAppQml()
{
    static const bool once = [] {
        // A static library's module registers its types from a generated
        // file that no other code refers to; naming its function links it.
        for (void (*registration)() : {&qml_register_types_Casoru_Core, &qml_register_types_Casoru_Observability,
                                       &qml_register_types_Casoru_Services, &qml_register_types_Casoru_Ui,
                                       &qml_register_types_Casoru_Style, &qml_register_types_Casoru_Widgets,
                                       &qml_register_types_Casoru_Features, &qml_register_types_Casoru_App}) {
            void (*volatile linked)() = registration;
            Q_UNUSED(linked);
        }
        for (const AppScreen& screen : kScreens) {
            const QString name = QString::fromUtf16(screen.name);
            ScreenRegistry::add(name, qmlTypeUrl(QStringView(screen.module), name));
        }
        return true;
    }();
    Q_UNUSED(once);
}

}  // namespace casoru
