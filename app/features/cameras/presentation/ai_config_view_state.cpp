/*
 * Builds a list of label and face picture in layers and republishes it to QML and to the attached
 * settings. Setting labels or completing the component starts prime, which merges the stored cache
 * and goes on to load while a label still has no picture. load lays queued drafts and then backend
 * pictures over the map, brings the recogniser up to date and writes the cache back. The
 * coroutines may outlive the view, so they hold it by QPointer and test it again after a co_await.
 * loading_ keeps two loads from overlapping, and primed_ keeps one label set from being primed
 * twice.
 */
#include "app/features/cameras/presentation/ai_config_view_state.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/features/cameras/domain/detection_settings.h"
#include "app/features/cameras/presentation/ai_config_cards_model.h"
#include "app/features/cameras/presentation/face_overlay.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/picture_drafts.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/safe_image_fetch.h"

namespace casoru {
namespace {

void aiConfigViewLog(const QString& text)
{
    debugPrint(QStringLiteral("[AIConfig] ") + text);
}

// A missing key and a value that is not a string both give an empty text, so an odd cache entry
// counts as having no picture instead of making get throw.
QString aiConfigViewText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Compares labels exactly, so "Alice" and "alice" are separate entries. The pointer refers into
// the list and must not be kept across an append.
PictureItem* aiConfigViewFind(FacePreviewMap& map, const QString& label)
{
    for (auto& entry : map) {
        if (entry.first == label)
            return &entry.second;
    }
    return nullptr;
}

// Replacing in place keeps the entry's position and leaves one entry per spelling of a label.
void aiConfigViewPut(FacePreviewMap& map, const QString& label, const PictureItem& picture)
{
    if (PictureItem* existing = aiConfigViewFind(map, label))
        *existing = picture;
    else
        map.append({label, picture});
}

// The sorted, normalised, non-blank labels joined by "|".
QString aiConfigViewLabelKey(const QStringList& labels)
{
    QStringList keys;
    for (const QString& l : labels) {
        const QString n = AiConfigViewState::normalizeLabel(l);
        if (!n.isEmpty())
            keys << n;
    }
    // Sorting makes the key independent of order and spelling: ["Bob ", "alice"] and ["Alice",
    // "bob"] both give "alice|bob". Repeated labels stay in it.
    std::sort(keys.begin(), keys.end());
    return keys.join(QLatin1Char('|'));
}

// Turns a queued draft into the same kind of item the backend gives, so the view need not tell
// them apart. Fields the draft leaves empty get a default: a green box, and 224 for a width or
// height that is not positive.
PictureItem aiConfigViewDraftPreview(const QString& label, const PictureDraft& draft)
{
    PictureItem p;
    p.id = QStringLiteral("draft_") + label;
    p.label = label;
    p.type = QStringLiteral("face");
    p.imageBase64 = QString::fromLatin1(draft.bytes.toBase64());
    p.points = draft.points;
    p.shape = draft.shape.isEmpty() ? QStringLiteral("box") : draft.shape;
    p.colorHex = draft.colorHex.isEmpty() ? QStringLiteral("#00FF00") : draft.colorHex;
    p.opacity = draft.opacity;
    p.imageWidth = draft.drawWidth > 0 ? draft.drawWidth : 224;
    p.imageHeight = draft.drawHeight > 0 ? draft.drawHeight : 224;
    return p;
}

// The cached previews that apply to the view's labels, each under the label
// as the view writes it (of two labels alike, the later).
FacePreviewMap aiConfigViewReadCache(const QString& key, const QStringList& labels)
{
    FacePreviewMap built;
    const std::optional<QString> text = PreferencesStore::instance().getString(key);
    // No text and empty text both end as an empty map, which loadCachedPreviews reports as a cache
    // that gave nothing.
    if (!text || text->isEmpty())
        return built;
    QString why;
    const Json cache = parseJsonBounded(text->toUtf8(), &why);
    // A parse failure arrives through why, not as an exception, and drops the whole cache rather
    // than part of it.
    if (!why.isEmpty() || !cache.is_object())
        return built;
    // The cache stores normalised keys while the map is searched by exact spelling, so this leads
    // from one to the other: "alice" becomes "Alice" again when the view writes it that way.
    QHash<QString, QString> asWritten;
    for (const QString& label : labels) {
        const QString n = AiConfigViewState::normalizeLabel(label);
        if (!n.isEmpty())
            asWritten.insert(n, label);
    }
    for (const auto& [cacheKey, value] : cache.items()) {
        const QString n = AiConfigViewState::normalizeLabel(QString::fromStdString(cacheKey));
        // Entries of labels the view does not offer are passed over. Without a single usable label
        // the filter is off and the entries come in under their stored keys.
        if (!asWritten.isEmpty() && !asWritten.contains(n))
            continue;
        if (!value.is_object())
            continue;
        const QString image = aiConfigViewText(value, "imageBase64");
        const QString url = aiConfigViewText(value, "imageUrl");
        if (image.isEmpty() && url.isEmpty())
            continue;
        const QString label = asWritten.value(n, QString::fromStdString(cacheKey));
        PictureItem p;
        p.id = QStringLiteral("cached_") + label;
        p.label = label;
        p.type = QStringLiteral("face");
        p.imageBase64 = image;
        p.imageUrl = url;
        p.shape = QStringLiteral("box");
        aiConfigViewPut(built, label, p);
    }
    return built;
}

// The label's first backend picture, its image downloaded when it has only
// an address; nothing when the backend has none. Throws what the request throws.
QCoro::Task<std::optional<PictureItem>> aiConfigViewCloudPicture(QString userId, QString label)
{
    aiConfigViewLog(QStringLiteral("Fetching cloud pictures for label: ") + label);
    const QList<PictureItem> pictures =
        co_await PicturesService::getByLabelAndType(userId, label, QStringLiteral("face"));
    aiConfigViewLog(QStringLiteral("Found %1 cloud picture(s) for label: %2").arg(pictures.size()).arg(label));
    if (pictures.isEmpty())
        co_return std::nullopt;
    PictureItem picture = pictures.first();
    // Returned as it is when the image is already inline, and also when there is neither image nor
    // address; a download is tried just for an address alone.
    if (!picture.imageBase64.isEmpty() || picture.imageUrl.isEmpty())
        co_return picture;
    aiConfigViewLog(QStringLiteral("Downloading image from URL for label: ") + label);
    FetchedImage image;
    std::exception_ptr failure;
    // A failed download is logged and does not fail the picture: it is still returned with its
    // address, so load puts it in the map and it replaces a draft.
    try {
        image = co_await SafeImageFetch::fetch(QUrl(picture.imageUrl));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        aiConfigViewLog(QStringLiteral("ERROR: Failed to download image from URL for %1: %2")
                            .arg(label, describeException(failure)));
    } else if (image.ok()) {
        picture.imageBase64 = QString::fromLatin1(image.bytes.toBase64());
        aiConfigViewLog(
            QStringLiteral("Downloaded and encoded image for label: %1 (%2 bytes)").arg(label).arg(image.bytes.size()));
    } else {
        aiConfigViewLog(QStringLiteral("ERROR: HTTP %1 when downloading image for %2").arg(image.status).arg(label));
    }
    co_return picture;
}

}  // namespace

AiConfigViewState::AiConfigViewState(QObject* parent) : QObject(parent), cards_(new AiConfigCardsModel(this))
{
    // The settings keep the previews for the viewers' reference faces.
    connect(this, &AiConfigViewState::previewsChanged, this, [this] {
        if (settings_)
            settings_->previewsLoaded(previews_);
    });
}

DetectionSettings* AiConfigViewState::settings() const
{
    return settings_.data();
}

void AiConfigViewState::setSettings(DetectionSettings* settings)
{
    if (settings == settings_)
        return;
    // Cuts the old settings' connections to this view; otherwise their later changes would keep
    // refreshing it alongside the new ones.
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_) {
        for (auto changed : {&DetectionSettings::settingsChanged, &DetectionSettings::camerasChanged,
                             &DetectionSettings::connectionsChanged, &DetectionSettings::currentUserChanged,
                             &DetectionSettings::availableLabelsChanged})
            connect(settings_, changed, this, &AiConfigViewState::refreshFromSettings);
        // Qt clears QPointers before it emits destroyed, so this refresh already sees null
        // settings: the cards are rebuilt from nothing and the banner goes empty, while the last
        // labels and user id stay.
        connect(settings_, &QObject::destroyed, this, &AiConfigViewState::refreshFromSettings);
        settings_->start();
    }
    // Called directly because the settings may already hold data and emit nothing further; with
    // null settings it clears the cards and the banner.
    refreshFromSettings();
    emit settingsChanged();
}

void AiConfigViewState::refreshFromSettings()
{
    DetectionSettings* s = settings_.data();
    if (s) {
        // The user id goes first: setLabels may start priming at once, and prime takes the cache
        // key from userId_.
        setUserId(s->currentUserId());
        setLabels(s->availableLabels());
    }
    cards_->refresh(s);
    QString banner;
    if (s) {
        // Cameras with the labels [Alice, Bob], [Alice] and [] give 2 configured cameras and 2
        // unique labels. Labels are compared exactly, so "Alice" and "alice" count as two.
        int configured = 0;
        QStringList distinct;
        for (const auto& [key, labels] : s->labels()) {
            if (labels.isEmpty())
                continue;
            ++configured;
            for (const QString& label : labels) {
                if (!distinct.contains(label))
                    distinct << label;
            }
        }
        if (configured > 0)
            banner =
                QStringLiteral("%1 camera(s) configured with %2 unique label(s)").arg(configured).arg(distinct.size());
    }
    // Settings signals arrive for edits that leave the summary alone, so the notification is held
    // to a real change of the text.
    if (banner != bannerText_) {
        bannerText_ = banner;
        emit bannerChanged();
    }
}

void AiConfigViewState::toggleExpanded(const QString& cameraKey)
{
    cards_->toggleExpanded(cameraKey, settings_.data());
}

AiConfigViewState::~AiConfigViewState() = default;

void AiConfigViewState::setLabels(const QStringList& labels)
{
    if (labels == labels_)
        return;
    // Compared before labels_ is overwritten. Going from ["Alice", "Bob"] to ["bob", "Alice"]
    // publishes the new list but primes nothing.
    const bool same = sameLabelSet(labels_, labels);
    labels_ = labels;
    emit labelsChanged();
    if (same)
        return;
    // Cleared even before the component is complete; componentComplete then primes once, with the
    // labels set last.
    primed_ = false;
    if (complete_)
        primePreviews();
}

void AiConfigViewState::setUserId(const QString& userId)
{
    if (userId == userId_)
        return;
    userId_ = userId;
    emit userIdChanged();
}

// QML calls this after the initial property values are set, so the first prime sees the labels,
// user id and settings together, whatever order they were assigned in.
void AiConfigViewState::componentComplete()
{
    complete_ = true;
    primePreviews();
}

QVariantMap AiConfigViewState::previewsVariant() const
{
    QVariantMap out;
    for (const auto& [label, picture] : previews_)
        out.insert(label, pictureToVariant(picture));
    return out;
}

// The label must be spelled as in the map; an unknown one gives an empty map.
QVariantMap AiConfigViewState::previewFor(const QString& label) const
{
    for (const auto& [l, picture] : previews_) {
        if (l == label)
            return pictureToVariant(picture);
    }
    return {};
}

bool AiConfigViewState::sameLabelSet(const QStringList& a, const QStringList& b)
{
    // Lengths are those of the raw lists, repeats and blanks included: ["Alice", "Alice"] and
    // ["Alice"] differ here although their sets are equal.
    if (a.size() != b.size())
        return false;
    auto set = [](const QStringList& list) {
        QSet<QString> out;
        for (const QString& l : list) {
            const QString n = normalizeLabel(l);
            if (!n.isEmpty())
                out.insert(n);
        }
        return out;
    };
    return set(a) == set(b);
}

void AiConfigViewState::primePreviews()
{
    spawnGuarded(prime(QPointer(this)), QStringLiteral("cameras.aiConfig.prime"));
}

void AiConfigViewState::loadFacePreviews(bool force)
{
    spawnGuarded(load(QPointer(this), force), QStringLiteral("cameras.aiConfig.load"));
}

// Emits per picture, so the view fills up while a load is still waiting for the remaining labels.
void AiConfigViewState::putPreview(const QString& label, const PictureItem& picture)
{
    aiConfigViewPut(previews_, label, picture);
    emit previewsChanged();
}

void AiConfigViewState::setLoading(bool loading)
{
    if (loading_ == loading)
        return;
    loading_ = loading;
    emit loadingChanged();
}

// The view's own id wins over the stored session, which is also read when the view has gone. A
// failed read is logged and ends as an empty id, which the callers take as no user.
QCoro::Task<QString> AiConfigViewState::resolveUserId(QPointer<AiConfigViewState> self)
{
    if (self && !self->userId_.isEmpty())
        co_return self->userId_;
    SessionRecord session;
    try {
        session = co_await AuthStorage::read();
    } catch (...) {
        aiConfigViewLog(QStringLiteral("Error reading the signed-in user: ") +
                        describeException(std::current_exception()));
    }
    co_return session.userId.value_or(QString());
}

QCoro::Task<> AiConfigViewState::prime(QPointer<AiConfigViewState> self)
{
    if (!self || self->primed_ || self->loading_)
        co_return;
    // Set before the first co_await, so a second call made while the cache is being read returns
    // at the guard above.
    self->primed_ = true;
    const bool cached = co_await loadCachedPreviews(self);
    if (!self)
        co_return;
    bool missing = false;
    // Looks at the labels as they are now, after the wait. With ["Alice", "Bob"] offered and only
    // Alice cached, Bob is missing and an unforced load follows.
    for (const QString& label : self->labels_)
        missing = missing || !aiConfigViewFind(self->previews_, label);
    if (!cached || missing)
        co_await load(self, false);
}

QCoro::Task<bool> AiConfigViewState::loadCachedPreviews(QPointer<AiConfigViewState> self)
{
    const QString userId = co_await resolveUserId(self);
    if (!self || userId.isEmpty())
        co_return false;
    FacePreviewMap built;
    try {
        built = aiConfigViewReadCache(previewCacheKey(userId), self->labels_);
    } catch (const std::exception& e) {
        aiConfigViewLog(QStringLiteral("Error loading cached previews: ") + QString::fromUtf8(e.what()));
    }
    if (built.isEmpty())
        co_return false;
    // Merges into the map instead of replacing it, and emits once for the whole batch.
    for (const auto& [label, picture] : built)
        aiConfigViewPut(self->previews_, label, picture);
    emit self->previewsChanged();
    co_return true;
}

void AiConfigViewState::saveCachedPreviews(const QString& userId, const FacePreviewMap& previews)
{
    // With nothing to store the earlier cache entry is left as it was, not overwritten by an empty
    // one.
    if (userId.isEmpty() || previews.isEmpty())
        return;
    Json out = Json::object();
    for (const auto& [label, picture] : previews) {
        if (picture.imageBase64.isEmpty() && picture.imageUrl.isEmpty())
            continue;
        // Only the image and the address are kept, under the normalised label. Points, colour and
        // size are not, which is why a cached preview comes back as a plain "box".
        out[normalizeLabel(label).toStdString()] =
            Json{{"imageBase64", picture.imageBase64.toStdString()}, {"imageUrl", picture.imageUrl.toStdString()}};
    }
    if (out.empty())
        return;
    try {
        PreferencesStore::instance().setString(previewCacheKey(userId), QString::fromStdString(out.dump()));
    } catch (const std::exception& e) {
        aiConfigViewLog(QStringLiteral("Error saving cached previews: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> AiConfigViewState::load(QPointer<AiConfigViewState> self, bool force)
{
    if (!self || self->loading_ || self->labels_.isEmpty())
        co_return;
    // Unforced, a load runs only for a label without a preview. Counting the
    // map's entries instead would skip it for good once the map held
    // entries of labels no longer offered (the map is never cleared).
    bool complete = true;
    for (const QString& label : self->labels_)
        complete = complete && aiConfigViewFind(self->previews_, label);
    if (!force && complete)
        co_return;
    // A copy, because labels_ can change during the waits below and the draft, cloud and sync
    // steps must work on one and the same list.
    const QStringList labels = self->labels_;
    // The map as this load builds it: what arrives after the view has gone
    // still reaches the cache, never the view.
    FacePreviewMap map = self->previews_;
    // The references are to the coroutine's own parameter and local, which live in its frame
    // across each co_await, so put stays usable after the view has gone.
    auto put = [&self, &map](const QString& label, const PictureItem& picture) {
        aiConfigViewPut(map, label, picture);
        if (self)
            self->putPreview(label, picture);
    };
    // Nothing suspends between the guard at the top and this line, so a second load cannot slip
    // in.
    self->setLoading(true);
    aiConfigViewLog(QStringLiteral("Loading face previews for %1 labels").arg(labels.size()));
    const QString userId = co_await resolveUserId(self);
    if (userId.isEmpty()) {
        // No early return here: the loading flag still has to be cleared below, and
        // saveCachedPreviews ignores an empty user id.
        aiConfigViewLog(QStringLiteral("No userId found, cannot load previews"));
    } else {
        // 1. Pictures still waiting for upload.
        QList<PictureDraft> drafts;
        try {
            PictureDrafts queue(PictureDrafts::Dialect::aiDetector);
            drafts = queue.loadPending();
            if (queue.unreadableCount() > 0)
                aiConfigViewLog(QStringLiteral("Error parsing pending drafts: %1 entries do not read")
                                    .arg(queue.unreadableCount()));
        } catch (const std::exception& e) {
            aiConfigViewLog(QStringLiteral("Error parsing pending drafts: ") + QString::fromUtf8(e.what()));
        }
        for (const QString& label : labels) {
            // The first draft with exactly this label and the type "face" is taken; if that one
            // has no bytes, the label gets no draft preview.
            const auto draft = std::find_if(drafts.cbegin(), drafts.cend(), [&label](const PictureDraft& d) {
                return d.label == label && d.type == QLatin1String("face");
            });
            if (draft == drafts.cend() || draft->bytes.isEmpty())
                continue;
            put(label, aiConfigViewDraftPreview(label, *draft));
            aiConfigViewLog(QStringLiteral("Loaded DRAFT preview for label: ") + label);
        }

        // 2. The backend's pictures, which replace a draft.
        for (const QString& label : labels) {
            // Labels are asked for one after the other and fail separately: after an error, the
            // draft or cached picture of that label stays in the map.
            std::optional<PictureItem> picture;
            std::exception_ptr failure;
            try {
                picture = co_await aiConfigViewCloudPicture(userId, label);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                aiConfigViewLog(
                    QStringLiteral("Error loading cloud preview for %1: %2").arg(label, describeException(failure)));
            } else if (picture) {
                put(label, *picture);
                aiConfigViewLog(QStringLiteral("Loaded CLOUD preview for label: %1 (%2 bytes)")
                                    .arg(label)
                                    .arg(picture->imageBase64.size()));
            } else if (!aiConfigViewFind(map, label)) {
                aiConfigViewLog(QStringLiteral("No cloud or draft pictures for label: ") + label);
            }
        }

        // 3. The recogniser learns the same labels, once per label set.
        const QString key = aiConfigViewLabelKey(labels);
        // Without the view the last synced key cannot be read, so the set counts as changed. A
        // list of blank labels gives an empty key and skips the sync even when forced.
        const bool changed = !self || key != self->lastSyncedKey_;
        if (!key.isEmpty() && (force || changed)) {
            std::exception_ptr failure;
            try {
                co_await FacePicturesSyncService::syncAllFacePictures(userId, labels);
                co_await FaceRecognitionService::reloadFaces();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                aiConfigViewLog(QStringLiteral("Error syncing face pictures for recognizer: ") +
                                describeException(failure));
            else if (self)
                self->lastSyncedKey_ = key;
        }
    }
    if (self) {
        self->setLoading(false);
        // Sent even when no picture was found, so listeners also hear of a load that ended without
        // a result.
        emit self->previewsChanged();
    }
    // Saves this load's own map rather than previews_, which may no longer exist by now.
    saveCachedPreviews(userId, map);
    aiConfigViewLog(QStringLiteral("Preview loading complete. Loaded %1 previews").arg(map.size()));
}

}  // namespace casoru
