#include "app/services/faces/picture_drafts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/platform/app_paths.h"
#include "app/platform/atomic_file.h"
#include "app/platform/preferences_store.h"

namespace casoru {

namespace picture_drafts {

using Json = nlohmann::ordered_json;

constexpr QRgb kDefaultColour = 0xFF4CAF50;
const char* const kDefaultColourText = "#00FF00";
// Where a stored list that is no JSON array goes before the first write
// replaces it, so a damaged list can still be looked at.
const char* const kUnreadableKey = "uploads_pending_v1_unreadable";

std::string s(const QString& text)
{
    return text.toStdString();
}

QString q(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

bool absent(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// The stored value of key as JSON: the text it holds parsed, or the value
// itself when it was stored as JSON already. Nothing for a missing, null or
// empty value; a discarded value for text that is not JSON.
std::optional<Json> storedJson(const PreferencesStore& store, const char* key)
{
    std::optional<Json> value;
    try {
        value = store.value(QString::fromLatin1(key));
    } catch (...) {
        return Json(Json::value_t::discarded);
    }
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        return value;
    const std::string& text = value->get_ref<const std::string&>();
    if (QString::fromStdString(text).trimmed().isEmpty())
        return std::nullopt;
    Json parsed = parseJsonBounded(std::string_view(text));
    if (parsed.is_null())
        return std::nullopt;
    return parsed;
}

bool storeJson(PreferencesStore& store, const char* key, const Json& value)
{
    try {
        store.setString(QString::fromLatin1(key), QString::fromStdString(value.dump()));
        return true;
    } catch (...) {
        return false;
    }
}

// Optional text: nothing when absent or null, the fallback for another kind.
bool readText(const Json& object, const char* key, QString* out)
{
    if (absent(object, key))
        return true;
    const Json& v = object.at(key);
    if (!v.is_string())
        return false;
    *out = q(v);
    return true;
}

bool readNumber(const Json& object, const char* key, double* out)
{
    if (absent(object, key))
        return true;
    const Json& v = object.at(key);
    if (!v.is_number())
        return false;
    *out = v.get<double>();
    return std::isfinite(*out);
}

std::optional<QList<Point>> readPoints(const Json& object, const char* key)
{
    QList<Point> points;
    if (absent(object, key))
        return points;
    const Json& list = object.at(key);
    if (!list.is_array())
        return std::nullopt;
    for (const Json& p : list) {
        if (!p.is_object() || !p.contains("x") || !p.contains("y") || !p["x"].is_number() || !p["y"].is_number())
            return std::nullopt;
        const Point point{p["x"].get<double>(), p["y"].get<double>()};
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return std::nullopt;
        points.append(point);
    }
    return points;
}

Json pointsJson(const QList<Point>& points)
{
    Json list = Json::array();
    for (const Point& p : points)
        list.push_back(Json{{"x", p.x}, {"y", p.y}});
    return list;
}

std::optional<QByteArray> readBase64(const QString& text)
{
    if (text.isEmpty())
        return QByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0)
        return std::nullopt;
    return *decoded;
}

bool isFace(const QString& type)
{
    return type.compare(QLatin1String("face"), Qt::CaseInsensitive) == 0;
}

// One stored record read by the rules of dialect; nothing when it does not read.
std::optional<PictureDraft> readRecord(const Json& record, PictureDrafts::Dialect dialect)
{
    if (!record.is_object())
        return std::nullopt;
    const bool uploads = dialect == PictureDrafts::Dialect::uploads;
    PictureDraft d;
    QString imageText;
    QString shape;
    QString editingId;
    const bool texts = readText(record, "id", &d.id) && readText(record, "label", &d.label) &&
        readText(record, "type", &d.type) && readText(record, "shape", &shape) &&
        readText(record, "image", &imageText) && readText(record, "editingId", &editingId);
    if (!texts)
        return std::nullopt;
    if (!readNumber(record, "drawWidth", &d.drawWidth) || !readNumber(record, "drawHeight", &d.drawHeight) ||
        !readNumber(record, "opacity", &d.opacity))
        return std::nullopt;
    std::optional<QList<Point>> points = readPoints(record, "points");
    std::optional<QByteArray> bytes = readBase64(imageText);
    if (!points || !bytes)
        return std::nullopt;
    d.points = *points;
    d.bytes = *bytes;
    if (!uploads && (d.label.isEmpty() || d.type.isEmpty() || d.bytes.isEmpty()))
        return std::nullopt;
    if (!absent(record, "shape"))
        d.shape = shape;
    else
        d.shape = !uploads && isFace(d.type) ? QStringLiteral("box") : QStringLiteral("region");
    // Each screen reads only its own colour key; the other's draft shows green.
    const char* colourKey = uploads ? "color" : "colorHex";
    QString colour = QString::fromLatin1(kDefaultColourText);
    if (!absent(record, colourKey) && record.at(colourKey).is_string())
        colour =
            uploads ? PictureDrafts::toHex(PictureDrafts::fromHex(q(record.at(colourKey)))) : q(record.at(colourKey));
    d.colorHex = colour;
    if (!absent(record, "editingId") && (uploads || !editingId.isEmpty()))
        d.editingId = editingId;
    return d;
}

Json encodeRecord(const PictureDraft& d, PictureDrafts::Dialect dialect)
{
    const QString image = QString::fromLatin1(d.bytes.toBase64());
    if (dialect == PictureDrafts::Dialect::uploads) {
        return Json{{"id", s(d.id)},
                    {"label", s(d.label)},
                    {"type", s(d.type)},
                    {"points", pointsJson(d.points)},
                    {"drawWidth", d.drawWidth},
                    {"drawHeight", d.drawHeight},
                    {"shape", s(d.shape)},
                    {"color", s(d.colorHex)},
                    {"opacity", d.opacity},
                    {"image", s(image)},
                    {"editingId", d.editingId ? Json(s(*d.editingId)) : Json(nullptr)}};
    }
    Json out{{"id", s(d.id)},
             {"label", s(d.label)},
             {"type", s(d.type)},
             {"image", s(image)},
             {"points", pointsJson(d.points)},
             {"drawWidth", d.drawWidth},
             {"drawHeight", d.drawHeight},
             {"shape", s(d.shape)},
             {"colorHex", s(d.colorHex)},
             {"opacity", d.opacity}};
    if (d.editingId && !d.editingId->isEmpty())
        out["editingId"] = s(*d.editingId);
    return out;
}

QString recordId(const Json& record)
{
    if (!record.is_object())
        return {};
    const auto it = record.find("id");
    return it != record.end() && it->is_string() ? q(*it) : QString();
}

int clampChannel(double fraction)
{
    return std::clamp(static_cast<int>(std::lround(fraction * 255.0)), 0, 255);
}

bool allHex(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    });
}

// A value as text for comparing labels: a text itself, null or absent
// empty, any other value its JSON form.
QString textForm(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? q(*it) : QString::fromStdString(it->dump());
}

bool sameLabel(const Json& object, const LabelType& label)
{
    return textForm(object, "label") == label.label && textForm(object, "type") == label.type;
}

}  // namespace picture_drafts

namespace pd = picture_drafts;

PictureDrafts::PictureDrafts(Dialect dialect, PreferencesStore* store) : dialect_(dialect), store_(store) {}

PreferencesStore& PictureDrafts::store() const
{
    return store_ ? *store_ : PreferencesStore::instance();
}

QString PictureDrafts::newId()
{
    // The other screen's ids count too: two drafts of one millisecond, or a
    // clock set back, must not share one.
    QSet<QString> taken = known_;
    if (std::optional<pd::Json> stored = pd::storedJson(store(), kPendingKey); stored && stored->is_array()) {
        for (const pd::Json& record : *stored)
            taken.insert(pd::recordId(record));
    }
    qint64 ms = Clock::instance().nowMs();
    while (taken.contains(QString::number(ms)))
        ++ms;
    const QString id = QString::number(ms);
    known_.insert(id);
    return id;
}

QList<PictureDraft> PictureDrafts::loadPending()
{
    unreadable_ = 0;
    QList<PictureDraft> drafts;
    std::optional<pd::Json> stored = pd::storedJson(store(), kPendingKey);
    if (!stored || !stored->is_array()) {
        unreadable_ = stored ? 1 : 0;
        return drafts;
    }
    // Ids first, so a record without one (or sharing one) is named the same by
    // both screens from now on.
    QSet<QString> seen;
    bool renamed = false;
    qint64 next = Clock::instance().nowMs();
    for (const pd::Json& record : *stored)
        seen.insert(pd::recordId(record));
    QSet<QString> used;
    for (pd::Json& record : *stored) {
        if (!record.is_object())
            continue;
        const QString id = pd::recordId(record);
        if (!id.isEmpty() && !used.contains(id)) {
            used.insert(id);
            continue;
        }
        if (!pd::absent(record, "id") && !record["id"].is_string())
            continue;  // a record of another kind keeps what it holds
        while (seen.contains(QString::number(next)) || known_.contains(QString::number(next)))
            ++next;
        const QString fresh = QString::number(next++);
        seen.insert(fresh);
        used.insert(fresh);
        record["id"] = pd::s(fresh);
        renamed = true;
    }
    if (renamed)
        pd::storeJson(store(), kPendingKey, *stored);
    for (const pd::Json& record : *stored) {
        std::optional<PictureDraft> d = pd::readRecord(record, dialect_);
        if (!d) {
            ++unreadable_;
            continue;
        }
        known_.insert(d->id);
        drafts.append(*d);
    }
    baselines_.clear();
    for (const PictureDraft& d : drafts)
        baselines_.insert(d.id, d);
    return drafts;
}

bool PictureDrafts::persistPending(QList<PictureDraft> drafts)
{
    for (PictureDraft& d : drafts) {
        if (d.id.isEmpty())
            d.id = newId();
    }
    pd::Json stored = pd::Json::array();
    if (std::optional<pd::Json> current = pd::storedJson(store(), kPendingKey)) {
        if (current->is_array()) {
            stored = std::move(*current);
        } else {
            // A list nobody can read is kept aside once rather than lost.
            try {
                if (std::optional<pd::Json> raw = store().value(QString::fromLatin1(kPendingKey)))
                    store().setValue(QString::fromLatin1(pd::kUnreadableKey), *raw);
            } catch (...) {
                return false;
            }
        }
    }
    QHash<QString, qsizetype> mine;
    for (qsizetype i = 0; i < drafts.size(); ++i)
        mine.insert(drafts[i].id, i);
    QSet<QString> written;
    pd::Json out = pd::Json::array();
    for (const pd::Json& record : stored) {
        const QString id = pd::recordId(record);
        const auto it = id.isEmpty() || written.contains(id) ? mine.constEnd() : mine.constFind(id);
        if (it != mine.constEnd()) {
            const PictureDraft& d = drafts[it.value()];
            const auto base = baselines_.constFind(id);
            // Unchanged here: the stored record stays, with whatever the
            // other screen wrote into it since.
            out.push_back(base != baselines_.constEnd() && *base == d ? record : pd::encodeRecord(d, dialect_));
            written.insert(id);
        } else if (!id.isEmpty() && known_.contains(id) && !written.contains(id)) {
            continue;  // removed by this screen
        } else {
            out.push_back(record);
        }
    }
    for (const PictureDraft& d : drafts) {
        if (!written.contains(d.id)) {
            out.push_back(pd::encodeRecord(d, dialect_));
            written.insert(d.id);
        }
    }
    if (!pd::storeJson(store(), kPendingKey, out))
        return false;
    baselines_.clear();
    for (const PictureDraft& d : drafts) {
        known_.insert(d.id);
        baselines_.insert(d.id, d);
    }
    return true;
}

QString PictureDrafts::canvasImagePath()
{
    return QDir(AppPaths::temporaryDir()).filePath(QStringLiteral("uploads_draft_image"));
}

bool PictureDrafts::saveCanvasDraft(const CanvasDraft& canvas, QSizeF areaSize)
{
    pd::Json draft{{"label", pd::s(canvas.label)}, {"type", pd::s(canvas.type)}};
    if (!canvas.image.isEmpty()) {
        const QString path = canvasImagePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (writeFileAtomically(path, canvas.image, QFile::ReadOwner | QFile::WriteOwner))
            draft["imagePath"] = pd::s(path);
        else
            draft["image"] = canvas.image.toBase64().toStdString();
    }
    const QSizeF basis = canvas.basis.value_or(areaSize);
    draft["points"] = pd::pointsJson(canvas.points);
    draft["editingId"] = canvas.editingId ? pd::Json(pd::s(*canvas.editingId)) : pd::Json(nullptr);
    draft["basisWidth"] = basis.width();
    draft["basisHeight"] = basis.height();
    draft["strokeWidth"] = canvas.strokeWidth;
    draft["drawMode"] = pd::s(canvas.drawMode);
    draft["color"] = pd::s(toHex(canvas.color));
    draft["opacity"] = canvas.opacity;
    return pd::storeJson(store(), kCanvasKey, draft);
}

std::optional<CanvasDraft> PictureDrafts::loadCanvasDraft(const CanvasDraft& current) const
{
    const std::optional<pd::Json> stored = pd::storedJson(store(), kCanvasKey);
    if (!stored || !stored->is_object())
        return std::nullopt;
    const pd::Json& d = *stored;
    const auto text = [&d](const char* key) -> std::optional<QString> {
        const auto it = d.find(key);
        if (it == d.end() || !it->is_string())
            return std::nullopt;
        return pd::q(*it);
    };
    const auto number = [&d](const char* key) -> std::optional<double> {
        const auto it = d.find(key);
        if (it == d.end() || !it->is_number())
            return std::nullopt;
        const double v = it->get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    };

    QByteArray image;
    // Only the draft's own file: the stored path names no other file to read.
    const QString path = text("imagePath").value_or(QString());
    if (!path.isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(canvasImagePath()).absoluteFilePath()) {
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly))
            image = file.readAll();
    }
    if (image.isEmpty()) {
        if (std::optional<QByteArray> inline_ = pd::readBase64(text("image").value_or(QString())))
            image = *inline_;
    }
    CanvasDraft out = current;
    out.image = image;
    if (std::optional<QString> v = text("label"))
        out.label = *v;
    if (std::optional<QString> v = text("type"))
        out.type = *v;
    if (!image.isEmpty()) {
        // The region and the stored picture it re-draws belong to the
        // picture: without it they restore as nothing.
        out.points = pd::readPoints(d, "points").value_or(QList<Point>());
        const std::optional<QString> editing = text("editingId");
        out.editingId = editing && !editing->isEmpty() ? editing : std::nullopt;
        const std::optional<double> bw = number("basisWidth");
        const std::optional<double> bh = number("basisHeight");
        out.basis = bw && bh && *bw > 0 && *bh > 0 ? std::optional<QSizeF>(QSizeF(*bw, *bh)) : std::nullopt;
    } else {
        out.points.clear();
        out.editingId.reset();
        out.basis.reset();
    }
    if (std::optional<double> v = number("strokeWidth"); v && *v >= 2 && *v <= 30)
        out.strokeWidth = *v;
    if (std::optional<QString> v = text("drawMode"); v && (*v == QLatin1String("box") || *v == QLatin1String("region")))
        out.drawMode = *v;
    if (std::optional<QString> v = text("color"); v && !v->isEmpty())
        out.color = fromHex(*v);
    if (std::optional<double> v = number("opacity"); v && *v >= 0.1 - 1e-9 && *v <= 0.9 + 1e-9)
        out.opacity = *v;
    return out;
}

void PictureDrafts::clearCanvasDraft()
{
    const std::optional<pd::Json> stored = pd::storedJson(store(), kCanvasKey);
    if (stored && stored->is_object()) {
        const auto it = stored->find("imagePath");
        if (it != stored->end() && it->is_string()) {
            const QString path = pd::q(*it);
            // The draft's own file only, never another one a stored path names.
            if (!path.isEmpty() &&
                QFileInfo(path).absoluteFilePath() == QFileInfo(canvasImagePath()).absoluteFilePath())
                QFile::remove(path);
        }
    }
    try {
        store().remove(QString::fromLatin1(kCanvasKey));
    } catch (...) {
    }
}

std::optional<QList<LabelType>> PictureDrafts::loadLabels() const
{
    const std::optional<pd::Json> stored = pd::storedJson(store(), kLabelsKey);
    if (!stored || !stored->is_array())
        return std::nullopt;
    QList<LabelType> labels;
    for (const pd::Json& item : *stored) {
        if (!item.is_object())
            return std::nullopt;
        LabelType lt;
        if (!pd::readText(item, "label", &lt.label) || !pd::readText(item, "type", &lt.type))
            return std::nullopt;
        labels.append(lt);
    }
    return labels;
}

bool PictureDrafts::persistLabels(const QList<LabelType>& labels)
{
    pd::Json list = pd::Json::array();
    for (const LabelType& lt : labels)
        list.push_back(pd::Json{{"label", pd::s(lt.label)}, {"type", pd::s(lt.type)}});
    return pd::storeJson(store(), kLabelsKey, list);
}

std::optional<LabelType> PictureDrafts::loadSelection() const
{
    const std::optional<pd::Json> stored = pd::storedJson(store(), kLastKey);
    if (!stored || !stored->is_object())
        return std::nullopt;
    LabelType lt{QString(), QStringLiteral("face")};
    if (!pd::readText(*stored, "label", &lt.label) || !pd::readText(*stored, "type", &lt.type))
        return std::nullopt;
    return lt;
}

bool PictureDrafts::persistSelection(const LabelType& selection)
{
    return pd::storeJson(store(), kLastKey,
                         pd::Json{{"label", pd::s(selection.label)}, {"type", pd::s(selection.type)}});
}

void PictureDrafts::purgeLabel(const LabelType& label)
{
    if (std::optional<pd::Json> known = pd::storedJson(store(), kLabelsKey); known && known->is_array()) {
        const bool objects =
            std::all_of(known->cbegin(), known->cend(), [](const pd::Json& e) { return e.is_object(); });
        if (objects) {
            pd::Json kept = pd::Json::array();
            for (const pd::Json& entry : *known) {
                if (!pd::sameLabel(entry, label))
                    kept.push_back(pd::Json{{"label", pd::s(pd::textForm(entry, "label"))},
                                            {"type", pd::s(pd::textForm(entry, "type"))}});
            }
            if (kept.size() != known->size())
                pd::storeJson(store(), kLabelsKey, kept);
        }
    }
    if (std::optional<pd::Json> pending = pd::storedJson(store(), kPendingKey); pending && pending->is_array()) {
        pd::Json kept = pd::Json::array();
        for (const pd::Json& record : *pending) {
            if (!record.is_object() || !pd::sameLabel(record, label))
                kept.push_back(record);
        }
        if (kept.size() != pending->size())
            pd::storeJson(store(), kPendingKey, kept);
    }
    for (const char* key : {kCanvasKey, kLastKey}) {
        const std::optional<pd::Json> entry = pd::storedJson(store(), key);
        if (!entry || !entry->is_object() || !pd::sameLabel(*entry, label))
            continue;
        try {
            store().remove(QString::fromLatin1(key));
        } catch (...) {
        }
    }
}

QString PictureDrafts::toHex(const QColor& color)
{
    const QColor c = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(pd::clampChannel(c.redF()), 2, 16, QLatin1Char('0'))
        .arg(pd::clampChannel(c.greenF()), 2, 16, QLatin1Char('0'))
        .arg(pd::clampChannel(c.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor PictureDrafts::fromHex(const QString& input)
{
    const QColor fallback = QColor::fromRgba(pd::kDefaultColour);
    const QString text = input.trimmed();
    if (text.isEmpty())
        return fallback;
    static const QRegularExpression colourCall(QStringLiteral("^Color\\((0x[0-9a-fA-F]+)\\)$"));
    static const QRegularExpression rgbCall(QStringLiteral("rgba?\\((\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})"));
    if (const QRegularExpressionMatch m = colourCall.match(text); m.hasMatch()) {
        // The low 32 bits are the last eight digits, however many there are.
        const QString digits = m.captured(1).mid(2).right(8);
        bool ok = false;
        const uint argb = digits.toUInt(&ok, 16);
        return ok ? QColor::fromRgba(argb) : fallback;
    }
    if (const QRegularExpressionMatch m = rgbCall.match(text); m.hasMatch()) {
        const auto channel = [&m](int i) { return std::clamp(m.captured(i).toInt(), 0, 255); };
        return QColor(channel(1), channel(2), channel(3));
    }
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex = hex.mid(2);
    if (hex.size() == 3)
        hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
    if ((hex.size() != 6 && hex.size() != 8) || !pd::allHex(hex))
        return fallback;
    bool ok = false;
    uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return fallback;
    if (hex.size() == 6)
        value |= 0xFF000000u;
    return QColor::fromRgba(value);
}

}  // namespace casoru
