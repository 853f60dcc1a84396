#pragma once

#include <QByteArray>
#include <QString>

namespace vellumora::ui {

// Whether a stored JSON text is a value its key can hold: a preference record that loads,
// a script that is text, a scroll position that is a finite number, a token that is text.
// null stands for no value and always passes. A copy that fails is damaged, whatever the
// database says about it.
bool isUsableStoredValue(const QString &key, const QByteArray &json);

} // namespace vellumora::ui
