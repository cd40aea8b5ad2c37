/*
 * Encodes values to bytes, decodes them and expects an equal value, then gives the decoder damaged
 * bytes and expects a CodecError. The round trips run from one table through a parameterised test,
 * while the method calls and replies are tested as envelopes around the same value encoding.
 * Because both directions come from the same codec, a round trip shows that they agree but not
 * what the bytes are; the messages written out by hand tie the tests to the byte layout. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/standard_codec.h"

using engine::Bytes;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;
namespace codec = engine::StandardCodec;

namespace {

// Fills n bytes with a fixed pattern: 3, 10, 17 and so on, wrapping at 256. As 7 and 256 have no
// common factor, 256 bytes pass before the pattern repeats, so a lost or shifted byte changes the
// result.
Bytes bytesOf(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(i * 7 + 3);
    return b;
}

// One case of the table. The name becomes part of the test's name, so it must be unique and use
// only letters, digits and underscores.
struct RoundTrip {
    const char* name;
    Value value;
};

// GoogleTest finds this function by the argument's type and prints the short name, where it would
// otherwise dump the bytes of the whole struct.
void PrintTo(const RoundTrip& r, std::ostream* os)
{
    *os << r.name;
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesToAnEqualValue)
{
    const Value& v = GetParam().value;
    EXPECT_EQ(codec::decode(codec::encode(v)), v);
}

// Several cases sit at the limits of the size field: 253 is the largest size that fits in one
// byte, 254 needs the two-byte form, and 70000 and 300000 exceed 65535 and need four bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(RoundTrip{"null", Value()}, RoundTrip{"true", Value(true)}, RoundTrip{"false", Value(false)},
                      RoundTrip{"int32_min", Value(std::numeric_limits<std::int32_t>::min())},
                      RoundTrip{"int64_max", Value(std::numeric_limits<std::int64_t>::max())},
                      RoundTrip{"int64_negative", Value(std::int64_t(-5'000'000'000LL))},
                      RoundTrip{"real", Value(-0.125)},
                      RoundTrip{"real_after_odd_offset", Value(ValueList{Value("abc"), Value(3.5)})},
                      RoundTrip{"empty_text", Value("")}, RoundTrip{"non_ascii_text", Value("aé€ы😀")},
                      RoundTrip{"long_text", Value(std::string(70000, 'x'))}, RoundTrip{"empty_bytes", Value(Bytes{})},
                      RoundTrip{"bytes_253", Value(bytesOf(253))}, RoundTrip{"bytes_254", Value(bytesOf(254))},
                      RoundTrip{"large_bytes", Value(bytesOf(300000))}, RoundTrip{"empty_list", Value(ValueList{})},
                      RoundTrip{"empty_map", Value(ValueMap{})},
                      RoundTrip{"nested_map",
                                Value(ValueMap{
                                    {Value("k"), Value("pointerMove")},
                                    {Value(std::int32_t(7)), Value(ValueList{Value(1.5), Value(), Value(bytesOf(3))})},
                                    {Value(true), Value(ValueMap{{Value("inner"), Value(std::int64_t(1) << 40)}})},
                                })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, SixtyFourBitIntegersKeepEveryBit)
{
    // A detour through double would lose the low bits: near 2^62 doubles are 1024 apart, so the
    // added 12345 would come back as 12288.
    const std::int64_t big = (std::int64_t(1) << 62) + 12345;
    const Value back = codec::decode(codec::encode(Value(big)));
    ASSERT_TRUE(back.isInt());
    EXPECT_EQ(back.asInt(), big);
}

TEST(Codec, RejectsEveryTruncationOfAMessage)
{
    // The map mixes multi-byte text, a real and a byte block longer than 253, so the cuts fall
    // inside characters, numbers and a long size field as well as between values. Length 0 must be
    // rejected too.
    const QByteArray full = codec::encode(
        Value(ValueMap{{Value("t"), Value("aé€")}, {Value("n"), Value(2.5)}, {Value("b"), Value(bytesOf(300))}}));
    for (qsizetype n = 0; n < full.size(); ++n)
        EXPECT_THROW(codec::decode(full.left(n)), engine::CodecError) << "length " << n;
}

TEST(Codec, RejectsCorruptMessages)
{
    // The lengths are given explicitly so that each message has exactly the bytes meant. The last
    // literal is split in two because "ab" are hex digits and would otherwise be read as part of
    // the \x05 escape. In the map case 0xFE announces a two-byte count of 65535, with no entry
    // after it.
    const std::vector<QByteArray> corrupt = {
        QByteArray("\x63", 1),                      // unknown type
        QByteArray("\x01\x01", 2),                  // trailing byte
        QByteArray("\x0c\xff\xff\xff\xff\x7f", 6),  // list claims 4G elements
        QByteArray("\x0d\xfe\xff\xff", 4),          // map claims more entries than bytes
        QByteArray("\x07\x05"
                   "ab",
                   4),  // text shorter than its size
    };
    for (const auto& m : corrupt)
        EXPECT_THROW(codec::decode(m), engine::CodecError) << m.toHex().toStdString();
}

TEST(Codec, RejectsPathologicalNesting)
{
    QByteArray deep;
    // Each round opens a list with one element, the next list. The counts are all truthful and the
    // null at the end completes the message, so only a limit on depth can reject it. Plain
    // recursion without a limit could use up the stack.
    for (int i = 0; i < 100000; ++i)
        deep.append("\x0c\x01", 2);
    deep.append('\0');
    EXPECT_THROW(codec::decode(deep), engine::CodecError);
}

TEST(Codec, MethodCallAndRepliesRoundTrip)
{
    const auto call =
        codec::decodeMethodCall(codec::encodeMethodCall({"inject", Value(ValueMap{{Value("k"), Value("text")}})}));
    EXPECT_EQ(call.method, "inject");
    // find returns a pointer that is null when the key is absent.
    ASSERT_NE(call.arguments.find("k"), nullptr);

    const auto ok = codec::decodeReply(codec::encodeSuccess(Value(true)));
    EXPECT_EQ(ok.kind, engine::MethodResponse::Kind::Success);
    EXPECT_EQ(ok.result, Value(true));

    const auto err = codec::decodeReply(codec::encodeError("bad", "went wrong", Value(std::int32_t(3))));
    EXPECT_EQ(err.kind, engine::MethodResponse::Kind::Error);
    EXPECT_EQ(err.code, "bad");
    EXPECT_EQ(err.message, "went wrong");
    EXPECT_EQ(err.details, Value(std::int32_t(3)));

    // An empty reply is a valid answer meaning that the method is not implemented, although decode
    // itself rejects empty input.
    EXPECT_EQ(codec::decodeReply(QByteArray()).kind, engine::MethodResponse::Kind::NotImplemented);
    // The first byte of a reply tells success from error, and 5 is neither. In the next check the
    // bytes are a valid value, but an integer can't stand where the method name belongs.
    EXPECT_THROW(codec::decodeReply(QByteArray("\x05", 1)), engine::CodecError);
    EXPECT_THROW(codec::decodeMethodCall(codec::encode(Value(std::int32_t(1)))), engine::CodecError);
}

}  // namespace
