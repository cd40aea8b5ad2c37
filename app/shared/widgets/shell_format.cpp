#include "app/shared/widgets/shell_format.h"

#include <QHash>
#include <QQmlEngine>

namespace casoru {

namespace {

// Codepoints of the Material Icons font for the names the shell uses.
const QHash<QString, char16_t>& codepoints()
{
    static const QHash<QString, char16_t> table{
        {"home", 0xe88a},
        {"devices_other", 0xe337},
        {"chat_bubble_outline", 0xe0cb},
        {"chat_bubble", 0xe0ca},
        {"videocam", 0xe04b},
        {"mouse", 0xe323},
        {"tune", 0xe429},
        {"business_center", 0xeb3f},
        {"storefront", 0xea12},
        {"shopping_cart", 0xe8cc},
        {"notifications_active", 0xe7f7},
        {"gps_fixed", 0xe1b3},
        {"support_agent", 0xf0e2},
        {"auto_awesome", 0xe65f},
        {"account_circle", 0xe853},
        {"group", 0xe7ef},
        {"share", 0xe80d},
        {"approval", 0xe982},
        {"devices", 0xe1b1},
        {"account_balance_wallet", 0xe850},
        {"settings_applications", 0xe8b9},
        {"receipt_long", 0xef6e},
        {"insert_chart", 0xe24b},
        {"thermostat", 0xf076},
        {"settings_remote", 0xe8c7},
        {"monitor_heart", 0xeaa2},
        {"new_releases", 0xe031},
        {"logout", 0xe9ba},
        {"wifi_tethering", 0xe1e2},
        {"cloud_off", 0xe2c1},
        {"sync_problem", 0xe629},
        {"arrow_back", 0xe5c4},
        {"menu", 0xe5d2},
        {"call", 0xe0b0},
        {"person", 0xe7fd},
        {"smart_toy", 0xf06c},
        {"expand_more", 0xe5cf},
        {"expand_less", 0xe5ce},
        {"grid_view", 0xe9b0},
        {"business", 0xe0af},
        {"folder", 0xe2c7},
        {"chevron_right", 0xe5cc},
        {"videocam_off", 0xe04c},
        {"send", 0xe163},
        {"workspace_premium", 0xe7af},
        {"workspaces", 0xe1a0},
        {"event_seat", 0xe903},
        {"dns", 0xe875},
        {"cloud", 0xe2bd},
        {"manage_accounts", 0xf02e},
        {"check_circle", 0xe86c},
        {"radio_button_checked", 0xe837},
        {"radio_button_unchecked", 0xe836},
        {"notifications", 0xe7f4},
        {"close", 0xe5cd},
        {"flag", 0xe153},
        {"block", 0xe14b},
        {"delete", 0xe872},
        {"more_vert", 0xe5d4},
        {"wifi", 0xe63e},
        {"message", 0xe0c9},
        {"star", 0xe838},
        {"star_border", 0xe83a},
        {"reply", 0xe15e},
        {"forward", 0xe154},
        {"content_copy", 0xe14d},
        {"push_pin", 0xf10d},
        {"edit", 0xe3c9},
        {"file_download", 0xe2c4},
        {"file_download_done", 0xe9aa},
        {"info_outline", 0xe88f},
        {"check_circle_outline", 0xe92d},
        {"delete_outline", 0xe92e},
        {"done_all", 0xe877},
        {"schedule", 0xe8b5},
        {"schedule_send", 0xea0a},
        {"contacts", 0xe0ba},
        {"mic", 0xe029},
        {"mic_none", 0xe02a},
        {"graphic_eq", 0xe1b8},
        {"call_end", 0xe0b1},
        {"play_arrow", 0xe037},
        {"add", 0xe145},
        {"search", 0xe8b6},
        {"privacy_tip", 0xf0dc},
        {"gps_off", 0xe1b5},
        {"calendar_today", 0xe935},
        {"my_location", 0xe55c},
        {"place", 0xe55f},
        {"speed", 0xe9e4},
        {"battery_full", 0xe1a4},
        {"error_outline", 0xe001},
        {"lightbulb", 0xe0f0},
        {"science", 0xea4b},
    };
    return table;
}

QString baseName(const QString& name)
{
    if (codepoints().contains(name))
        return name;
    for (const char* suffix : {"_outlined", "_rounded", "_outline_rounded", "_outline"}) {
        const QLatin1String s(suffix);
        if (name.endsWith(s)) {
            const QString base = name.chopped(s.size());
            if (codepoints().contains(base))
                return base;
        }
    }
    return {};
}

}  // namespace

QString ShellFormat::badgeLabel(int count)
{
    if (count < 1)
        return {};
    if (count >= 100)
        return QStringLiteral("99+");
    return QString::number(count);
}

QString ShellFormat::glyph(const QString& iconName)
{
    const QString base = baseName(iconName);
    if (base.isEmpty())
        return {};
    return QString(QChar(codepoints().value(base)));
}

bool ShellFormat::knowsIcon(const QString& iconName)
{
    return !baseName(iconName).isEmpty();
}

QString ShellFormat::screenTitle(const QString& screen)
{
    if (screen == QLatin1String("DashboardScreen"))
        return QStringLiteral("Home");
    QString name = screen;
    if (name.endsWith(QLatin1String("Screen")) && name.size() > 6)
        name.chop(6);
    // A blank before each capital that starts a word: after a small letter
    // or a digit, or at the end of a run of capitals ("IRLogs" -> "IR Logs").
    QString title;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (i > 0 && c.isUpper()) {
            const QChar before = name.at(i - 1);
            const bool nextSmall = i + 1 < name.size() && name.at(i + 1).isLower();
            if (before.isLower() || before.isDigit() || (before.isUpper() && nextSmall))
                title += QLatin1Char(' ');
        }
        title += c;
    }
    return title;
}

}  // namespace casoru
