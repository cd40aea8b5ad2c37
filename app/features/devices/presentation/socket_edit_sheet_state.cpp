/*
 * Holds the edits to one socket's name and icon and hands the result out through signals. begin()
 * loads both values and clears the search and the error; the setters and choose() then change
 * fields and emit changed(), on which groups() and noMatchText() are read afresh. Both filter the
 * same icon table through matches(), so they agree on whether anything is shown. Nothing is stored
 * here: save() only emits saved().
 */
#include "app/features/devices/presentation/socket_edit_sheet_state.h"

#include <QVariantMap>

#include "app/design_system/device_icons.h"

namespace casoru {

const QList<SocketEditSheetState::Group>& SocketEditSheetState::iconGroups()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // while the program runs.
    static const QList<Group> groups{
        {"Lighting", {"lamp-table", "lamp-wall", "lamp-pendant", "light-strip"}},
        {"Climate", {"fan", "air-conditioner", "radiator", "humidifier"}},
        {"Kitchen", {"kettle", "coffee-maker", "toaster", "blender", "juicer"}},
        {"Security", {"lock", "camera"}},
        {"Other", {"icon_default", "radio", "power", "switch"}},
    };
    return groups;
}

QString SocketEditSheetState::iconLabel(const QString& key)
{
    if (key == QLatin1String("icon_default"))
        return QStringLiteral("Default");
    QStringList words = key.split(QLatin1Char('-'));
    for (QString& w : words) {
        // A leading, trailing or doubled hyphen gives an empty part, which has no first character
        // to change.
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    }
    return words.join(QLatin1Char(' '));
}

bool SocketEditSheetState::matches(const QString& key) const
{
    // query_ is already trimmed and lower case, so only the other side is lowered. "coffee m"
    // matches through the label, "coffee-m" through the key.
    return query_.isEmpty() || iconLabel(key).toLower().contains(query_) || key.toLower().contains(query_);
}

bool SocketEditSheetState::isSelected(const QString& key) const
{
    if (selected_ == key)
        return true;
    // An empty or "default" selection marks the default tile, but selected_ keeps its own value
    // and save() sends that.
    return key == QLatin1String("icon_default") && (selected_.isEmpty() || selected_ == QLatin1String("default"));
}

QVariantList SocketEditSheetState::groups() const
{
    QVariantList out;
    for (const Group& g : iconGroups()) {
        QVariantList choices;
        for (const QString& key : g.keys) {
            if (!matches(key))
                continue;
            choices.append(QVariantMap{{QStringLiteral("key"), key},
                                       {QStringLiteral("label"), iconLabel(key)},
                                       {QStringLiteral("asset"), koIotIconAsset(key)},
                                       {QStringLiteral("selected"), isSelected(key)}});
        }
        if (!choices.isEmpty())
            out.append(QVariantMap{{QStringLiteral("title"), QString::fromLatin1(g.title).toUpper()},
                                   {QStringLiteral("choices"), choices}});
    }
    return out;
}

QString SocketEditSheetState::noMatchText() const
{
    for (const Group& g : iconGroups()) {
        for (const QString& key : g.keys) {
            if (matches(key))
                return {};
        }
    }
    // Reached only with a non-empty query, since an empty one matches every key.
    return QStringLiteral("No icons match \u201C") + query_ + QStringLiteral("\u201D.");
}

void SocketEditSheetState::begin(const QString& name, const QString& icon)
{
    name_ = name;
    nameError_.clear();
    search_.clear();
    query_.clear();
    selected_ = icon.isEmpty() ? QStringLiteral("icon_default") : icon;
    emit changed();
}

void SocketEditSheetState::setName(const QString& name)
{
    if (name == name_)
        return;
    name_ = name;
    nameError_.clear();
    emit changed();
}

void SocketEditSheetState::setSearch(const QString& text)
{
    if (text == search_)
        return;
    search_ = text;
    // search_ keeps the text as typed, while " Fan " filters as "fan".
    query_ = text.trimmed().toLower();
    emit changed();
}

void SocketEditSheetState::choose(const QString& key)
{
    selected_ = key;
    emit changed();
}

void SocketEditSheetState::save()
{
    const QString trimmed = name_.trimmed();
    // A name of spaces alone counts as empty. The error stays until setName() gets a different
    // text or begin() runs.
    if (trimmed.isEmpty()) {
        nameError_ = QStringLiteral("Enter a socket name");
        emit changed();
        return;
    }
    emit saved(trimmed, selected_);
}

}  // namespace casoru
