/*
 * Turns a spoken or typed phrase, English or Persian, into an app action or a device switch by
 * fixed phrase lists, without a model. Text is first normalised to lower-case words with single
 * spaces, and the lists rely on that form. App commands try the settings first, then the intent
 * rows in order, then calls, and the first match wins. Device commands take a separate path that
 * finds on or off and keeps the remaining words as the device name. The public functions share one
 * pattern set, compiled on first use and constant afterwards.
 */
#include "app/features/ai_actions/domain/voice_command_matcher.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace casoru {

namespace voicematch {

using MatchJson = nlohmann::ordered_json;

// Phrases of one list, in both languages, as one pattern each: English where
// no letter a-z touches the phrase, Persian between spaces or the ends.
class PhraseSet {
public:
    // Matches nothing: the flags stay false, although an empty QRegularExpression by itself would
    // match any text.
    PhraseSet() = default;
    // An empty list still builds a pattern, but with an empty alternative that can match between
    // other characters. The flags keep such a pattern from being asked.
    PhraseSet(std::initializer_list<const char*> english, std::initializer_list<const char*> persian)
        : english_(alternation(english, QStringLiteral("(?<![a-z])(?:"), QStringLiteral(")(?![a-z])"))),
          persian_(alternation(persian, QStringLiteral("(?<![^ ])(?:"), QStringLiteral(")(?![^ ])"))),
          hasEnglish_(english.size() > 0),
          hasPersian_(persian.size() > 0)
    {}

    bool matches(const QString& text) const
    {
        return (hasEnglish_ && english_.match(text).hasMatch()) || (hasPersian_ && persian_.match(text).hasMatch());
    }
    void compileNow()
    {
        // QRegularExpression otherwise compiles at its first match; optimize() does that work now.
        english_.optimize();
        persian_.optimize();
    }

private:
    static QRegularExpression alternation(std::initializer_list<const char*> phrases, const QString& before,
                                          const QString& after)
    {
        // Phrases are escaped, so they are literal text. Their order in a list doesn't matter: for
        // "notifications" the alternative "notification" fails at the closing lookahead, and the
        // engine goes on to the longer one.
        QStringList escaped;
        for (const char* p : phrases)
            escaped << QRegularExpression::escape(QString::fromUtf8(p));
        return QRegularExpression(before + escaped.join(QLatin1Char('|')) + after);
    }

    QRegularExpression english_;
    QRegularExpression persian_;
    bool hasEnglish_ = false;
    bool hasPersian_ = false;
};

// A setting's key and the phrases that name it. Whether it goes on or off is decided apart from
// the row, by switchesOff.
struct SettingRow {
    QString key;
    PhraseSet phrases;
};

// A complete action with fixed arguments, returned as it stands when one of its phrases occurs.
struct IntentRow {
    QString action;
    MatchJson args;
    PhraseSet phrases;
};

// Everything the matchers look up. They take it as const, so one set can serve all calls.
struct Patterns {
    PhraseSet switchingVerb;
    PhraseSet switchingOff;
    QRegularExpression noWord;
    QList<SettingRow> settings;
    QList<IntentRow> intents;
    QRegularExpression callWord;
    PhraseSet callPersian;
    QRegularExpression callTarget;
    QRegularExpression callTargetPersian;
    QRegularExpression question;
    PhraseSet deviceVerb;
    PhraseSet persianOff;
    PhraseSet persianOn;
    PhraseSet offWord;
    PhraseSet onWord;
    PhraseSet allDevices;
    QSet<QString> stopWords;

    void compileNow()
    {
        // A pattern added to the struct belongs in these lists as well; left out, it would still
        // work but compile during its first match.
        for (PhraseSet* s : {&switchingVerb, &switchingOff, &callPersian, &deviceVerb, &persianOff, &persianOn,
                             &offWord, &onWord, &allDevices})
            s->compileNow();
        for (SettingRow& r : settings)
            r.phrases.compileNow();
        for (IntentRow& r : intents)
            r.phrases.compileNow();
        for (QRegularExpression* re : {&noWord, &callWord, &callTarget, &callTargetPersian, &question})
            re->optimize();
    }
};

namespace {

MatchJson intentArgs(const char* key, const char* value)
{
    // The inner pair of a string key and a value makes this a JSON object, such as {"direction":
    // "down"}, and not an array.
    return MatchJson{{key, value}};
}

std::shared_ptr<Patterns> makePatterns()
{
    // Phrases must be written as normalizeTranscript leaves text: lower case, no apostrophes, and
    // Persian letter forms such as ی and ک. A phrase with the Arabic ي or with آ would never
    // match.
    auto p = std::make_shared<Patterns>();
    // "on" and "off" count as verbs, so "notifications off" is enough to switch a setting.
    p->switchingVerb = PhraseSet({"turn", "switch", "enable", "disable", "activate", "deactivate", "set", "stop",
                                  "mute", "silence", "allow", "block", "on", "off", "hide", "show"},
                                 {"کن", "بکن", "خاموش", "روشن", "فعال", "غیرفعال", "قطع", "وصل", "نکن", "نده"});
    p->switchingOff = PhraseSet({"off", "disable", "turn off", "switch off", "stop", "mute", "silence", "do not",
                                 "deactivate", "hide", "block"},
                                {"خاموش", "غیرفعال", "قطع", "نده", "نکن", "نخواه", "بی صدا", "ساکت", "مخفی"});
    // "no " counts at the very start or after a space, as its own rule.
    p->noWord = QRegularExpression(QStringLiteral("(?:^| )no "));
    // Row order decides. "turn off chat notifications" also fits the plain "notifications" of
    // allowPush, so the narrower chat row stands before it.
    p->settings = {
        {QStringLiteral("allowChatNotification"),
         PhraseSet({"chat notification", "chat notifications", "message notification", "message alerts"},
                   {"اعلان چت", "اعلان پیام", "نوتیف چت"})},
        {QStringLiteral("allowPush"),
         PhraseSet({"notification", "notifications", "push", "alerts"}, {"اعلان", "اعلان ها", "نوتیفیکیشن", "پوش"})},
        {QStringLiteral("trackUserLocation"),
         PhraseSet({"location", "location tracking", "track my location", "gps"},
                   {"موقعیت", "مکان", "لوکیشن", "جی پی اس"})},
        {QStringLiteral("showVoiceButton"),
         PhraseSet({"voice button", "mic button", "microphone button"},
                   {"دکمه صدا", "دکمه صوتی", "دکمه میکروفون", "دکمه ویس"})},
        {QStringLiteral("useAiHistory"),
         PhraseSet({"ai history", "chat history", "conversation history"}, {"تاریخچه", "سابقه چت", "تاریخچه گفتگو"})},
        {QStringLiteral("saveLog"),
         PhraseSet({"save log", "logging", "save logs", "activity log"}, {"ذخیره لاگ", "لاگ", "گزارش فعالیت"})},
        {QStringLiteral("allowSearch"),
         PhraseSet({"ai search", "web search", "search the web", "online search"},
                   {"جستجو", "جست و جو", "سرچ", "جستجوی وب"})},
    };
    const MatchJson none = MatchJson::object();
    // The first matching row wins here too. The daylight phrase "نور روز" contains "روز" from the
    // light theme row, so daylight has to come first.
    p->intents = {
        {QStringLiteral("answer_call"), none,
         PhraseSet({"answer", "pick up", "accept the call"}, {"جواب بده", "پاسخ بده", "قبول کن", "وصل کن"})},
        {QStringLiteral("end_call"), none,
         PhraseSet({"hang up", "hangup", "end call", "end the call", "drop the call"},
                   {"قطع کن", "تماس را قطع", "تمومش کن", "قطع تماس"})},
        {QStringLiteral("go_back"), none,
         PhraseSet({"go back", "back", "previous", "return"}, {"برگرد", "بریگرد", "بازگشت", "قبلی", "قبل", "عقب"})},
        {QStringLiteral("scroll"), intentArgs("direction", "down"),
         PhraseSet({"scroll down", "down", "downward", "scroll to bottom", "bottom"},
                   {"پایین", "پائین", "پاین", "اسکرول پایین", "انتها"})},
        {QStringLiteral("scroll"), intentArgs("direction", "up"),
         PhraseSet({"scroll up", "up", "upward", "scroll to top", "top"}, {"بالا", "ببالا", "اسکرول بالا", "ابتدا"})},
        {QStringLiteral("set_theme_mode"), intentArgs("mode", "dark"),
         PhraseSet({"dark", "night"}, {"تاریک", "تاریق", "تاریخ", "تیره", "شب"})},
        {QStringLiteral("set_design"), intentArgs("design", "daylight"),
         PhraseSet({"daylight"}, {"دی لایت", "نور روز"})},
        {QStringLiteral("set_theme_mode"), intentArgs("mode", "light"),
         PhraseSet({"light", "bright", "day mode"}, {"روشن", "روز"})},
        {QStringLiteral("set_theme_mode"), intentArgs("mode", "system"),
         PhraseSet({"system", "automatic", "auto"}, {"سیستم", "سیستام", "خودکار"})},
        {QStringLiteral("set_design"), intentArgs("design", "frost"), PhraseSet({"frost"}, {"فراست", "فروست", "فروس"})},
        {QStringLiteral("set_design"), intentArgs("design", "tidal"),
         PhraseSet({"tidal", "tide", "title"}, {"تایدال", "تایدل", "طایدال", "جزر"})},
        {QStringLiteral("navigate"), intentArgs("route", "/dashboard/devices"),
         PhraseSet({"device", "devices"}, {"دستگاه", "دستگاه ها"})},
        {QStringLiteral("navigate"), intentArgs("route", "/dashboard/cameras"),
         PhraseSet({"camera", "cameras"}, {"دوربین"})},
        {QStringLiteral("navigate"), intentArgs("route", "/dashboard/messages"),
         PhraseSet({"message", "messages", "chat", "chats"}, {"پیام", "چت"})},
    };
    p->callWord = QRegularExpression(QStringLiteral("\\b(call|dial|phone)\\b"));
    p->callPersian = PhraseSet({}, {"زنگ", "تماس"});
    // Captures the single word after the verb: "call sara now" gives "sara".
    p->callTarget = QRegularExpression(QStringLiteral("\\b(?:call|dial|phone)\\s+([A-Za-z0-9_\\x{0600}-\\x{06FF}]+)"));
    // In Persian the name stands between the preposition and the call word: "به علی زنگ بزن" gives
    // "علی".
    p->callTargetPersian =
        QRegularExpression(QStringLiteral("(?<![^ ])(?:به|با)\\s+([A-Za-z0-9_\\x{0600}-\\x{06FF}]+)\\s*(?:زنگ|تماس)"));
    // Anchored at the start, so only a leading question word counts. "is the lamp on" asks about a
    // state and must not switch anything.
    p->question = QRegularExpression(QStringLiteral("^(is|are|was|were|does|do|what|whats|how|hows)\\b"));
    p->deviceVerb = PhraseSet({"turn", "switch", "toggle", "power"}, {"روشن", "خاموش", "بزن", "کن", "بکن"});
    p->persianOff = PhraseSet({}, {"خاموش"});
    p->persianOn = PhraseSet({}, {"روشن"});
    p->offWord = PhraseSet({"off"}, {});
    p->onWord = PhraseSet({"on"}, {});
    p->allDevices = PhraseSet(
        {"everything", "all devices", "all my devices", "all the devices", "every device", "whole house"}, {"همه"});
    // Words that are never part of a device name. They are compared as whole words, so "on" is
    // dropped while a name that merely contains those letters stays.
    for (const char* w :
         {"turn", "switch", "toggle", "power", "please", "the",  "a",    "an",    "my",    "your",  "to",
          "on",   "off",    "set",    "make",  "put",    "can",  "you",  "i",     "want",  "would", "like",
          "now",  "up",     "down",   "it",    "them",   "this", "that", "these", "those", "all",   "everything",
          "رو",   "را",     "لطفا",   "روشن",  "خاموش",  "بزن",  "کن",   "بکن",   "یه",    "یک"})
        p->stopWords.insert(QString::fromUtf8(w));
    return p;
}

bool switchesOff(const Patterns& p, const QString& text)
{
    // "set no alerts" is caught by the second test. The space that pattern needs after "no" keeps
    // "now" from counting as a refusal.
    return p.switchingOff.matches(text) || p.noWord.match(text).hasMatch();
}

std::optional<VoiceCommand> startCall(const Patterns& p, const QString& text)
{
    // The English order is tried first, and the Persian one only if that fails. A call word
    // without a name after it, such as "call" alone, gives no command.
    QRegularExpressionMatch m = p.callTarget.match(text);
    if (!m.hasMatch())
        m = p.callTargetPersian.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    VoiceCommand c{QStringLiteral("start_call"), MatchJson{{"target", m.captured(1).toStdString()}}};
    // The kind of call is any part of a word: "تصویری" is what a video call is called.
    if (text.contains(QLatin1String("video")) || text.contains(QStringLiteral("تصویر")))
        c.args["mode"] = "video";
    return c;
}

}  // namespace

const Patterns& compiledPatterns()
{
    // A function-local static is initialised once, even when several threads arrive together. The
    // set is filled and compiled before it becomes const.
    static const std::shared_ptr<const Patterns> compiled = [] {
        std::shared_ptr<Patterns> p = makePatterns();
        p->compileNow();
        return std::shared_ptr<const Patterns>(std::move(p));
    }();
    return *compiled;
}

std::shared_ptr<const Patterns> buildPatterns()
{
    // A fresh set on each call, with its patterns not yet compiled; the shared one is left alone.
    return makePatterns();
}

namespace {

// On text already normalised.
std::optional<VoiceCommand> settingIntent(const Patterns& p, const QString& text)
{
    // A setting's name alone is not a command: "notifications" without a switching verb is left to
    // the later steps.
    if (text.isEmpty() || !p.switchingVerb.matches(text))
        return std::nullopt;
    for (const SettingRow& row : p.settings) {
        // Any verb without an off word means on: "show voice button" gives showVoiceButton true,
        // "hide voice button" gives false.
        if (row.phrases.matches(text))
            return VoiceCommand{QStringLiteral("toggle_setting"),
                                MatchJson{{"key", row.key.toStdString()}, {"value", !switchesOff(p, text)}}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<VoiceCommand> matchActionIntent(const Patterns& p, const QString& raw)
{
    // Settings only; navigation, themes, scrolling and calls are left to matchVoiceCommand.
    return settingIntent(p, normalizeTranscript(raw));
}

std::optional<VoiceCommand> matchVoiceCommand(const Patterns& p, const QString& raw)
{
    const QString text = normalizeTranscript(raw);
    if (text.isEmpty())
        return std::nullopt;
    // Settings go before the intents because their phrases share words. "turn off chat history"
    // switches useAiHistory off here; the intent rows would see "chat" and open the messages.
    if (auto setting = settingIntent(p, text))
        return setting;
    for (const IntentRow& row : p.intents) {
        if (row.phrases.matches(text))
            return VoiceCommand{row.action, row.args};
    }
    // Calls come last, since "end call" also holds the word "call" and has to be taken by its own
    // row above.
    if (p.callWord.match(text).hasMatch() || p.callPersian.matches(text))
        return startCall(p, text);
    return std::nullopt;
}

std::optional<DeviceCommand> matchDeviceCommand(const Patterns& p, const QString& raw)
{
    const QString text = normalizeTranscript(raw);
    if (text.isEmpty() || p.question.match(text).hasMatch())
        return std::nullopt;
    // A plain substring search over the normalised text, without the word boundaries of a
    // PhraseSet.
    const auto containsAny = [&text](std::initializer_list<const char*> phrases) {
        return std::any_of(phrases.begin(), phrases.end(),
                           [&text](const char* phrase) { return text.contains(QLatin1String(phrase)); });
    };
    const bool verb = p.deviceVerb.matches(text);
    std::optional<bool> on;
    // Off is tested before on at each stage, so a sentence holding both pairs switches off.
    // Separated words are handled further down: "turn the lamp off" has no fixed pair, but has a
    // verb and the word "off".
    if (containsAny({"turn off", "switch off", "power off", "shut off", "shut down"}))
        on = false;
    else if (containsAny({"turn on", "switch on", "power on"}))
        on = true;
    else if (p.persianOff.matches(text))
        on = false;
    else if (p.persianOn.matches(text))
        on = true;
    else if (verb && p.offWord.matches(text))
        on = false;
    else if (verb && p.onWord.matches(text))
        on = true;
    // Both parts are required. "toggle the lamp" has a verb but no direction, and "lamp off" has
    // no verb, so neither is a command.
    if (!on || !verb)
        return std::nullopt;
    const bool all = p.allDevices.matches(text);
    QStringList kept;
    // What is left after the stop words is the name, in spoken order: "turn the kitchen lamp off"
    // gives "kitchen lamp".
    for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!p.stopWords.contains(piece))
            kept << piece;
    }
    const QString name = kept.join(QLatin1Char(' ')).trimmed();
    // An empty name is accepted only for all devices, as in "turn off everything".
    if (name.isEmpty() && !all)
        return std::nullopt;
    return DeviceCommand{*on, name, all};
}

}  // namespace voicematch

namespace {

// The Arabic forms a speech engine or keyboard may give for Persian letters.
bool isArabicMark(char16_t c)
{
    // The vowel marks from fathatan to sukun, which may be written over the letters of a word.
    return c >= 0x064B && c <= 0x0652;
}

bool keptCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // The Arabic block is kept whole, which includes the Persian letters and digits.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '/' ||
        (u >= 0x0600 && u <= 0x06FF) || c.isSpace();
}

QString voiceArgText(const nlohmann::ordered_json& v)
{
    // Strings are written without quotes and objects recursively, so a scroll command's arguments
    // read {direction: down}.
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_object()) {
        QStringList parts;
        for (const auto& [k, inner] : v.items())
            parts << QString::fromStdString(k) + QStringLiteral(": ") + voiceArgText(inner);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // The replace handler substitutes invalid UTF-8, where dump would throw by default.
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

QString normalizeTranscript(const QString& text)
{
    QString s = text;
    // Pairs of a variant and the letter used instead. They are applied to the input only, not to
    // the phrase lists.
    static const std::pair<char16_t, char16_t> kLetterForms[] = {
        {u'ي', u'ی'}, {u'ك', u'ک'}, {u'ۀ', u'ه'}, {u'ة', u'ه'}, {u'أ', u'ا'}, {u'إ', u'ا'}, {u'آ', u'ا'},
    };
    for (const auto& [from, to] : kLetterForms)
        s.replace(QChar(from), QChar(to));
    s.replace(QChar(0x200C), QLatin1Char(' '));
    // Marks are deleted, not turned into spaces, so a vowelled word stays in one piece. The filter
    // below would let them through, as they lie in the kept range.
    s.removeIf([](QChar c) { return isArabicMark(c.unicode()); });
    s = s.toLower();
    QString out;
    out.reserve(s.size());
    bool pendingSpace = false;
    for (const QChar c : std::as_const(s)) {
        // A run of separators is only remembered and written as one space before the next kept
        // character. None is therefore left at either end: "Turn  OFF, the Lamp!" becomes "turn
        // off the lamp", and text with nothing to keep becomes empty.
        if (!keptCharacter(c) || c.isSpace()) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty())
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

std::optional<VoiceCommand> matchActionIntent(const QString& raw)
{
    return voicematch::matchActionIntent(voicematch::compiledPatterns(), raw);
}

std::optional<VoiceCommand> matchVoiceCommand(const QString& raw)
{
    return voicematch::matchVoiceCommand(voicematch::compiledPatterns(), raw);
}

std::optional<DeviceCommand> matchDeviceCommand(const QString& raw)
{
    return voicematch::matchDeviceCommand(voicematch::compiledPatterns(), raw);
}

bool VoiceCommand::operator==(const VoiceCommand& other) const
{
    if (action != other.action)
        return false;
    // Only objects get the comparison by key; other values use the library's own.
    if (!args.is_object() || !other.args.is_object())
        return args == other.args;
    if (args.size() != other.args.size())
        return false;
    // ordered_json compares objects in insertion order, so members are looked up by key here and
    // {target, mode} equals {mode, target}. With equal sizes, finding each key once is enough.
    // Nested objects still compare in order.
    for (const auto& [key, value] : args.items()) {
        const auto there = other.args.find(key);
        if (there == other.args.end() || *there != value)
            return false;
    }
    return true;
}

QString VoiceCommand::toString() const
{
    return QStringLiteral("VoiceCommand(") + action + QStringLiteral(", ") + voiceArgText(args) + QLatin1Char(')');
}

size_t qHash(const VoiceCommand& command, size_t seed)
{
    // Argument values stay out of the hash, so equal commands hash alike whatever their member
    // order. Scroll up and scroll down therefore collide and are told apart by operator==.
    return qHashMulti(seed, command.action, size_t(command.args.size()));
}

QString DeviceCommand::toString() const
{
    // Gives text such as DeviceCommand(on: false, name: "kitchen lamp", all: false). The name is
    // inserted without escaping.
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("DeviceCommand(on: ") + flag(on) + QStringLiteral(", name: \"") + name +
        QStringLiteral("\", all: ") + flag(all) + QLatin1Char(')');
}

size_t qHash(const DeviceCommand& command, size_t seed)
{
    return qHashMulti(seed, command.on, command.name, command.all);
}

}  // namespace casoru
