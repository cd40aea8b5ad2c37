/*
 * Holds the fixed table of app actions and the lookups into it. validateArgs checks a call against
 * a row's parameters, needsConfirmation reads its risk, and the client action bridge writes its
 * tool's text and enum from the rows. The table is built on first use and then stays constant, so
 * pointers to its rows remain valid while the program runs.
 */
#include "app/features/ai_actions/domain/ko_ui_actions.h"

namespace casoru {

namespace {

// The rows copy these target lists when the table is built, so the table must first be asked for
// once this file's statics have been set up, which holds for calls made from main.
const QStringList kKoActionsAppWebSupport{QStringLiteral("app"), QStringLiteral("web"), QStringLiteral("support")};
const QStringList kKoActionsAppWeb{QStringLiteral("app"), QStringLiteral("web")};

// No list and an empty list differ: nullopt leaves the values free, as for section in scroll_to,
// while an empty list would make validateArgs refuse every value.
KoActionParam koActionParam(const char* name, const char* type, bool required, std::optional<QStringList> values,
                            const char* description)
{
    return KoActionParam{QString::fromUtf8(name), QString::fromUtf8(type), required, std::move(values),
                         QString::fromUtf8(description)};
}

KoAction koActionRow(const char* name, KoActionRisk risk, const char* scope, QStringList targets,
                     QList<KoActionParam> params, const char* description)
{
    // Fields are filled by position, and KoAction has the description second while the row gives
    // it last; swapping two of the texts would still compile. fromUtf8 matters because the text of
    // start_call holds a dash outside ASCII.
    return KoAction{
        QString::fromUtf8(name), QString::fromUtf8(description), risk, QString::fromUtf8(scope), std::move(targets),
        std::move(params)};
}

// In a row, the risk can make perform refuse for lack of confirmation, the parameters decide what
// validateArgs accepts, and the row's own description goes into the tool text word for word. The
// parameter descriptions are not part of that text, so a limit the model has to know belongs in
// the value list or the row's description. A type name other than string or boolean would need a
// check of its own in validateArgs.
QList<KoAction> koActionRows()
{
    using R = KoActionRisk;
    const auto& aws = kKoActionsAppWebSupport;
    const auto& aw = kKoActionsAppWeb;
    // Some names are also spelled out in needsConfirmation: set_ai_provider, toggle_setting and
    // four of its keys; a rename here alone would drop their confirmation. start_call is the only
    // sensitive row. The table fills in no defaults: {"direction":"down"} is valid for scroll and
    // reaches the executor without amount. A section for scroll_to is checked here only for being
    // a text, not for whether the anchor exists.
    return {
        koActionRow(
            "set_theme_mode", R::reversible, "none", aws,
            {koActionParam("mode", "string", true,
                           QStringList{QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("system")},
                           "Target theme mode.")},
            "Switch the app/site light/dark/system theme mode. Reversible and instant."),
        koActionRow(
            "set_design", R::reversible, "none", aws,
            {koActionParam("design", "string", true,
                           QStringList{QStringLiteral("tidal"), QStringLiteral("daylight"), QStringLiteral("frost"),
                                       QStringLiteral("velocity"), QStringLiteral("horizon")},
                           "Target design family.")},
            "Switch the CaSORU design/palette family (the 5-design system). Reversible and instant."),
        koActionRow(
            "navigate", R::reversible, "none", aw,
            {koActionParam("route", "string", true,
                           QStringList{QStringLiteral("/dashboard"), QStringLiteral("/dashboard/devices"),
                                       QStringLiteral("/dashboard/cameras"), QStringLiteral("/dashboard/messages"),
                                       QStringLiteral("/dashboard/ai-rooms"), QStringLiteral("/dashboard/ai-room"),
                                       QStringLiteral("/dashboard/settings")},
                           "Whitelisted destination route (matches the app deep-link whitelist).")},
            "Navigate to a known, whitelisted screen/route. Routes are constrained to the deep-link "
            "whitelist; arbitrary routes are rejected."),
        koActionRow("switch_tab", R::reversible, "none", aw,
                    {koActionParam("tab", "string", true,
                                   QStringList{QStringLiteral("devices"), QStringLiteral("cameras"),
                                               QStringLiteral("messages"), QStringLiteral("ai")},
                                   "Target dashboard tab.")},
                    "Switch the active dashboard tab without a full navigation."),
        koActionRow("go_back", R::reversible, "none", aw, {},
                    "Navigate back one step (pop the current screen / browser history back)."),
        koActionRow(
            "scroll", R::reversible, "none", aw,
            {koActionParam("direction", "string", true,
                           QStringList{QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("top"),
                                       QStringLiteral("bottom")},
                           "Scroll direction. 'top'/'bottom' jump to the extremes."),
             koActionParam("amount", "string", false,
                           QStringList{QStringLiteral("small"), QStringLiteral("page"), QStringLiteral("large")},
                           "How far to scroll for up/down (ignored for top/bottom). Defaults to 'page'.")},
            "Scroll the active scrollable view. Targets the currently-focused/primary scrollable on the "
            "visible screen."),
        koActionRow("scroll_to", R::reversible, "none", aw,
                    {koActionParam("section", "string", true, std::nullopt,
                                   "Registered anchor key on the current screen (validated client-side; unknown "
                                   "anchors are rejected).")},
                    "Scroll to a named anchor/section registered on the current screen."),
        koActionRow("toggle_setting", R::reversible, "profile", aw,
                    {koActionParam("key", "string", true,
                                   QStringList{QStringLiteral("useAiHistory"), QStringLiteral("saveLog"),
                                               QStringLiteral("allowPush"), QStringLiteral("showVoiceButton"),
                                               QStringLiteral("allowChatNotification"),
                                               QStringLiteral("trackUserLocation"), QStringLiteral("allowSearch")},
                                   "Setting key (matches SettingsService fields)."),
                     koActionParam("value", "boolean", true, std::nullopt, "New value.")},
                    "Toggle a boolean user setting. Only the enumerated, safe local/account settings are togglable "
                    "by the AI."),
        koActionRow(
            "set_voice_engine", R::reversible, "profile", {QStringLiteral("app")},
            {koActionParam("engine", "string", true,
                           QStringList{QStringLiteral("on_device"), QStringLiteral("cloud"), QStringLiteral("backend")},
                           "on_device = local/Hub STT+TTS (private, multilingual auto-detect); cloud = cloud "
                           "speech service; backend = existing SendVoice/ChatHub path.")},
            "Set which speech engine the conversational Vek-AI voice uses. On-device/Hub is the private "
            "(local-first) default and supports multilingual auto-detect (Persian + all languages)."),
        koActionRow("set_ai_provider", R::reversible, "profile", aw,
                    {koActionParam("provider", "string", true,
                                   QStringList{QStringLiteral("vek_ai"), QStringLiteral("on_device"),
                                               QStringLiteral("hub"), QStringLiteral("computer"),
                                               QStringLiteral("byo_cloud"), QStringLiteral("custom")},
                                   "vek_ai = CaSORU backend; on_device = local model on the phone; hub = Pi Hub "
                                   "model; computer = the user's desktop model; byo_cloud = user's own provider API "
                                   "key; custom = a user-configured endpoint.")},
                    "Choose which AI answers the user: Vek AI (backend), an on-device local model (Ollama/edge), "
                    "the Hub, this computer, the user's BYO cloud key, or a custom provider endpoint. On-device/Hub "
                    "is the private local-first default."),
        koActionRow("answer_call", R::reversible, "none", aw, {}, "Answer the current incoming call (voice or video)."),
        koActionRow("end_call", R::reversible, "none", aw, {}, "End/hang up the current active or ringing call."),
        koActionRow(
            "start_call", R::sensitive, "calls", aw,
            {koActionParam("target", "string", true, std::nullopt, "Contact name or user id to call."),
             koActionParam("mode", "string", false, QStringList{QStringLiteral("audio"), QStringLiteral("video")},
                           "Call kind; defaults to audio.")},
            "Start an OUTBOUND voice or video call to a contact. Sensitive (outward-facing) — requires "
            "explicit confirmation before dialling."),
    };
}

}  // namespace

QString koActionRiskName(KoActionRisk risk)
{
    // Without a default branch compilers can warn when a new risk has no name; the return after
    // the switch serves values outside the enum.
    switch (risk) {
    case KoActionRisk::readOnly: return QStringLiteral("readOnly");
    case KoActionRisk::reversible: return QStringLiteral("reversible");
    case KoActionRisk::sensitive: return QStringLiteral("sensitive");
    }
    return {};
}

// Names are compared exactly, with case: "Mode" does not find mode and gives null. The pointer
// leads into params and stays valid only while this action lives and its list is unchanged.
const KoActionParam* KoAction::param(QStringView key) const
{
    for (const KoActionParam& p : params) {
        if (p.name == key)
            return &p;
    }
    return nullptr;
}

const KoAction* KoActionTable::find(QStringView name) const
{
    // The first match wins, so of two rows with the same name the second is never found here,
    // though a walk over the table, as the bridge does, would still list it.
    for (const KoAction& row : rows_) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

const KoActionTable& koUiActionsByName()
{
    // A function static is built once, on the first call, even if several threads call at the same
    // time; later calls return the same table.
    static const KoActionTable table(koActionRows());
    return table;
}

}  // namespace casoru
