#include "endpoints/environment.h"

#include <QtGlobal>

namespace vellumora::endpoints {

QString environmentSetting(const char *variable, const QString &builtIn)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? builtIn : value;
}

bool environmentHasSetting(const char *variable)
{
    return !qEnvironmentVariable(variable).trimmed().isEmpty();
}

} // namespace vellumora::endpoints
