#pragma once
// Training pictures kept on this computer before upload, shared by the
// uploads screen, the AI detector screen and the AI settings previews: the
// pending draft list, the uploads screen's in-progress canvas with its
// picture file, its known labels and its last selection, and the colour texts
// every picture screen writes and reads.
//
//   PictureDrafts drafts(PictureDrafts::Dialect::uploads);
//   QList<PictureDraft> list = drafts.loadPending();   // every readable draft
//   list.removeIf([&](const PictureDraft& d) { return d.id == removedId; });
//   drafts.persistPending(list);
//
// The two screens write the list in their own dialect of the record. A
// screen's write re-reads the stored list and merges by id: drafts it never
// read (the other screen's newer ones, records neither screen can read) are
// written back as stored, drafts it read and did not change keep their stored
// record too, and only drafts it removed go. Every draft carries an id, given
// on reading to a record without one (or with one another record already
// has) and written back at once, so both screens name a draft alike.
//
// None of the operations reports a failure: a preferences, JSON or file
// failure leaves what was stored as it was (and answers false or nothing).
// UI thread only.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

#include "app/services/faces/picture_item.h"

namespace casoru {

class PreferencesStore;

// One pending draft as either screen holds it.
struct PictureDraft {
    QString id;
    QByteArray bytes;
    QString label;
    QString type;
    QList<Point> points;
    double drawWidth = 0;  // the size the points refer to; 0 x 0 when unknown
    double drawHeight = 0;
    QString shape = QStringLiteral("region");
    QString colorHex = QStringLiteral("#00FF00");
    double opacity = 0.3;
    std::optional<QString> editingId;  // the server picture this draft re-draws

    bool operator==(const PictureDraft&) const = default;
};

// The uploads screen's drawing in progress.
struct CanvasDraft {
    QString label;
    QString type;
    QByteArray image;
    QList<Point> points;
    std::optional<QString> editingId;
    std::optional<QSizeF> basis;  // the size the points refer to
    double strokeWidth = 6;
    QString drawMode = QStringLiteral("region");
    QColor color = QColor::fromRgba(0xFF4CAF50);
    double opacity = 0.3;

    bool operator==(const CanvasDraft&) const = default;
};

class PictureDrafts {
public:
    enum class Dialect { uploads, aiDetector };

    static constexpr const char* kPendingKey = "uploads_pending_v1";
    static constexpr const char* kCanvasKey = "uploads_draft";
    static constexpr const char* kLabelsKey = "uploads_labels";
    static constexpr const char* kLastKey = "uploads_last";

    // store: the application's store when null.
    explicit PictureDrafts(Dialect dialect, PreferencesStore* store = nullptr);

    // The drafts of the stored list this dialect can read, in stored order.
    // Records it cannot read are left out here and kept in the store.
    QList<PictureDraft> loadPending();
    // How many stored records the last load left out.
    int unreadableCount() const { return unreadable_; }
    // Writes drafts (this screen's whole list) merged into the stored list as
    // described above. A draft without an id gets a fresh one first.
    bool persistPending(QList<PictureDraft> drafts);
    // A fresh draft id: the creation time in milliseconds, moved on past any
    // id this process has given or seen.
    QString newId();

    // Canvas draft. areaSize stands for the basis when the canvas has none.
    bool saveCanvasDraft(const CanvasDraft& canvas, QSizeF areaSize = {});
    // The canvas restored over current, or nothing when no canvas draft is
    // stored. A value out of its range leaves current's. When its picture is
    // gone (the temporary file removed) the settings still restore, with no
    // picture and no region.
    std::optional<CanvasDraft> loadCanvasDraft(const CanvasDraft& current) const;
    void clearCanvasDraft();
    // The canvas draft's picture file in the temporary folder.
    static QString canvasImagePath();

    // Known labels and the last selection of the uploads screen.
    std::optional<QList<LabelType>> loadLabels() const;
    bool persistLabels(const QList<LabelType>& labels);
    std::optional<LabelType> loadSelection() const;
    bool persistSelection(const LabelType& selection);

    // Forgets what this computer keeps of one label (deleted with its
    // pictures): its entries of the known labels, its stored drafts, and the
    // canvas draft and the last selection when they are for it. Each of the
    // four entries is handled on its own; one that is missing or not of the
    // expected kind is left as it is. Entries of other labels stay as stored.
    void purgeLabel(const LabelType& label);

    // "#RRGGBB", upper case, alpha left out.
    static QString toHex(const QColor& color);
    // Reads "#RGB", "#RRGGBB", "#AARRGGBB" (with or without "#" or "0x"),
    // "rgb(r, g, b)" and "Color(0xAARRGGBB)"; anything else is the opaque
    // green 0xFF4CAF50.
    static QColor fromHex(const QString& text);

private:
    PreferencesStore& store() const;

    Dialect dialect_;
    PreferencesStore* store_;
    // Ids this screen read or wrote: a stored record with one of them that
    // is no longer in the screen's list was removed by the screen.
    QSet<QString> known_;
    // Each draft as this screen last read or wrote it, to tell its own
    // changes from the other screen's.
    QHash<QString, PictureDraft> baselines_;
    int unreadable_ = 0;
};

}  // namespace casoru
