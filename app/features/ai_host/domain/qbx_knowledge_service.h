#pragma once
// What a local engine is told about the smart home before it answers a chat
// turn for another of the user's devices: a system message at the front of
// the conversation holding the hub's knowledge text (an asset) and, when
// there is one, a live list of the user's smart plugs and climate sensors.
//
//   QbxKnowledgeService& qbx = ServiceRegistry::current().get<QbxKnowledgeService>();
//   Json sent = co_await qbx.groundRequest(request);   // request itself is untouched
//   // sent["messages"][0] == {"role":"system","content":"[CaSORU-QBX]\n…"}
//
// The device text is kept five minutes for the user it was made for (an
// empty one too, so a failing account is not asked on every turn), and
// dropped when the account changes. Device names are the account's own
// text: each is written on one line as it is, never read as structure.
// Nothing here fails a turn: every problem gives a smaller or no grounding.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

class PreferencesStore;

class QbxKnowledgeService {
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kBundledAsset = ":/assets/local_ai/qbx/hub_knowledge.md";
    static constexpr const char* kMarker = "[CaSORU-QBX]";
    static constexpr qint64 kDeviceTextMaxAgeMs = 300'000;
    // Longer names are cut: the message is for a model's context, and one
    // name must not crowd out the rest.
    static constexpr int kMaxNameLength = 120;

    explicit QbxKnowledgeService(PreferencesStore& prefs, QString knowledgeAsset = QString::fromLatin1(kBundledAsset));
    ~QbxKnowledgeService();
    QbxKnowledgeService(const QbxKnowledgeService&) = delete;
    QbxKnowledgeService& operator=(const QbxKnowledgeService&) = delete;

    // The request to send: the same one, or a copy with the grounding
    // message first in its "messages". Never fails.
    QCoro::Task<Json> groundRequest(Json request);

    // The switches "qbx_grounding_enabled" and "qbx_live_grounding_enabled",
    // read once each; absent or unreadable means on.
    bool isEnabled();
    bool isLiveGroundingEnabled();

    // The knowledge text, trimmed, read once; "" after a failed read.
    QString knowledge();
    // The live device text for the signed-in user, possibly "".
    QCoro::Task<QString> liveDeviceContext();
    // Drops the kept device text (sign-out, account switch).
    void forgetDeviceText();

    // The device text from the two lists as the account gives them; throws
    // std::runtime_error for a row of an unexpected shape.
    static QString deviceText(const QList<Json>& plugs, const QList<Json>& sensors);

private:
    struct Kept {
        QString userId;
        QString text;
        qint64 madeAtMs = 0;
    };

    bool readSwitch(const char* key, std::optional<bool>& slot);

    PreferencesStore& prefs_;
    QString knowledgeAsset_;
    std::optional<QString> knowledge_;
    std::optional<bool> enabled_;
    std::optional<bool> liveEnabled_;
    std::optional<Kept> kept_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace casoru
