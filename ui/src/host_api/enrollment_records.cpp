/*
 * Turns the host's JSON answers into the plain records the UI layer uses. Reading never fails: a
 * key that is absent or of another type gives an empty string, false or 0, and only the optional
 * texts keep a missing value apart from an empty one.
 */
#include "host_api/enrollment_records.h"

#include <QJsonValue>

namespace vellumora::ui {
namespace {
// An error of null or a missing one gives nullopt, while "" stays a present, empty text.
std::optional<QString> optionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}
} // namespace

DesktopDeviceInfo DesktopDeviceInfo::fromJson(const QJsonObject &json)
{
    // The values are matched to the struct's fields by position, so swapping two neighbouring
    // strings here or in the header still compiles and mixes them up.
    return {json.value(QLatin1String("device_id")).toString(), json.value(QLatin1String("platform")).toString(),
            json.value(QLatin1String("device_model")).toString(), json.value(QLatin1String("os_version")).toString(),
            json.value(QLatin1String("has_certificate")).toBool()};
}

DesktopEnrollmentResult DesktopEnrollmentResult::fromJson(const QJsonObject &json)
{
    return {json.value(QLatin1String("success")).toBool(),
            json.value(QLatin1String("enrolled")).toBool(),
            json.value(QLatin1String("device_id")).toString(),
            json.value(QLatin1String("already_enrolled")).toBool(),
            optionalText(json.value(QLatin1String("certificate_expires_at"))),
            optionalText(json.value(QLatin1String("error")))};
}

BackendConnectionCheck BackendConnectionCheck::fromJson(const QJsonObject &json)
{
    // toInt also gives 0 for a number that is not whole.
    return {json.value(QLatin1String("reachable")).toBool(), json.value(QLatin1String("status")).toInt(),
            json.value(QLatin1String("pinMatched")).toBool(), optionalText(json.value(QLatin1String("error")))};
}

} // namespace vellumora::ui
