/*
 * Checks that secrets are masked in plain text and in JSON while the text around them stays the
 * same. A table of inputs goes through redactSensitiveText, one test per row. The JSON tests cover
 * the two other outputs: redactSensitive flattens a value into one line of text, and redactJson
 * returns JSON of the same shape. Both mask by field name and also look for secrets inside the
 * string values of other fields.
 */
#include <gtest/gtest.h>

#include "app/services/diagnostics/redaction.h"
#include "tests/support/case_name.h"

using namespace casoru;
using json = nlohmann::ordered_json;

namespace {

// The mask takes the place of the whole value, quotes included, so a masked JSON text such as
// {"token":«redacted»} no longer parses as JSON.
const QString R = QStringLiteral("«redacted»");

struct TextCase {
    const char* input;
    QString expected;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter, so a
// failing row shows its input instead of raw bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class RedactTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RedactTextTest, MasksSecrets)
{
    EXPECT_EQ(redactSensitiveText(QString::fromUtf8(GetParam().input)), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Table, RedactTextTest,
                         ::testing::Values(
                             // The word after "Bearer" is kept as written; the header name rule then
                             // masks the word as well.
                             TextCase{"Authorization: Bearer a.b.c", "Authorization: " + R + " " + R},
                             TextCase{"sent bearer abc-DEF_123== to host", "sent bearer " + R + " to host"},
                             TextCase{"https://h/cb?code=123&x=1", "https://h/cb?code=" + R + "&x=1"},
                             TextCase{R"({"token":"abc","x":1})", R"({"token":)" + R + R"(,"x":1})"},
                             TextCase{R"({"access_token": "abc"})", R"({"access_token": )" + R + "}"},
                             // A quoted value with blanks is masked up to its closing quote, escapes included.
                             TextCase{R"(password: "my secret pw" next)", "password: " + R + " next"},
                             TextCase{R"({"password":"a\"b c","u":"x"})", R"({"password":)" + R + R"(,"u":"x"})"},
                             // No word boundary before the name: longer keys ending in a name count.
                             TextCase{"statuscode=500 bypass: x", "statuscode=" + R + " bypass: " + R},
                             TextCase{"PWD=hunter2", "PWD=" + R}, TextCase{"api_key = k1", "api_key = " + R},
                             TextCase{"code_verifier=v&state=s", "code_verifier=" + R + "&state=s"},
                             // A JWT anywhere, without any key or Bearer before it.
                             TextCase{"Invalid token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_1 for user",
                                      "Invalid token " + R + " for user"},
                             TextCase{"nothing to see here", "nothing to see here"}, TextCase{"", ""}),
                         [](const auto& info) { return casoru::testing::caseName(info.index, info.param.input); });

TEST(RedactSensitive, MapKeepsKeysAndMasksSensitiveOnes)
{
    // With ordered_json the keys stay in the order written here, and the expected text depends on
    // it. The nested braces become an object, since each inner pair starts with a string, while
    // {1, "Bearer xyz"} becomes an array.
    const json map = {{"Refresh-Token", 5},        {"user", "bob"},        {"nested", {{"api key", "k"}, {"n", 1}}},
                      {"list", {1, "Bearer xyz"}}, {"note", "Bearer qqq"}, {"flag", true}};
    // The number 5 is masked too: the field name decides, whatever the type of the value. Under
    // "note", an ordinary name, the word Bearer stays and just the token goes.
    EXPECT_EQ(redactSensitive(map),
              "{Refresh-Token: " + R + ", user: bob, nested: {api key: " + R + ", n: 1}, list: [1, Bearer " + R +
                  "], note: Bearer " + R + ", flag: true}");
}

TEST(RedactJson, KeepsStructureForExtras)
{
    const json extra = {{"path", "/cb?code=9&a=1"},
                        {"WiFi_Password", "x y"},
                        {"n", 3},
                        {"inner", {{"secret", 1}}},
                        {"arr", {"eyJa.eyJb.c"}}};
    // The number under "secret" comes back as the mask string, so a masked field can change its
    // JSON type.
    const json out = redactJson(extra);
    EXPECT_EQ(out["path"], "/cb?code=«redacted»&a=1");
    EXPECT_EQ(out["WiFi_Password"], "«redacted»");
    EXPECT_EQ(out["n"], 3);
    EXPECT_EQ(out["inner"]["secret"], "«redacted»");
    // Neither the key "arr" nor a Bearer prefix marks this value; the three dotted parts starting
    // with eyJ are enough.
    EXPECT_EQ(out["arr"][0], "«redacted»");
    // Key order is kept.
    EXPECT_EQ(out.begin().key(), "path");
}

TEST(NormalizeFieldName, StripsSeparatorsAndCase)
{
    EXPECT_EQ(normalizeFieldName(QStringLiteral("Refresh-Token")), QStringLiteral("refreshtoken"));
    // Outer blanks, the underscore and the capitals all go: " API_Key " becomes "apikey".
    EXPECT_EQ(normalizeFieldName(QStringLiteral(" API_Key ")), QStringLiteral("apikey"));
    EXPECT_TRUE(isSensitiveFieldName(QStringLiteral("Code_Verifier")));
    EXPECT_FALSE(isSensitiveFieldName(QStringLiteral("userId")));
}

}  // namespace
