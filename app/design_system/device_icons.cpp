/*
 * Finds an icon path in three stages: the name is normalised, a few whole names are rewritten, and
 * the result is looked up in a hash. The normalised form is lower case with hyphens, so the
 * aliases and the table names must be written that way to match. The hash is built once, on the
 * first lookup, and only read afterwards. A key that is not in it, including an empty one, gets
 * the socket icon.
 */
#include "app/design_system/device_icons.h"

#include <QHash>
#include <QQmlEngine>

#include <utility>
#include <vector>

namespace casoru {
namespace {

// Whole-key rewrites, applied in this order, each to the result of the
// one before ("plantwateringsensor" is not "sensor").
const std::pair<const char*, const char*> kAliases[] = {
    {"door-lock", "lock"},
    {"main-door", "door"},
    {"parking-door", "door"},
    {"energy-meter", "power"},
    {"game-console", "remote"},
    {"joystick", "remote"},
    {"robot-vacuum", "socket"},
    {"solar-panel", "power"},
    {"tap-water", "socket"},
    {"sprinkler", "socket"},
    {"microphone", "mic"},
    {"sensor", "temperature"},
    {"washing-machine", "socket"},
    {"refrigerator", "socket"},
    {"microwave", "socket"},
    {"oven", "socket"},
    {"gps", "socket"},
    {"location", "socket"},
};

const QHash<QString, QString>& table()
{
    // The initialisation of a function-local static runs once even when several threads call, and
    // the reference returned stays valid until statics are destroyed at exit.
    static const QHash<QString, QString> keys = [] {
        // A vector owns its names: a list inside a pair would point at an
        // array that ends with the pair's constructor.
        struct Row {
            const char* asset;
            std::vector<const char*> names;
        };
        const Row rows[] = {
            {"fan", {"fan"}},
            {"lamp-table", {"lamp", "light", "bulb", "lamp-table"}},
            {"lamp-wall", {"lamp-wall"}},
            {"lamp-pendant", {"lamp-pendant"}},
            {"light-strip", {"light-strip", "strip"}},
            {"power-strip", {"power-strip", "powerstrip", "multi-socket", "multisocket", "extension", "group"}},
            {"air-conditioner", {"ac", "air", "aircon", "air-conditioner"}},
            {"radiator", {"heater", "radiator"}},
            {"kettle", {"kettle"}},
            {"coffee-maker", {"coffee", "coffee-maker"}},
            {"toaster", {"toaster"}},
            {"blender", {"blender"}},
            {"juicer", {"juicer"}},
            {"humidifier",
             {"humidifier", "irrigation", "waterflow", "water-flow", "watervalve", "water-valve", "gardentap",
              "garden-tap", "plantwateringsensor", "plant-watering", "waterflowmeter", "watertanklevel"}},
            {"radio", {"radio", "tv"}},
            {"lock", {"lock"}},
            {"camera", {"camera"}},
            {"temperature", {"temperature", "temp", "thermostat"}},
            {"flame", {"flame", "flamedetector", "fire"}},
            {"gas", {"gas", "gasdetector"}},
            {"smoke", {"smoke", "smokedetector"}},
            {"curtain", {"curtain"}},
            {"garage", {"garage", "garagedoor"}},
            {"window", {"window"}},
            {"doorrail", {"doorrail", "door"}},
            {"blind", {"blind", "blinds"}},
            {"mic", {"voicehub", "voice", "mic", "assistant"}},
            {"remote", {"remote", "ir"}},
            {"power", {"power", "plug", "printer", "pc", "computer", "monitor", "charger"}},
            {"hub", {"hub", "controller"}},
            {"switch", {"switch"}},
            {"socket", {"socket"}},
        };
        QHash<QString, QString> map;
        for (const auto& [asset, names] : rows) {
            const QString path = QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(asset));
            // Each name of a row becomes its own entry: lamp, light, bulb and lamp-table share
            // assets/icons/lamp-table.svg. insert() replaces an existing entry, so a name listed
            // in two rows would get the later row's asset.
            for (const char* n : names)
                map.insert(QString::fromLatin1(n), path);
        }
        return map;
    }();
    return keys;
}

}  // namespace

QString koIotIconAsset(const QString& name)
{
    QString key = name.toLower().trimmed();
    static const QString prefix = QStringLiteral("icon_default_");
    // The prefix is written with underscores, so it has to go before they become hyphens. For
    // example, "icon_default_Main_Door" is cut to "main_door", then becomes "main-door", the alias
    // makes it "door", and the table gives assets/icons/doorrail.svg.
    if (key.startsWith(prefix))
        key = key.mid(prefix.size());
    key.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const auto& [from, to] : kAliases) {
        // No alias target is itself a source in the list, so a key is rewritten once at most; a
        // new alias that changes this makes the order of the list matter.
        if (key == QLatin1String(from))
            key = QString::fromLatin1(to);
    }
    return table().value(key, QStringLiteral("assets/icons/socket.svg"));
}

}  // namespace casoru
