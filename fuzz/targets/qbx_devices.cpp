// The grounding's device text over any plug and sensor rows the account
// could hold: a text or a refusal with its reason, every device on a line
// of its own that no name can break or lengthen past its bound.
#include <stdexcept>

#include "app/core/json_depth.h"
#include "app/features/ai_host/domain/qbx_knowledge_service.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(qbx_devices)
{
    using Json = nlohmann::ordered_json;
    casoru::fuzz::Input in(data, size);
    const Json plugsDoc = casoru::parseJsonBounded(in.line());
    const Json sensorsDoc = casoru::parseJsonBounded(in.rest());
    QList<Json> plugs;
    QList<Json> sensors;
    if (plugsDoc.is_array())
        for (const Json& row : plugsDoc)
            plugs.append(row);
    if (sensorsDoc.is_array())
        for (const Json& row : sensorsDoc)
            sensors.append(row);

    QString text;
    try {
        text = casoru::QbxKnowledgeService::deviceText(plugs, sensors);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const QStringList lines = text.split(u'\n');
    CASORU_FUZZ_CHECK(lines.size() <=
                      2 + (plugs.isEmpty() ? 0 : 2 + plugs.size()) + (sensors.isEmpty() ? 0 : 2 + sensors.size()));
    for (const QString& line : lines) {
        CASORU_FUZZ_CHECK(line.isEmpty() || line.startsWith(u'[') || line.startsWith(QLatin1String("#")) ||
                          line.startsWith(QLatin1String("- ")));
    }
    return 0;
}
