#pragma once

#include <QString>

namespace vellumora::host {

// Where the host finds the service backend. Built-in values, each replaceable by an
// environment variable so that a self-hosted backend (and the tests) can be used:
// VELLUMORA_BACKEND_URL, VELLUMORA_SERVICE_DOMAIN, VELLUMORA_BACKEND_CA_FILE.
struct BackendSettings
{
    QString baseUrl;       // the proxy commands' backend; enrollment is told its own
    QString serviceDomain; // the DNS name in a device's signing request ends with it
    QString extraCaFile;   // a PEM file trusted besides the built-in roots; empty for none

    static BackendSettings fromEnvironment();
};

// The environment variable's value, or builtIn when it is unset or blank.
QString environmentSetting(const char *variable, const QString &builtIn);

} // namespace vellumora::host
