/*
 * Presents the detection settings as a flat list with one card per camera, for a QML view. The
 * settings are passed in on each refresh, which builds a full set of new cards and compares it
 * with the shown ones to choose between a model reset and updates of single rows. Which cards are
 * expanded is kept by camera key outside the cards, so it survives both paths.
 */
#include "app/features/cameras/presentation/ai_config_cards_model.h"

#include <QVariantMap>

#include "app/features/cameras/domain/detection_settings.h"

namespace casoru {
namespace {

// Having an entry is what makes a person selected. Without one the channels read false and the
// labels are empty, so a delegate never meets an undefined value.
QVariantMap aiConfigCardsPerson(const QString& id, const QString& name, const QString& email, bool own,
                                const std::optional<UserNotificationConfig>& entry)
{
    return QVariantMap{
        {QStringLiteral("personId"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("own"), own},
        {QStringLiteral("selected"), entry.has_value()},
        {QStringLiteral("emailOn"), entry && entry->email},
        {QStringLiteral("smsOn"), entry && entry->sms},
        {QStringLiteral("pushOn"), entry && entry->push},
        {QStringLiteral("watchLabels"), entry ? entry->watchLabels : QStringList()},
    };
}

}  // namespace

AiConfigCardsModel::AiConfigCardsModel(QObject* parent) : QAbstractListModel(parent) {}

int AiConfigCardsModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : int(cards_.size());
}

QVariant AiConfigCardsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= cards_.size())
        return {};
    const Card& c = cards_.at(index.row());
    switch (role) {
    case CameraKeyRole: return c.cameraKey;
    case NameRole: return c.name;
    case IsLocalRole: return c.isLocal;
    // Labels alone decide this: a camera with a cooldown or people set but no labels still counts
    // as not configured.
    case ConfiguredRole: return !c.selectedLabels.isEmpty();
    case SubtitleRole: return subtitleOf(c.selectedLabels);
    case SelectedLabelsRole: return c.selectedLabels;
    case CooldownRole: return c.cooldown;
    case ThresholdRole: return c.threshold;
    case PeopleRole: return c.people;
    case ExpandedRole: return c.expanded;
    default: return {};
    }
}

QHash<int, QByteArray> AiConfigCardsModel::roleNames() const
{
    // These names are what QML delegates bind to, so a changed name has to be changed there as
    // well.
    return {{CameraKeyRole, "cameraKey"},   {NameRole, "name"},           {IsLocalRole, "isLocal"},
            {ConfiguredRole, "configured"}, {SubtitleRole, "subtitle"},   {SelectedLabelsRole, "selectedLabels"},
            {CooldownRole, "cooldown"},     {ThresholdRole, "threshold"}, {PeopleRole, "people"},
            {ExpandedRole, "expanded"}};
}

QString AiConfigCardsModel::subtitleOf(const QStringList& labels)
{
    if (labels.isEmpty())
        return QStringLiteral("No labels configured - tap to configure");
    // Two labels, person and car, give "2 label(s): person, car". The labels are filled in last,
    // so a percent sign and digit inside a label are not taken for a placeholder.
    return QStringLiteral("%1 label(s): %2").arg(labels.size()).arg(labels.join(QStringLiteral(", ")));
}

// The index must be within the settings' cameras. The user's own row comes first, followed by the
// connections in the settings' order.
AiConfigCardsModel::Card AiConfigCardsModel::cardOf(const DetectionSettings& settings, int index, bool expanded)
{
    const CameraItem& camera = settings.cameras().at(index);
    Card c;
    // The key as the camera carries it: the settings find it in any spelling.
    c.cameraKey = DetectionSettings::cameraKeyOf(camera);
    c.name = camera.name;
    c.isLocal = camera.isLocal();
    c.selectedLabels = settings.labelsFor(c.cameraKey);
    c.cooldown = settings.cooldownFor(c.cameraKey);
    c.threshold = settings.thresholdFor(c.cameraKey);
    c.expanded = expanded;
    // Without a loaded profile there is no own row, whatever is stored for it.
    if (!settings.currentUserName().isEmpty()) {
        c.people.append(aiConfigCardsPerson(settings.currentUserId(), settings.currentUserName(),
                                            settings.currentUserEmail(), true,
                                            settings.userFor(c.cameraKey, settings.currentUserId())));
    }
    for (const ConnectionListItem& connection : settings.connections()) {
        const QString id = connection.user.userId;
        // Without an id, the person's entry could not be looked up or addressed by a delegate.
        if (id.isEmpty())
            continue;
        c.people.append(aiConfigCardsPerson(id, connection.user.displayName(),
                                            connection.user.email.value_or(QString()), false,
                                            settings.userFor(c.cameraKey, id)));
    }
    return c;
}

// Null settings give an empty set of cards, which clears the model.
void AiConfigCardsModel::refresh(const DetectionSettings* settings)
{
    QList<Card> next;
    if (settings) {
        for (int i = 0; i < settings->cameras().size(); ++i) {
            const QString key = DetectionSettings::cameraKeyOf(settings->cameras().at(i));
            next.append(cardOf(*settings, i, expanded_.contains(key)));
        }
    }
    // Cameras are compared by key and position. Going from A, B to B, A is a reset; a new
    // threshold on B alone signals only row 1. If the sizes differ the loop does not run, so
    // cards_[i] stays in range.
    bool sameCameras = next.size() == cards_.size();
    for (qsizetype i = 0; sameCameras && i < next.size(); ++i)
        sameCameras = next[i].cameraKey == cards_[i].cameraKey;
    if (!sameCameras) {
        // A reset makes the view rebuild its delegates and can lose its scroll position, so it is
        // kept for changes in the camera list itself.
        beginResetModel();
        cards_ = next;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i] == cards_[i])
            continue;
        cards_[i] = next[i];
        // No roles are named, which tells the view that any of them may have changed.
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

void AiConfigCardsModel::toggleExpanded(const QString& cameraKey, const DetectionSettings* settings)
{
    // The key must be spelled as the cameraKey role gives it, since refresh looks up that form.
    // Keys of cameras that disappear are not dropped, so a returning camera is expanded again.
    if (expanded_.contains(cameraKey))
        expanded_.remove(cameraKey);
    else
        expanded_.insert(cameraKey);
    refresh(settings);
}

}  // namespace casoru
