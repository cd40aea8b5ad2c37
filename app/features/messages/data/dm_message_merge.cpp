#include "app/features/messages/data/dm_message_merge.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/clock.h"
#include "app/shared/utils/text_hash.h"

namespace casoru::messages {

namespace {

// Milliseconds of a JSON number, a fraction cut; none when it is not finite
// or beyond the range of dates (a peer's value must not make a sort throw).
std::optional<qint64> msOfNumber(const Json& v)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(kMaxDateMs))
            return std::nullopt;
        return qint64(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i > kMaxDateMs || i < -kMaxDateMs)
            return std::nullopt;
        return qint64(i);
    }
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        if (!std::isfinite(d) || std::fabs(d) > double(kMaxDateMs))
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

std::optional<qint64> msOfDigits(const QString& text)
{
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    if (!ok || ms > kMaxDateMs || ms < -kMaxDateMs)
        return std::nullopt;
    return ms;
}

// "b=<hash of the text>" and "a=<length>:<hash of the audio>", each only
// when there is such content; two copies of one message without ids match
// only when they say the same.
QString contentSignature(const Json& message)
{
    QStringList parts;
    const QString text = dmValueText(dmFirstField(message, {"body", "text"})).trimmed();
    if (!text.isEmpty())
        parts << QStringLiteral("b=") + QString::number(textHash(text));
    const QString audio = dmValueText(dmFirstField(message, {"audio", "voice", "audioBase64"}));
    if (!audio.isEmpty())
        parts << QStringLiteral("a=%1:%2").arg(audio.size()).arg(textHash(audio));
    return parts.join(QLatin1Char(','));
}

}  // namespace

const Json* dmField(const Json& value, const char* key)
{
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(key);
    if (it == value.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json* dmFirstField(const Json& value, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const Json* found = dmField(value, key))
            return found;
    }
    return nullptr;
}

QString dmValueText(const Json* value)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string&>());
    return QString::fromStdString(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QDateTime> dmParseIsoDateTime(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d)(?::(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)? ?([zZ]|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        const QDateTime local(date, time, Qt::LocalTime);
        return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
    }
    int offsetSeconds = 0;
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

std::optional<QDateTime> dmDateTimeFromMs(qint64 ms)
{
    if (ms > kMaxDateMs || ms < -kMaxDateMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QString dmMessageKey(const Json& message)
{
    if (!message.is_object())
        return {};
    for (const char* id : {"messageId", "id", "localId"}) {
        const QString text = dmValueText(dmField(message, id)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    QString key = dmValueText(dmField(message, "from")).trimmed() + QLatin1Char('|') +
        dmValueText(dmField(message, "to")).trimmed() + QLatin1Char('|');
    if (const Json* time = dmField(message, "timestamp"))
        key += dmValueText(time);
    else
        key += QString::number(Clock::instance().nowMs());
    const QString signature = contentSignature(message);
    if (!signature.isEmpty())
        key += QLatin1Char('|') + signature;
    return key;
}

qint64 dmMessageTimestampMs(const Json& value)
{
    if (value.is_number())
        return msOfNumber(value).value_or(0);
    const QString text = dmValueText(value).trimmed();
    if (text.isEmpty())
        return 0;
    if (const auto time = dmParseIsoDateTime(text))
        return time->toMSecsSinceEpoch();
    return msOfDigits(text).value_or(0);
}

QDateTime dmMessageTimestamp(const Json& value)
{
    return QDateTime::fromMSecsSinceEpoch(dmMessageTimestampMs(value), Qt::LocalTime);
}

std::vector<Json> dmMergeNewestFirst(const std::vector<Json>& existing, const std::vector<Json>& incoming)
{
    std::vector<Json> result;
    result.reserve(existing.size() + incoming.size());
    QHash<QString, std::size_t> position;
    position.reserve(qsizetype(existing.size() + incoming.size()));

    const auto feed = [&](const Json& message) {
        const QString key = dmMessageKey(message);
        if (key.isEmpty()) {
            result.push_back(message);
            return;
        }
        const auto found = position.constFind(key);
        if (found == position.constEnd()) {
            position.insert(key, result.size());
            result.push_back(message);
            return;
        }
        Json& held = result[*found];
        for (const auto& [name, value] : message.items())
            held[name] = value;
    };
    for (const Json& message : existing)
        feed(message);
    for (const Json& message : incoming)
        feed(message);
    return std::move(dmSortNewestFirst(result));
}

std::vector<Json>& dmSortNewestFirst(std::vector<Json>& messages)
{
    // Each time is read once: parsing inside the comparison would cost a
    // text parse per comparison on threads of thousands of messages.
    std::vector<std::pair<qint64, std::size_t>> order;
    order.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json* time = dmField(messages[i], "timestamp");
        order.emplace_back(time ? dmMessageTimestampMs(*time) : 0, i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Json> sorted;
    sorted.reserve(messages.size());
    for (const auto& [ms, i] : order)
        sorted.push_back(std::move(messages[i]));
    messages = std::move(sorted);
    return messages;
}

}  // namespace casoru::messages
