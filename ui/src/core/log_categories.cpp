/*
 * Each macro defines an accessor function that returns its category, for use with qCDebug and the
 * like. The dotted names form a hierarchy: a rule on "vellumora.cloud*" also covers the backend,
 * drive and dropbox categories.
 */
#include "core/log_categories.h"

namespace vellumora::ui {

Q_LOGGING_CATEGORY(lcApp, "vellumora.app")
Q_LOGGING_CATEGORY(lcBackend, "vellumora.cloud.backend")
Q_LOGGING_CATEGORY(lcCloud, "vellumora.cloud")
Q_LOGGING_CATEGORY(lcDiagnostics, "vellumora.diagnostics")
Q_LOGGING_CATEGORY(lcDrive, "vellumora.cloud.drive")
Q_LOGGING_CATEGORY(lcDropbox, "vellumora.cloud.dropbox")
Q_LOGGING_CATEGORY(lcEditor, "vellumora.editor")
Q_LOGGING_CATEGORY(lcHost, "vellumora.host")
Q_LOGGING_CATEGORY(lcI18n, "vellumora.i18n")
Q_LOGGING_CATEGORY(lcInput, "vellumora.input")
Q_LOGGING_CATEGORY(lcPrompter, "vellumora.prompter")
Q_LOGGING_CATEGORY(lcRemote, "vellumora.remote")
Q_LOGGING_CATEGORY(lcSettings, "vellumora.settings")
Q_LOGGING_CATEGORY(lcStorage, "vellumora.storage")

} // namespace vellumora::ui
