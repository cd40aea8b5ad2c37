#include "app/shared/utils/json_read.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace casoru {

QString toIsoUtc(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<QDateTime> parseIsoTime(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    if (!m.captured(7).isEmpty())
        ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime tod(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!tod.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    QDateTime utc(date, tod, Qt::UTC);
    return utc.addSecs(-offsetSeconds);
}

namespace jsonread {

namespace {
std::string otherCase(std::string_view name)
{
    std::string s(name);
    if (s.empty())
        return s;
    const char c = s[0];
    if (c >= 'a' && c <= 'z')
        s[0] = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
        s[0] = static_cast<char>(c - 'A' + 'a');
    return s;
}

const Json* findOne(const Json& obj, std::string_view name)
{
    auto it = obj.find(std::string(name));
    if (it != obj.end() && !it->is_null())
        return &*it;
    it = obj.find(otherCase(name));
    if (it != obj.end() && !it->is_null())
        return &*it;
    return nullptr;
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}
}  // namespace

const Json* find(const Json& obj, Names names)
{
    if (!obj.is_object())
        return nullptr;
    for (std::string_view name : names) {
        if (const Json* v = findOne(obj, name))
            return v;
    }
    return nullptr;
}

const Json* firstPresent(const Json& obj, Names names)
{
    if (!obj.is_object())
        return nullptr;
    for (std::string_view name : names) {
        const auto it = obj.find(name);
        if (it != obj.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

std::optional<QString> asString(const Json& v)
{
    if (v.is_string())
        return qstr(v.get<std::string>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number_integer())
        return v.is_number_unsigned() ? QString::number(v.get<quint64>()) : QString::number(v.get<qint64>());
    if (v.is_number_float())
        return qstr(v.dump());
    return std::nullopt;
}

std::optional<qint64> asInt(const Json& v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    std::optional<double> d;
    if (v.is_number_float())
        d = v.get<double>();
    else if (v.is_string()) {
        bool ok = false;
        const qint64 i = qstr(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return i;
        d = parseNumber(qstr(v.get<std::string>()));
    }
    if (d && std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) < 9.0e18)
        return static_cast<qint64>(*d);
    return std::nullopt;
}

std::optional<double> asDouble(const Json& v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string())
        return parseNumber(qstr(v.get<std::string>()));
    return std::nullopt;
}

std::optional<bool> asBool(const Json& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number()) {
        const double d = v.get<double>();
        if (d == 1)
            return true;
        if (d == 0)
            return false;
        return std::nullopt;
    }
    if (v.is_string()) {
        const QString s = qstr(v.get<std::string>()).trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes") ||
            s == QLatin1String("on"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0") || s == QLatin1String("no") ||
            s == QLatin1String("off"))
            return false;
    }
    return std::nullopt;
}

std::optional<QDateTime> asTime(const Json& v)
{
    std::optional<double> epoch;
    if (v.is_number()) {
        epoch = v.get<double>();
    } else if (v.is_string()) {
        const QString s = qstr(v.get<std::string>()).trimmed();
        if (auto iso = parseIsoTime(s))
            return iso;
        epoch = parseNumber(s);
    }
    if (!epoch)
        return std::nullopt;
    // Epoch values above 1e11 can only be milliseconds (1e11 s is year 5138).
    const double ms = std::fabs(*epoch) >= 1e11 ? *epoch : *epoch * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > 8.0e15)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)), Qt::UTC);
}

std::optional<QString> str(const Json& obj, Names names)
{
    const Json* v = find(obj, names);
    return v ? asString(*v) : std::nullopt;
}

QString strOr(const Json& obj, Names names, const QString& fallback)
{
    return str(obj, names).value_or(fallback);
}

std::optional<qint64> integer(const Json& obj, Names names)
{
    const Json* v = find(obj, names);
    return v ? asInt(*v) : std::nullopt;
}

std::optional<double> number(const Json& obj, Names names)
{
    const Json* v = find(obj, names);
    return v ? asDouble(*v) : std::nullopt;
}

std::optional<bool> boolean(const Json& obj, Names names)
{
    const Json* v = find(obj, names);
    return v ? asBool(*v) : std::nullopt;
}

bool boolOr(const Json& obj, Names names, bool fallback)
{
    return boolean(obj, names).value_or(fallback);
}

std::optional<QDateTime> time(const Json& obj, Names names)
{
    const Json* v = find(obj, names);
    return v ? asTime(*v) : std::nullopt;
}

const Json* object(const Json& obj, Names names)
{
    const Json* v = find(obj, names);
    return v && v->is_object() ? v : nullptr;
}

Json list(const Json& v, Names names)
{
    if (v.is_array())
        return v;
    if (v.is_object()) {
        for (std::string_view wrapper : {"value", "items", "data"}) {
            const Json* inner = findOne(v, wrapper);
            if (inner && inner->is_array())
                return *inner;
        }
        for (std::string_view name : names) {
            const Json* inner = findOne(v, name);
            if (inner && inner->is_array())
                return *inner;
        }
        // An envelope's data may itself wrap the list: {"data": {"items": [...]}}.
        for (std::string_view wrapper : {"value", "items", "data"}) {
            const Json* inner = findOne(v, wrapper);
            if (inner && inner->is_object()) {
                Json nested = list(*inner, names);
                if (!nested.empty())
                    return nested;
            }
        }
    }
    return Json::array();
}

}  // namespace jsonread
}  // namespace casoru
