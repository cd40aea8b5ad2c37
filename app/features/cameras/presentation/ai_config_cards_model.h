#pragma once
// The camera cards of the AI config view, one row per camera of the
// detection settings, in their order: the camera's key, name and kind, its
// labels and the subtitle that sums them up, its cooldown and threshold, the
// person rows (the signed-in user first, when the profile is known, then the
// connected people) and whether the card is open. A change of the settings
// updates the rows in place, so open cards, focus and a slider being dragged
// stay as they are; only another set of cameras rebuilds the list.

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class DetectionSettings;

class AiConfigCardsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AiConfigViewState")
public:
    enum Role {
        CameraKeyRole = Qt::UserRole + 1,
        NameRole,
        IsLocalRole,
        ConfiguredRole,
        SubtitleRole,
        SelectedLabelsRole,
        CooldownRole,
        ThresholdRole,
        PeopleRole,
        ExpandedRole,
    };
    Q_ENUM(Role)

    // One person row: "personId", "name", "email", "own", "selected",
    // "emailOn", "smsOn", "pushOn", "watchLabels".
    struct Card {
        QString cameraKey;
        QString name;
        bool isLocal = false;
        QStringList selectedLabels;
        int cooldown = 0;
        int threshold = 0;
        QVariantList people;
        bool expanded = false;
        bool operator==(const Card&) const = default;
    };

    explicit AiConfigCardsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Card>& cards() const { return cards_; }
    // "No labels configured - tap to configure" or "<n> label(s): a, b".
    static QString subtitleOf(const QStringList& labels);

    // Builds the rows from the settings (none without them).
    void refresh(const DetectionSettings* settings);
    void toggleExpanded(const QString& cameraKey, const DetectionSettings* settings);

private:
    static Card cardOf(const DetectionSettings& settings, int index, bool expanded);
    QList<Card> cards_;
    QSet<QString> expanded_;
};

}  // namespace casoru
