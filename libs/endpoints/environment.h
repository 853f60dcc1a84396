#pragma once

#include <QString>

namespace vellumora::endpoints {

// The environment variable's value without surrounding blanks, or builtIn when it is unset
// or blank: a variable set to nothing names no address, key or file.
QString environmentSetting(const char *variable, const QString &builtIn);
// Whether the variable names a value: set, and not blank.
bool environmentHasSetting(const char *variable);

} // namespace vellumora::endpoints
