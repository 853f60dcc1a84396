#pragma once

#include <QString>
#include <QStringList>

namespace vellumora::endpoints {

// Where the host and the UI layer find the service backend and what they trust there.
// Built-in values, each replaceable by an environment variable so that a self-hosted
// backend (and the tests) can be used. The API key is a secret: log its length at most.
struct BackendSettings
{
    QString baseUrl; // VELLUMORA_BACKEND_URL
    QString apiKey; // VELLUMORA_BACKEND_API_KEY
    QStringList builtInPins; // VELLUMORA_BACKEND_PIN (one base64 pin), used when the backend publishes none
    QString tunnelDomain; // VELLUMORA_TUNNEL_DOMAIN: addresses under it use the built-in pins
    QString serviceDomain; // VELLUMORA_SERVICE_DOMAIN: the DNS name in a device's signing request ends with it
    QString extraCaFile; // VELLUMORA_BACKEND_CA_FILE: a PEM file trusted besides the built-in roots; empty for none

    static BackendSettings fromEnvironment();
};

} // namespace vellumora::endpoints
