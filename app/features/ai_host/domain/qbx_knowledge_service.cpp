/*
 * Puts one system message in front of a chat request: the marker, the knowledge text and, when
 * there is one, a list of the account's devices. groundRequest checks the switch, reads the
 * knowledge, looks for an earlier grounding and only then awaits liveDeviceContext, which fetches
 * both device lists and has deviceText write them out. Switches, knowledge and device text stay in
 * the object between turns. The fetch suspends, so a shared alive flag tells the resumed code
 * whether those members still exist.
 */
#include "app/features/ai_host/domain/qbx_knowledge_service.h"

#include <QFile>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_text.h"
#include "app/shared/utils/number_format.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// The first of keys that the row holds with a value; null counts as absent.
const Json* qbxFirst(const Json& row, std::initializer_list<const char*> keys)
{
    if (!row.is_object())
        return nullptr;
    for (const char* key : keys) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

// A value of the account as one plain line: its text form, every run of
// blanks, line breaks and control characters made one blank, trimmed, and
// cut at the longest a name may be.
QString qbxPlainText(const Json* value)
{
    if (!value)
        return {};
    const QString text = jsontext::textOf(*value).value_or(QString());
    QString plain;
    plain.reserve(text.size());
    // A run of blanks is only remembered here and written before the next visible character, so
    // blanks at either end vanish: "  Desk \n lamp " becomes "Desk lamp".
    bool gap = false;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph) {
            gap = true;
            continue;
        }
        if (gap && !plain.isEmpty())
            plain += u' ';
        gap = false;
        plain += c;
    }
    if (plain.size() > QbxKnowledgeService::kMaxNameLength) {
        // One place is left for the ellipsis: a name of 130 characters becomes 119 of its own plus
        // the ellipsis, 120 in all.
        qsizetype cut = QbxKnowledgeService::kMaxNameLength - 1;
        // Never half a surrogate pair.
        if (plain.at(cut - 1).isHighSurrogate())
            --cut;
        plain = plain.left(cut).trimmed() + QChar(0x2026);
    }
    return plain;
}

// The fallback also covers a value that comes out blank. An empty text is still a value, so later
// keys are not tried: deviceName "" beside DeviceName "Desk" gives the fallback.
QString qbxName(const Json& row, std::initializer_list<const char*> keys, const QString& fallback)
{
    const QString name = qbxPlainText(qbxFirst(row, keys));
    return name.isEmpty() ? fallback : name;
}

// Online unless the row says otherwise: only true counts as online once a
// value is there.
bool qbxOnline(const Json& row, std::initializer_list<const char*> keys)
{
    const Json* value = qbxFirst(row, keys);
    return !value || (value->is_boolean() && value->get<bool>());
}

// Content that is no string, such as a list of parts, is searched as its compact JSON text. The
// replace handler matters: with the default one, dump throws on invalid UTF-8.
QString qbxMessageText(const Json& message)
{
    const auto content = message.find("content");
    if (content == message.end() || content->is_null())
        return {};
    if (content->is_string())
        return QString::fromStdString(content->get<std::string>());
    return QString::fromStdString(content->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Only a system message counts, so a user who quotes the marker does not switch the grounding off.
bool qbxIsGrounding(const Json& message)
{
    if (!message.is_object())
        return false;
    const auto role = message.find("role");
    if (role == message.end() || !role->is_string() || role->get<std::string>() != "system")
        return false;
    return qbxMessageText(message).contains(QLatin1String(QbxKnowledgeService::kMarker));
}

}  // namespace

QbxKnowledgeService::QbxKnowledgeService(PreferencesStore& prefs, QString knowledgeAsset)
    : prefs_(prefs), knowledgeAsset_(std::move(knowledgeAsset))
{}

QbxKnowledgeService::~QbxKnowledgeService()
{
    *alive_ = false;
}

// An empty slot means not read yet. The answer is kept whatever it was, so a preference changed
// later is not seen by this object.
bool QbxKnowledgeService::readSwitch(const char* key, std::optional<bool>& slot)
{
    if (!slot) {
        std::optional<bool> stored;
        try {
            stored = prefs_.getBool(QString::fromLatin1(key));
        } catch (...) {
            stored.reset();
        }
        slot = stored.value_or(true);
    }
    return *slot;
}

bool QbxKnowledgeService::isEnabled()
{
    return readSwitch("qbx_grounding_enabled", enabled_);
}

bool QbxKnowledgeService::isLiveGroundingEnabled()
{
    return readSwitch("qbx_live_grounding_enabled", liveEnabled_);
}

QString QbxKnowledgeService::knowledge()
{
    // An unset optional means not tried yet, an empty text means tried without result. A failed
    // load is therefore logged once and not repeated, and groundRequest passes requests on
    // unchanged.
    if (!knowledge_) {
        QFile file(knowledgeAsset_);
        if (!file.open(QIODevice::ReadOnly)) {
            debugPrint(QStringLiteral("[QBX] knowledge asset load failed: ") + knowledgeAsset_ + QStringLiteral(": ") +
                       file.errorString());
            knowledge_ = QString();
        } else {
            knowledge_ = QString::fromUtf8(file.readAll()).trimmed();
        }
    }
    return *knowledge_;
}

void QbxKnowledgeService::forgetDeviceText()
{
    kept_.reset();
}

// A plug named Desk with isAlive true, one socket named Lamp and one without a name gives "- Desk
// (online): Lamp". A row that is no object still gets a line, with the fallback name and as
// online.
QString QbxKnowledgeService::deviceText(const QList<Json>& plugs, const QList<Json>& sensors)
{
    QString text = QStringLiteral("[CaSORU-DEVICES]\n## User's paired devices (live, fetched from account)\n");
    if (!plugs.isEmpty()) {
        text += QStringLiteral("\n### Smart plugs / extension controllers\n");
        for (const Json& plug : plugs) {
            QStringList sockets;
            if (const Json* list = qbxFirst(plug, {"sockets", "Sockets"})) {
                // One socket list of the wrong shape gives up the whole text, sensors included:
                // liveDeviceContext catches this, logs it and keeps an empty text.
                if (!list->is_array())
                    throw std::runtime_error(std::string("a plug's sockets are a ") + list->type_name() +
                                             ", not a list");
                for (const Json& socket : *list) {
                    if (!socket.is_object())
                        continue;
                    const QString name = qbxPlainText(qbxFirst(socket, {"name", "Name"}));
                    if (!name.isEmpty())
                        sockets.append(name);
                }
            }
            text += QStringLiteral("- ") + qbxName(plug, {"deviceName", "DeviceName"}, QStringLiteral("Device")) +
                (qbxOnline(plug, {"isAlive", "IsAlive"}) ? QStringLiteral(" (online)") : QStringLiteral(" (offline)"));
            if (!sockets.isEmpty())
                text += QStringLiteral(": ") + sockets.join(QStringLiteral(", "));
            text += u'\n';
        }
    }
    if (!sensors.isEmpty()) {
        text += QStringLiteral("\n### Climate / environment sensors\n");
        for (const Json& sensor : sensors) {
            QString state;
            const Json* temperature = qbxFirst(sensor, {"lastTemperatureC", "LastTemperatureC"});
            // Offline is tested first, so an old reading is not shown for a sensor that is away.
            // The first key with a value decides: isAlive false with isActive true is offline.
            if (!qbxOnline(sensor, {"isAlive", "IsAlive", "isActive", "IsActive"}))
                state = QStringLiteral("offline");
            else if (!temperature || !temperature->is_number())
                state = QStringLiteral("online");
            else
                state = fixedHalfAway(temperature->get<double>(), 1) + QStringLiteral("°C");
            text += QStringLiteral("- ") +
                qbxName(sensor, {"temperatureName", "TemperatureName", "name", "Name"}, QStringLiteral("Sensor")) +
                QStringLiteral(" (") + state + QStringLiteral(")\n");
        }
    }
    return text.trimmed();
}

QCoro::Task<QString> QbxKnowledgeService::liveDeviceContext()
{
    // Copied before the first await: afterwards alive_ itself may be gone with the object, so this
    // local copy is tested before a member is touched.
    const std::shared_ptr<bool> alive = alive_;
    const SessionRecord session = co_await AuthStorage::read();
    if (!*alive)
        co_return QString();
    const QString userId = session.userId.value_or(QString());
    Clock& clock = Clock::instance();
    // The session is read on each call, so a text made for another user does not match. One made
    // at 1,000 ms is served up to 300,999 ms and made anew from 301,000.
    if (kept_ && kept_->userId == userId && clock.monotonicMs() - kept_->madeAtMs < kDeviceTextMaxAgeMs)
        co_return kept_->text;

    QString text;
    if (!userId.isEmpty()) {
        // One list that cannot be had only leaves that list out.
        const QList<Json> plugs = co_await orFallback(ApiClient::getExtensionsByUser(userId), QList<Json>());
        const QList<Json> sensors = co_await orFallback(ApiClient::getTemperaturesByUser(userId), QList<Json>());
        if (!*alive)
            co_return QString();
        if (!plugs.isEmpty() || !sensors.isEmpty()) {
            try {
                text = deviceText(plugs, sensors);
            } catch (const std::exception& e) {
                debugPrint(QStringLiteral("[QBX] live device grounding failed: ") + QString::fromUtf8(e.what()));
                text.clear();
            }
        }
    }
    // Kept also when empty: an account whose lists fail is not asked again
    // on every turn.
    kept_ = Kept{userId, text, Clock::instance().monotonicMs()};
    co_return text;
}

QCoro::Task<QbxKnowledgeService::Json> QbxKnowledgeService::groundRequest(Json request)
{
    if (!isEnabled() || !request.is_object())
        co_return request;
    const QString knowledgeText = knowledge();
    if (knowledgeText.isEmpty())
        co_return request;

    // A missing "messages", or one that is no list, counts as empty, and the result then holds the
    // grounding alone.
    Json messages = Json::array();
    const auto given = request.find("messages");
    if (given != request.end() && given->is_array())
        messages = *given;
    for (const Json& message : messages) {
        // A conversation is grounded once, also when a client sends back its
        // earlier system messages.
        if (qbxIsGrounding(message))
            co_return request;
    }

    QString live;
    if (isLiveGroundingEnabled())
        live = co_await liveDeviceContext();

    // Only locals and constants are used after the await, since the service may have been
    // destroyed during it.
    QString content = QString::fromLatin1(kMarker) + u'\n' + knowledgeText;
    if (!live.isEmpty())
        content += QStringLiteral("\n\n") + live;
    messages.insert(messages.begin(), Json{{"role", "system"}, {"content", content.toStdString()}});
    Json grounded = request;
    grounded["messages"] = std::move(messages);
    co_return grounded;
}

}  // namespace casoru
