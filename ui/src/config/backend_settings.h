#pragma once

#include <QString>
#include <QStringList>

namespace vellumora::ui {

// Where the UI layer finds the service backend and what it trusts there. Built-in values,
// each overridable by an environment variable so tests and self-hosted set-ups can point
// them elsewhere. The API key is a secret: log its length at most.
struct BackendSettings
{
    QString baseUrl;             // VELLUMORA_BACKEND_URL
    QString apiKey;              // VELLUMORA_BACKEND_API_KEY
    QStringList builtInPins;     // VELLUMORA_BACKEND_PIN (one base64 pin)
    QString tunnelDomain;        // VELLUMORA_TUNNEL_DOMAIN
    QString extraCaFile;         // VELLUMORA_BACKEND_CA_FILE (PEM), also honoured by the host

    static BackendSettings fromEnvironment();
};

} // namespace vellumora::ui
