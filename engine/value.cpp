/*
 * Reads numbers and map entries out of a Value and converts whole trees to and from QVariant. Both
 * conversions recurse through lists and maps, toVariant() by visiting the held type and
 * fromVariant() by switching on the Qt type id. A round trip may change the shape: a map with a
 * key that is not text becomes a list of pairs, and comes back as a list.
 */
#include "engine/value.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace engine {

std::int64_t Value::asInt() const
{
    if (auto p = std::get_if<std::int32_t>(&v_))
        return *p;
    // Any other held type, bool included, throws std::bad_variant_access; asReal() passes that on
    // for values that are not numbers.
    return std::get<std::int64_t>(v_);
}

double Value::asReal() const
{
    if (auto p = std::get_if<double>(&v_))
        return *p;
    return static_cast<double>(asInt());
}

const Value* Value::find(std::string_view key) const
{
    auto m = std::get_if<ValueMap>(&v_);
    if (!m)
        return nullptr;
    // A linear scan in insertion order, so the first of several equal keys wins. The pointer leads
    // into this value's own storage and must not be used after the map is changed or destroyed.
    for (const auto& [k, v] : *m)
        if (k.isString() && k.asString() == key)
            return &v;
    return nullptr;
}

QVariant Value::toVariant() const
{
    struct Visitor {
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(std::int32_t i) const { return i; }
        QVariant operator()(std::int64_t i) const { return QVariant::fromValue<qint64>(i); }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const std::string& s) const { return QString::fromStdString(s); }
        QVariant operator()(const Bytes& b) const
        {
            return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
        }
        QVariant operator()(const ValueList& l) const
        {
            QVariantList out;
            out.reserve(qsizetype(l.size()));
            for (const auto& v : l)
                out.push_back(v.toVariant());
            return out;
        }
        QVariant operator()(const ValueMap& m) const
        {
            // Stays true for an empty map, which thus becomes an empty QVariantMap and not a list.
            bool textKeys = true;
            for (const auto& kv : m)
                textKeys = textKeys && kv.first.isString();
            if (textKeys) {
                QVariantMap out;
                // QVariantMap sorts by key and insert() replaces, so insertion order is lost and
                // the last of several equal keys wins, unlike in find().
                for (const auto& [k, v] : m)
                    out.insert(QString::fromStdString(k.asString()), v.toVariant());
                return out;
            }
            // One key of another type sends the whole map here: {1: "a", "b": 2} becomes [[1,
            // "a"], ["b", 2]].
            QVariantList out;
            for (const auto& [k, v] : m)
                out.push_back(QVariantList{k.toVariant(), v.toVariant()});
            return out;
        }
    };
    return std::visit(Visitor{}, v_);
}

Value Value::fromVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort: return std::int32_t(v.toInt());
    // Unsigned 32-bit values go to int64 because their upper half, such as 4294967295, does not
    // fit in int32.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return std::int64_t(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return Bytes(b.begin(), b.end());
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        ValueList out;
        for (const auto& e : v.toList())
            out.push_back(fromVariant(e));
        return out;
    }
    case QMetaType::QVariantMap: {
        ValueMap out;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            out.emplace_back(Value(it.key().toStdString()), fromVariant(it.value()));
        return out;
    }
    case QMetaType::QVariantHash: {
        ValueMap out;
        const QVariantHash m = v.toHash();
        for (auto it = m.begin(); it != m.end(); ++it)
            out.emplace_back(Value(it.key().toStdString()), fromVariant(it.value()));
        return out;
    }
    default: return Value(v.toString().toStdString());
    }
}

}  // namespace engine
