#pragma once

#include <QString>

#include <string>
#include <variant>

namespace vellumora::host {

// The public root authorities the program carries (taken from the build machine's bundle),
// followed by the certificates of extraCaFile when one is named: the authorities the host's
// HTTPS client accepts for the service backend. The error text when the extra file cannot
// be read or holds no certificate.
std::variant<std::string, QString> trustAnchorsPem(const QString &extraCaFile);

// How many certificates a PEM text holds; for checks and diagnostics.
int certificateCount(const std::string &pem);

} // namespace vellumora::host
