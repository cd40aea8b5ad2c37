#pragma once
// The values that cross a method channel. Every value is encoded on one side
// and decoded on the other, so neither side ever shares the other's copy.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <QVariant>

namespace engine {

class Value;
using ValueList = std::vector<Value>;
// Maps keep their entries in insertion order and allow keys of any type.
using ValueMap = std::vector<std::pair<Value, Value>>;
using Bytes = std::vector<std::uint8_t>;

class Value {
public:
    using Storage =
        std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, Bytes, ValueList, ValueMap>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(std::int32_t i) : v_(i) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(ValueList l) : v_(std::move(l)) {}
    Value(ValueMap m) : v_(std::move(m)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInt() const { return std::holds_alternative<std::int32_t>(v_) || std::holds_alternative<std::int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isNumber() const { return isInt() || isReal(); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isBytes() const { return std::holds_alternative<Bytes>(v_); }
    bool isList() const { return std::holds_alternative<ValueList>(v_); }
    bool isMap() const { return std::holds_alternative<ValueMap>(v_); }

    bool asBool() const { return std::get<bool>(v_); }
    std::int64_t asInt() const;
    double asReal() const;
    const std::string& asString() const { return std::get<std::string>(v_); }
    const Bytes& asBytes() const { return std::get<Bytes>(v_); }
    const ValueList& asList() const { return std::get<ValueList>(v_); }
    const ValueMap& asMap() const { return std::get<ValueMap>(v_); }
    ValueList& asList() { return std::get<ValueList>(v_); }
    ValueMap& asMap() { return std::get<ValueMap>(v_); }

    // The entry under a text key of a map, or nullptr (also when this is no map).
    const Value* find(std::string_view key) const;

    const Storage& storage() const { return v_; }
    bool operator==(const Value& o) const { return v_ == o.v_; }

    // Conversions for Qt code: maps with text keys become QVariantMap, other
    // maps a QVariantList of [key, value] pairs.
    QVariant toVariant() const;
    static Value fromVariant(const QVariant& v);

private:
    Storage v_;
};

}  // namespace engine
