/*
 * Logs that app links are skipped; neither step keeps state, so their order does not matter.
 */
#include "cloud/deep_links.h"

#include <QDebug>

namespace vellumora::ui {

void DeepLinks::setupDeepLinks()
{
    qInfo().noquote() << "🔗 [DeepLinks] Not a phone platform: app links are not set up";
}

void DeepLinks::cleanupDeepLinks()
{
    qInfo().noquote() << "🔗 [DeepLinks] Not a phone platform: no app links to remove";
}

} // namespace vellumora::ui
