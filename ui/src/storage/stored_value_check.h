#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vellumora::ui {

class JsonNode;

// A richer check of a key's value than its JSON kind, given by the layer that owns the
// record (the preferences check whether the record loads). Sees only non-null values.
using StoredRecordCheck = std::function<bool(const QString &key, const JsonNode &value)>;

// Whether a stored JSON text is a value its key can hold: preferences that are an object
// (and pass recordCheck, when given), a scroll position that is a finite number, anything
// else text. null stands for no value and always passes. A copy that fails is damaged,
// whatever the database says about it.
bool isUsableStoredValue(const QString &key, const QByteArray &json, const StoredRecordCheck &recordCheck);

// Whether the stored text is of a size its key can have: a preference record is a few
// kilobytes, so one of megabytes is damage, and is not even read.
bool hasPlausibleSize(const QString &key, const QByteArray &json);
inline constexpr qsizetype kLargestPreferenceRecord = 256 * 1024;

} // namespace vellumora::ui
