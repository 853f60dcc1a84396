#pragma once

#include "services/outcome.h"

#include <QJsonObject>
#include <QString>

namespace vellumora::ui {

class BackendClient;

// The cloud providers' configuration as the service backend publishes it, asked for with the
// built-in API key.
void fetchProviderConfig(const BackendClient &client, const QString &apiKey, Callback<QJsonObject> done);

} // namespace vellumora::ui
