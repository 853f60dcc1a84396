#include "persistence/stored_value_check.h"

#include "json/ordered_json.h"
#include "stores/preference_record.h"

#include <cmath>

namespace vellumora::ui {

bool isUsableStoredValue(const QString &key, const QByteArray &json)
{
    const std::optional<JsonNode> node = JsonNode::parse(json);
    if (!node)
        return false;
    if (node->isNull())
        return true;
    if (key == QLatin1String("preferences"))
        return std::holds_alternative<PreferenceRecord>(PreferenceRecord::fromStored(*node, PreferenceRecord{}));
    if (key == QLatin1String("vellumora:scrollPosition"))
        return node->isNumber() && std::isfinite(node->toNumber());
    return node->isString();
}

} // namespace vellumora::ui
