/*
 * Fills the record from string literals; the version comes from VELLUMORA_VERSION, which must
 * expand to a literal.
 */
#include "config/version_info.h"

namespace vellumora::ui {

VersionInfo getVersionInfo()
{
    return {QStringLiteral("Vellumora"), QStringLiteral(VELLUMORA_VERSION),
            QStringLiteral("© 2026 The Vellumora developers. Released under the MIT License."),
            QStringLiteral("https://github.com/vellumora/vellumora")};
}

} // namespace vellumora::ui
