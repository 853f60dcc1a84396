/*
 * Fills the About record from fixed texts and VELLUMORA_VERSION, which must be a string literal
 * for QStringLiteral to accept it.
 */
#include "config/version_info.h"

namespace vellumora::ui {

VersionInfo getVersionInfo()
{
    const QString copyright = QStringLiteral("© 2026 The Vellumora developers");
    return {QStringLiteral("Vellumora"), QStringLiteral(VELLUMORA_VERSION), copyright + QStringLiteral(". Released under the MIT License."),
            copyright, QStringLiteral("https://github.com/vellumora/vellumora")};
}

} // namespace vellumora::ui
