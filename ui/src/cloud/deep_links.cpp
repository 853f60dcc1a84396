/*
 * Logs that app links are skipped, at setup and at cleanup; neither step registers anything or
 * keeps any state.
 */
#include "cloud/deep_links.h"
#include "core/log_categories.h"

#include <QDebug>

namespace vellumora::ui {

void DeepLinks::setupDeepLinks()
{
    qCInfo(lcCloud).noquote() << "🔗 [DeepLinks] Not a phone platform: app links are not set up";
}

void DeepLinks::cleanupDeepLinks()
{
    qCInfo(lcCloud).noquote() << "🔗 [DeepLinks] Not a phone platform: no app links to remove";
}

} // namespace vellumora::ui
