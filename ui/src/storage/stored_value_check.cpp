/*
 * Decides whether a stored JSON text can be the value of its key, going from the cheapest test to
 * the owner's own check.
 */
#include "storage/stored_value_check.h"

#include "core/ordered_json.h"

#include <cmath>

namespace vellumora::ui {

bool hasPlausibleSize(const QString &key, const QByteArray &json)
{
    return key != QLatin1String("preferences") || json.size() <= kLargestPreferenceRecord;
}

bool isUsableStoredValue(const QString &key, const QByteArray &json, const StoredRecordCheck &recordCheck)
{
    // Runs before parsing, so an oversized preference record is rejected without building a tree
    // from it.
    if (!hasPlausibleSize(key, json))
        return false;
    const std::optional<JsonNode> node = JsonNode::parse(json);
    if (!node)
        return false;
    if (node->isNull())
        return true;
    bool kindFits = false;
    if (key == QLatin1String("preferences"))
        kindFits = node->isObject();
    else if (key == QLatin1String("vellumora:scrollPosition"))
        kindFits = node->isNumber() && std::isfinite(node->toNumber());
    else if (key == QLatin1String("vellumora:editorDraft"))
        kindFits = node->isObject();
    else
        kindFits = node->isString();
    // The owner's check runs only once the kind fits, so it can rely on an object for preferences.
    return kindFits && (!recordCheck || recordCheck(key, *node));
}

} // namespace vellumora::ui
