#include "app/app_services.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>

#include <stdexcept>

#include "app/app_wiring.h"
#include "app/core/open_work.h"
#include "app/design_system/app_theme.h"
#include "app/design_system/casoru_theme_state.h"
#include "app/features/ai_actions/domain/app_action_executors.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/hold_to_talk_controller.h"
#include "app/features/ai_actions/domain/scroll_controller_registry.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_webrtc_client.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/domain/device_resource_monitor.h"
#include "app/features/ai_host/domain/device_resources.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/features/ai_host/domain/qbx_knowledge_service.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/calls/data/sticker_usage_store.h"
#include "app/features/calls/domain/call_screen_share_actions.h"
#include "app/features/calls/presentation/call_engine_screen_share.h"
#include "app/features/calls/presentation/screen_source_picker_state.h"
#include "app/features/car/domain/car_channel.h"
#include "app/features/company/domain/call_starter.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/location/data/location_sharing_consent_gate.h"
#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/call_source.h"
#include "app/features/messages/data/chat_auto_download_settings.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/data/lan_messaging.h"
#include "app/features/privacy/data/analytics_consent_gate.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/features/shortcuts/domain/shortcut_os_sync.h"
#include "app/features/shortcuts/domain/shortcut_runner.h"
#include "app/features/voice_ai/domain/vek_ai_activity.h"
#include "app/local_ai/local_ai_runtime.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/message_service.h"
#include "app/platform/announcer.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/audio_capture.h"
#include "app/platform/audio_player.h"
#include "app/platform/cloud_platform.h"
#include "app/platform/deep_link_source.h"
#include "app/platform/desktop_notifier.h"
#include "app/platform/desktop_settings.h"
#include "app/platform/fido_authenticator_libfido2.h"
#include "app/platform/file_picker.h"
#include "app/platform/geo_source.h"
#include "app/platform/haptics.h"
#include "app/platform/home_shortcut_bridge.h"
#include "app/platform/image_picker.h"
#include "app/platform/local_auth_polkit.h"
#include "app/platform/local_webcam_lister.h"
#include "app/platform/location_permission.h"
#include "app/platform/network_access.h"
#include "app/platform/network_monitor.h"
#include "app/platform/notification_permission.h"
#include "app/platform/preferences_store.h"
#include "app/platform/privacy_settings.h"
#include "app/platform/push_service.h"
#include "app/platform/secret_clipboard.h"
#include "app/platform/secure_store.h"
#include "app/platform/speech_recognizer.h"
#include "app/platform/text_to_speech.h"
#include "app/platform/tray_availability.h"
#include "app/platform/url_opener.h"
#include "app/platform/voice_note_recorder.h"
#include "app/platform/webcam_source.h"
#include "app/platform/wifi_info.h"
#include "app/services/alert_sound.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/call_history_store.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_shared_screen.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/calls/remote_input_injector.h"
#include "app/services/calls/shared_screen_info.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/chat_local_db.h"
#include "app/services/connectivity_controller.h"
#include "app/services/device_control.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/services/face_detection_notification_service.h"
#include "app/services/incoming_call_notification_service.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_device_client.h"
#include "app/services/lan/lan_ping.h"
#include "app/services/lan_call_trigger.h"
#include "app/services/local_ai_runner_service.h"
#include "app/services/location_consent_gate.h"
#include "app/services/map/map_tile_fetcher.h"
#include "app/services/mqtt_service.h"
#include "app/services/user_location_service.h"
#include "app/services/voice_recorder_service.h"
#include "app/services/watch_sync_service.h"
#include "app/services/webrtc/peer_stack.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/app_lock.h"
#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/passkey_platform.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/widgets/hold_to_talk.h"
#include "app/shared/widgets/host_dialogs.h"
#include "app/shared/widgets/link_confirm_prompt.h"
#include "app/voice_assist/node_neural_tts_runtime.h"
#include "app/voice_assist/piper_tts.h"
#include "app/voice_assist/sherpa_tts.h"
#include "app/voice_assist/whisper_cli_setup.h"

namespace casoru {
namespace {

template <class T>
void provideDefault(ServiceRegistry& registry)
{
    registry.provideFactory<T>([] { return std::make_unique<T>(); });
}

// The company voice tab's calls go through the call engine, which has no
// way to place an outgoing call yet: each start fails with the engine's
// own reason when this program has no call stack, and says so otherwise.
QCoro::Task<> startCallThroughEngine(QString peerUserId, bool video)
{
    if (!CallManager::instance().callsAvailable())
        throw std::runtime_error(CallManager::kNoStackError);
    co_await CallManager::instance().startCall(std::move(peerUserId), video);
}

}  // namespace

AppServices::AppServices() : registry_(std::make_unique<ServiceRegistry>())
{
    previousRegistry_ = ServiceRegistry::makeCurrent(registry_.get());
    provideServices();
    wireLayers();
}

AppServices::~AppServices()
{
    // Open work ends first, while every service its coroutines may reach is
    // alive.
    endOpenWork();
    // Destroyed while still current: a service's destructor may use one made
    // before it.
    registry_.reset();
    ServiceRegistry::makeCurrent(previousRegistry_);
}

void AppServices::endOpenWork()
{
    ServiceRegistry* previous = ServiceRegistry::makeCurrent(registry_.get());
    // A resumed coroutine may start another request or ask again: those end
    // in the next round.
    for (int round = 0; round < 8; ++round) {
        int ended = OpenWork::endAllOf(registry_.get());
        if (auto* prompt = registry_->find<LinkConfirmPrompt>())
            ended += prompt->endOpenQuestions();
        if (auto* dialogs = registry_->find<HostDialogs>())
            ended += dialogs->endOpenQuestions();
        // Hub waiters resume through a queued call on the application
        // object; once the event loop has ended nothing else would deliver
        // it. Only those: other objects' queued events may belong to work
        // that was just aborted.
        if (QCoreApplication* app = QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        if (ended == 0)
            break;
    }
    ServiceRegistry::makeCurrent(previous);
}

void AppServices::provideServices()
{
    ServiceRegistry& r = *registry_;

    // The operating system.
    r.provideFactory<PreferencesStore>([] { return PreferencesStore::openForApplication(); });
    r.provideFactory<SecureStore>([] { return SecureStore::makeDefault(); });
    r.provideFactory<DesktopSettings>(
        [] { return std::make_unique<PortalDesktopSettings>(QDBusConnection::sessionBus()); });
    r.provideFactory<LocalAuth>([] { return std::make_unique<PolkitLocalAuth>(); });
    r.provideFactory<FidoAuthenticator>([] { return std::make_unique<Fido2Authenticator>(); });
    r.provideFactory<ImagePicker>([] { return std::make_unique<PortalImagePicker>(); });
    r.provideFactory<FilePicker>([] { return std::make_unique<PortalFilePicker>(); });
    r.provideFactory<NetworkMonitor>([] { return NetworkMonitor::makeDefault(); });
    r.provideFactory<PushService>([] { return std::make_unique<NoPushService>(); });
    r.provideFactory<UrlOpener>([] { return std::make_unique<DesktopUrlOpener>(); });
    r.provideFactory<TrayAvailability>([] { return StatusNotifierTrayAvailability::makeDefault(); });
    r.provideFactory<WifiInfo>([] { return WifiInfo::makeDefault(); });
    r.provideFactory<LocalDeepLinkSource>([] {
        return std::make_unique<LocalDeepLinkSource>(LocalDeepLinkSource::defaultSocketPath(),
                                                     LocalDeepLinkSource::defaultLockPath());
    });
    provideDefault<CloudPlatform>(r);
    r.provideFactory<Announcer>([] { return std::make_unique<AccessibleAnnouncer>(); });
    provideDefault<TextToSpeechMaker>(r);
    provideDefault<AudioCaptureMaker>(r);
    provideDefault<VoiceNoteRecorderMaker>(r);
    provideDefault<AudioPlayerMaker>(r);
    provideDefault<SecretClipboard>(r);
    provideDefault<SpeechRecognizerMaker>(r);
    provideDefault<Haptics>(r);
    r.provideFactory<DesktopNotifier>(
        [] { return std::make_unique<DBusDesktopNotifier>(QDBusConnection::sessionBus()); });

    // Notices, crashes and the diagnostic log.
    r.provideFactory<MessageService>([] { return std::make_unique<MessageService>(nullptr); });
    provideDefault<CrashReporter>(r);
    provideDefault<DiagnosticLogService>(r);

    // Sessions, accounts, hubs, calls.
    provideDefault<AppDataCache>(r);
    r.provideFactory<AppLock>([] { return std::make_unique<AppLock>(AppLockServices::makeDefault()); });
    provideDefault<PasskeyPlatform>(r);
    r.provideFactory<AppLinkService>([] {
        auto links = std::make_unique<AppLinkService>();
        links->setConfirmer(LinkConfirmPrompt::instance());
        return links;
    });
    r.provideFactory<UnreadService>([] { return std::make_unique<UnreadService>(nullptr); });
    provideDefault<ConnectionNotificationService>(r);
    provideDefault<DMSSignalRService>(r);
    provideDefault<ChatLocalDb>(r);
    provideDefault<MqttService>(r);
    provideDefault<ConnectivityController>(r);
    provideDefault<LanCredentials>(r);
    r.provideFactory<LanDeviceClient>([&r] { return std::make_unique<LanDeviceClient>(r.get<LanCredentials>()); });
    r.provideFactory<LanPing>([&r] { return std::make_unique<LanPing>(r.get<LanCredentials>()); });
    r.provideFactory<OfflineQueue>([&r] { return std::make_unique<OfflineQueue>(r.get<AppDataCache>()); });
    r.provideFactory<LocalModeGate>([&r] { return std::make_unique<LocalModeGate>(r.get<ConnectivityController>()); });
    r.provideFactory<DeviceControl>([&r] {
        return std::make_unique<DeviceControl>(r.get<ConnectivityController>(), r.get<LanDeviceClient>(),
                                               r.get<OfflineQueue>());
    });
    provideDefault<CallHistoryStore>(r);
    provideDefault<AlertSound>(r);
    provideDefault<SpeechRecorderMaker>(r);
    // The program's WebRTC stack; its threads start on the first connection
    // or media request.
    r.provideFactory<peer::PeerFactory>([&r] {
        peer::PeerStackOptions options;
        if (appConfig().callLoopbackCandidates)
            options.networks = peer::PeerStackOptions::Networks::outsideAndLoopback;
        return peer::makeProgramPeerFactory(r.get<peer::CameraProvider>(), std::move(options));
    });
    // The host program's input channel, through the messenger start-up lends.
    r.provideFactory<RemoteInputInjector>([] { return std::make_unique<RemoteInputInjector>(nullptr); });
    // Remote control reads the call engine's own screen share.
    r.provideFactory<SharedScreenInfo>([] { return std::make_unique<CallSharedScreen>(); });
    r.provideFactory<RemoteControlService>([&r] {
        return std::make_unique<RemoteControlService>(r.get<RemoteInputInjector>(), r.get<SharedScreenInfo>());
    });
    provideDefault<CallManager>(r);
    // Screens are shared through the call engine and picked in the app's one
    // picker; remote control goes through the remote-control service.
    provideDefault<ScreenSourcePickerState>(r);
    r.provideFactory<CallScreenShareActions>([] { return std::make_unique<CallEngineScreenShare>(); });
    provideDefault<CallRemoteControlActions>(r);
    r.provideFactory<StickerUsageStore>(
        [&r] { return std::make_unique<StickerUsageStore>(r.get<PreferencesStore>()); });
    provideDefault<LanCallTrigger>(r);
    provideDefault<IncomingCallNotificationService>(r);
    provideDefault<CameraFrameService>(r);
    r.provideFactory<LocalCameraHostSign>([] { return std::make_unique<LocalCameraHostSign>(nullptr); });
    r.provideFactory<LocalCameraHostService>([&r] {
        // Its streams hold the stack's connections and the broker's feeds:
        // both are made first, so they go after it.
        r.get<peer::PeerFactory>();
        return std::make_unique<LocalCameraHostService>(nullptr);
    });
    r.provideFactory<LocalWebcamLister>([] { return std::make_unique<QtLocalWebcamLister>(); });
    // Every consumer of a webcam (the call stack among them) goes through its one owner.
    r.provideFactory<PrivacySettingsOpener>([] { return std::make_unique<DesktopPrivacySettingsOpener>(); });
    r.provideFactory<WebcamSource>([] { return std::make_unique<QtWebcamSource>(); });
    r.provideFactory<WebcamBroker>([&r] { return std::make_unique<WebcamBroker>(r.get<WebcamSource>()); });
    r.provideFactory<peer::CameraProvider>(
        [&r] { return std::make_unique<WebcamBrokerProvider>(r.get<WebcamBroker>()); });
    // The watcher and the cameras screen share one sender, so a channel's
    // failures count once whoever sends.
    provideDefault<FaceDetectionNotificationService>(r);
    r.provideFactory<BackgroundFaceDetectionService>([&r] {
        return std::make_unique<BackgroundFaceDetectionService>(r.get<peer::CameraProvider>(),
                                                                r.get<FaceDetectionNotificationService>());
    });
    provideDefault<LocationConsentGate>(r);
    r.provideFactory<LocationPermission>([] { return std::make_unique<LocationPermission>(); });
    provideDefault<NotificationPermission>(r);
    r.provideFactory<UserLocationService>([&r] {
        return std::make_unique<UserLocationService>(r.get<LocationConsentGate>(), r.get<LocationPermission>(),
                                                     [] { return GeoSource::makeDefault(); });
    });
    r.provideFactory<MapTileFetcher>([] {
        return std::make_unique<MapTileFetcher>(appConfig().mapTiles,
                                                QDir(AppPaths::cacheDir()).filePath(QStringLiteral("map-tiles")));
    });
    provideDefault<WatchSyncService>(r);
    r.provideFactory<HomeShortcutBridge>([] { return std::make_unique<DesktopHomeShortcutBridge>(); });
    r.provideFactory<ShortcutOsSync>(
        [&r] { return std::make_unique<ShortcutOsSync>(r.get<ShortcutStore>(), r.get<HomeShortcutBridge>()); });
    provideDefault<LocalAiRunnerService>(r);
    provideDefault<OnDeviceAiGate>(r);
    provideDefault<LocalAiRuntime>(r);
    provideDefault<WhisperCliSetup>(r);
    provideDefault<PiperTts>(r);
    r.provideFactory<NeuralTtsRuntime>([] { return std::make_unique<NodeNeuralTtsRuntime>(); });
    provideDefault<SherpaTts>(r);

    // Navigation and the theme: the live theme follows the user's choice.
    r.provideFactory<NavPrefs>([] { return std::make_unique<NavPrefs>(nullptr); });
    r.provideFactory<AppTheme>([] { return std::make_unique<AppTheme>(nullptr); });
    r.provideFactory<CasoruThemeState>([] {
        auto state = std::make_unique<CasoruThemeState>(&DesktopSettings::instance());
        AppTheme::driveThemeState(*state);
        return state;
    });

    // Shared widgets and features.
    r.provideFactory<LinkConfirmPrompt>([] { return std::make_unique<LinkConfirmPrompt>(); });
    provideDefault<HostDialogs>(r);
    provideDefault<AnalyticsConsentGate>(r);
    provideDefault<LocationSharingConsentGate>(r);
    r.provideFactory<AiHostService>([&r] {
        auto host = std::make_unique<AiHostService>();
        host->setChatGrounding([&r](nlohmann::ordered_json request) {
            return r.get<QbxKnowledgeService>().groundRequest(std::move(request));
        });
        host->setRamProbe([]() -> QCoro::Task<std::optional<qint64>> {
            const DeviceResources resources = co_await DeviceResourceProbe::probe();
            co_return resources.ramTotalMb;
        });
        return host;
    });
    r.provideFactory<AiHostWebRtcClients>(
        [&r] { return std::make_unique<AiHostWebRtcClients>(r.get<peer::PeerFactory>()); });
    provideDefault<LocalMcpService>(r);
    provideDefault<DeviceResourceMonitor>(r);
    r.provideFactory<QbxKnowledgeService>(
        [&r] { return std::make_unique<QbxKnowledgeService>(r.get<PreferencesStore>()); });
    provideDefault<messages::ChatViewService>(r);
    r.provideFactory<ChatOutbox>(
        [&r] { return std::make_unique<ChatOutbox>(r.get<ChatLocalDb>(), r.get<DMSSignalRService>()); });
    r.provideFactory<LanMessaging>([&r] { return std::make_unique<LanMessaging>(r.get<ChatLocalDb>()); });
    provideDefault<AttachmentDownloadManager>(r);
    r.provideFactory<ChatAutoDownloadSettings>([&r] {
        return std::make_unique<ChatAutoDownloadSettings>(r.get<PreferencesStore>(), &r.get<NetworkMonitor>());
    });
    r.provideFactory<messages::CallSource>(
        [&r] { return std::make_unique<messages::CallManagerSource>(r.get<CallManager>()); });
    r.provideFactory<IotCommandService>(
        [&r] { return std::make_unique<IotCommandService>(r.get<DeviceControl>(), r.get<MqttService>()); });
    r.provideFactory<ShortcutStore>([] { return std::make_unique<ShortcutStore>(); });
    r.provideFactory<ShortcutRunner>([&r] {
        return std::make_unique<ShortcutRunner>(r.get<ShortcutStore>(), r.get<IotCommandService>(),
                                                r.get<DMSSignalRService>(), r.get<Announcer>());
    });
    r.provideFactory<AiChatRouting>(
        [&r] { return std::make_unique<AiChatRouting>([&r] { return r.get<AiHostService>().currentDeviceId(); }); });
    provideDefault<LocalMcpToolLoop>(r);
    r.provideFactory<AppActionRegistry>(
        [] { return std::make_unique<AppActionRegistry>(defaultAppActionExecutors()); });
    provideDefault<ScrollControllerRegistry>(r);
    r.provideFactory<HoldToTalkMaker>(
        [] { return std::make_unique<HoldToTalkMaker>([] { return std::make_unique<HoldToTalkController>(); }); });
    r.provideFactory<VekAiActivityController>([] { return std::make_unique<VekAiActivityController>(nullptr); });
    r.provideFactory<CallStarter>([] { return std::make_unique<CallStarter>(&startCallThroughEngine); });
    r.provideFactory<CarChannel>([&r] {
        return std::make_unique<CarChannel>(r.get<IotCommandService>(), r.get<ShortcutStore>(),
                                            r.get<ShortcutRunner>());
    });
}

}  // namespace casoru
