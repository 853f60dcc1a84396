#pragma once

#include <QString>
#include <QStringList>

namespace vellumora::backend {

// Creates what a deployment needs in directory, once: the certificate authority and its
// backup key, a server certificate for the host names, the state key, the API key and a
// configuration file with every setting. Keys are readable by their owner only. Refuses to
// overwrite anything. Empty on success, otherwise why not.
QString initDeployment(const QString &directory, const QStringList &hostnames, QString *summary);

} // namespace vellumora::backend
