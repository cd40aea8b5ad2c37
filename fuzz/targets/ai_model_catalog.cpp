// The training catalog's answer as the AI detector screen reads it: every
// offered model has an id and a name, the list is in name order, and the
// model card's rows can be built for each.
#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/features/ai_detector/data/ai_model_catalog.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(ai_model_catalog)
{
    const nlohmann::ordered_json answer =
        casoru::parseJsonBounded(std::string_view(reinterpret_cast<const char*>(data), size));
    if (answer.is_discarded())
        return 0;
    const QList<casoru::AiModelOption> models = casoru::readAiModelCatalog(answer);
    for (qsizetype i = 0; i < models.size(); ++i) {
        CASORU_FUZZ_CHECK(!models[i].modelId.isEmpty() && !models[i].modelName.isEmpty());
        CASORU_FUZZ_CHECK(i == 0 || models[i - 1].modelName.toLower() <= models[i].modelName.toLower());
        for (const auto& row : models[i].detailRows())
            CASORU_FUZZ_CHECK(!row.second.isEmpty());
        (void)models[i].title();
    }
    return 0;
}
