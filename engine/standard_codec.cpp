/*
 * Turns Value trees into tagged bytes and back, and wraps them as method calls and replies. Writer
 * appends a tag, then a length or padding where the type needs one, then the content, recursing
 * for lists and maps. Reader walks the same layout from the front and throws CodecError when the
 * bytes run out or make no sense. The two must change together, padding included, since both
 * measure alignment from the start of the whole message.
 */
#include "engine/standard_codec.h"

#include <cstring>
#include <limits>

namespace engine {
namespace {

// These numbers are the wire format, so each must keep its meaning on both ends. Writer does not
// emit the typed number lists (9, 10, 11 and 14), but Reader accepts them and turns them into
// plain lists.
enum Tag : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 256;

class Writer {
public:
    QByteArray out;

    void byte(std::uint8_t b) { out.append(char(b)); }
    template <typename T>
    void raw(T v)
    {
        // The bytes go out in the host's own order with no swapping, so both ends must share it.
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        out.append(buf, sizeof(T));
    }
    // Lengths up to 253 fit in one byte; 254 and 255 announce a 16-bit or 32-bit length after
    // them. So 200 is the single byte 200, while 300 is the byte 254 and then 300 in two bytes.
    void size(std::size_t n)
    {
        if (n < 254) {
            byte(std::uint8_t(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(std::uint16_t(n));
        } else {
            if (n > std::numeric_limits<std::uint32_t>::max())
                throw CodecError("value too large to encode");
            byte(255);
            raw(std::uint32_t(n));
        }
    }
    // Padding counts from the start of the buffer, not of the value. In a successful reply holding
    // a double, the flag and the tag fill offsets 0 and 1, so six zero bytes follow and the number
    // starts at offset 8.
    void align(int a)
    {
        while (out.size() % a)
            byte(0);
    }
    void value(const Value& v)
    {
        const auto& s = v.storage();
        // The cases are positions in Value::Storage: reordering that variant without renumbering
        // them would write values under the wrong tags.
        switch (s.index()) {
        case 0: byte(kNull); break;
        case 1: byte(std::get<bool>(s) ? kTrue : kFalse); break;
        case 2:
            byte(kInt32);
            raw(std::get<std::int32_t>(s));
            break;
        case 3: {
            // A 5 held as int64 is therefore decoded as int32. asInt() hides the difference, but
            // operator== does not, because it also compares which type is held.
            const auto i = std::get<std::int64_t>(s);
            // Small values travel as 32-bit, as the decoder widens them again.
            if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
                byte(kInt32);
                raw(std::int32_t(i));
            } else {
                byte(kInt64);
                raw(i);
            }
            break;
        }
        case 4:
            byte(kFloat64);
            align(8);
            raw(std::get<double>(s));
            break;
        case 5: {
            const auto& str = std::get<std::string>(s);
            byte(kString);
            size(str.size());
            out.append(str.data(), qsizetype(str.size()));
            break;
        }
        case 6: {
            const auto& b = std::get<Bytes>(s);
            byte(kUint8List);
            size(b.size());
            out.append(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
            break;
        }
        case 7: {
            const auto& l = std::get<ValueList>(s);
            byte(kList);
            size(l.size());
            for (const auto& e : l)
                value(e);
            break;
        }
        case 8: {
            const auto& m = std::get<ValueMap>(s);
            byte(kMap);
            size(m.size());
            for (const auto& [k, e] : m) {
                value(k);
                value(e);
            }
            break;
        }
        }
    }
};

// Keeps a reference to the bytes, which must outlive it. Reads go through need() before pos_
// moves, so pos_ never passes the end and the remaining length is never negative.
class Reader {
public:
    explicit Reader(const QByteArray& b) : data_(b) {}

    bool atEnd() const { return pos_ == data_.size(); }
    std::uint8_t byte()
    {
        need(1);
        return std::uint8_t(data_[pos_++]);
    }
    template <typename T>
    T raw()
    {
        need(sizeof(T));
        T v;
        std::memcpy(&v, data_.constData() + pos_, sizeof(T));
        pos_ += qsizetype(sizeof(T));
        return v;
    }
    std::size_t size()
    {
        const auto b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return raw<std::uint16_t>();
        return raw<std::uint32_t>();
    }
    void align(int a)
    {
        // The outer modulo yields 0 at an aligned position: with a = 8, position 2 skips 6 bytes
        // and position 16 skips none. The skipped bytes are not compared with zero.
        const qsizetype pad = (a - pos_ % a) % a;
        need(std::size_t(pad));
        pos_ += pad;
    }
    Value value(int depth = 0)
    {
        // The outermost value has depth 0, so values may lie up to 256 levels below it; one level
        // more throws.
        if (depth > kMaxDepth)
            throw CodecError("message nested too deeply");
        const auto tag = byte();
        switch (tag) {
        case kNull: return {};
        case kTrue: return true;
        case kFalse: return false;
        case kInt32: return raw<std::int32_t>();
        case kInt64: return raw<std::int64_t>();
        case kFloat64: align(8); return raw<double>();
        case kString: {
            const auto n = size();
            need(n);
            std::string s(data_.constData() + pos_, n);
            pos_ += qsizetype(n);
            return s;
        }
        case kUint8List: {
            const auto n = size();
            need(n);
            const auto* p = reinterpret_cast<const std::uint8_t*>(data_.constData() + pos_);
            pos_ += qsizetype(n);
            return Bytes(p, p + n);
        }
        case kInt32List: return typedList<std::int32_t>(4);
        case kInt64List: return typedList<std::int64_t>(8);
        case kFloat64List: return typedList<double>(8);
        case kFloat32List: return typedList<float>(4);
        case kList: {
            const auto n = size();
            // Each element takes at least one byte: refuse counts the message cannot hold.
            need(n);
            ValueList l;
            l.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                l.push_back(value(depth + 1));
            return l;
        }
        case kMap: {
            const auto n = size();
            // An entry takes at least one byte for its key and one for its value. Checking before
            // reserve() keeps a false count from claiming a huge block of memory.
            need(n * 2);
            ValueMap m;
            m.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Two statements fix the reading order; as arguments of a single call, key and
                // value could be read in either order.
                Value k = value(depth + 1);
                Value v = value(depth + 1);
                m.emplace_back(std::move(k), std::move(v));
            }
            return m;
        }
        default: throw CodecError("unknown value type " + std::to_string(tag));
        }
    }

private:
    template <typename T>
    Value typedList(int alignment)
    {
        const auto n = size();
        align(alignment);
        // A rough bound comes first so that the multiplication below cannot wrap. For 8-byte
        // elements in a 20-byte message it lets a count of 3 through (20 / 8 + 1), and need(24)
        // then refuses it.
        if (n > std::size_t(data_.size()) / sizeof(T) + 1)
            throw CodecError("message truncated");
        need(n * sizeof(T));
        ValueList l;
        l.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const T v = raw<T>();
            if constexpr (std::is_floating_point_v<T>)
                l.emplace_back(double(v));
            else
                l.emplace_back(v);
        }
        return l;
    }
    void need(std::size_t n) const
    {
        if (n > std::size_t(data_.size() - pos_))
            throw CodecError("message truncated");
    }

    const QByteArray& data_;
    qsizetype pos_ = 0;
};

}  // namespace

namespace StandardCodec {

QByteArray encode(const Value& v)
{
    Writer w;
    w.value(v);
    return w.out;
}

Value decode(const QByteArray& bytes)
{
    Reader r(bytes);
    Value v = r.value();
    if (!r.atEnd())
        throw CodecError("trailing bytes after value");
    return v;
}

QByteArray encodeMethodCall(const MethodCall& call)
{
    Writer w;
    w.value(Value(call.method));
    // Written even when null, because decodeMethodCall() reads two values and throws if the
    // message ends after the name.
    w.value(call.arguments);
    return w.out;
}

MethodCall decodeMethodCall(const QByteArray& bytes)
{
    Reader r(bytes);
    Value name = r.value();
    if (!name.isString())
        throw CodecError("method name is not text");
    Value args = r.value();
    if (!r.atEnd())
        throw CodecError("trailing bytes after method call");
    return {name.asString(), std::move(args)};
}

QByteArray encodeSuccess(const Value& result)
{
    Writer w;
    w.byte(0);
    w.value(result);
    return w.out;
}

QByteArray encodeError(const std::string& code, const std::string& message, const Value& details)
{
    Writer w;
    w.byte(1);
    w.value(Value(code));
    // An empty message travels as null, which decodeReply() turns back into empty text.
    w.value(message.empty() ? Value() : Value(message));
    w.value(details);
    return w.out;
}

MethodResponse decodeReply(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return MethodResponse::notImplemented();
    Reader r(bytes);
    const auto flag = r.byte();
    if (flag == 0) {
        Value v = r.value();
        if (!r.atEnd())
            throw CodecError("trailing bytes after reply");
        return MethodResponse::success(std::move(v));
    }
    if (flag == 1) {
        Value code = r.value();
        Value message = r.value();
        Value details = r.value();
        if (!r.atEnd())
            throw CodecError("trailing bytes after reply");
        // Without this check asString() would throw std::bad_variant_access on another type, which
        // a caller catching CodecError would miss.
        if (!code.isString() || !(message.isNull() || message.isString()))
            throw CodecError("corrupt error reply");
        return MethodResponse::error(code.asString(), message.isNull() ? std::string() : message.asString(),
                                     std::move(details));
    }
    throw CodecError("corrupt reply envelope");
}

}  // namespace StandardCodec
}  // namespace engine
