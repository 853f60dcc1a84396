/*
 * Builds the PEM text of accepted root authorities from the built-in bundle and an optional extra
 * file, and counts the certificates in such a text.
 */
#include "https/trust_anchors.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vellumora::host {

int certificateCount(const std::string &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!bio)
        return 0;
    int count = 0;
    // The mark lets the pop below remove just the errors raised by this loop, leaving earlier
    // entries in the thread's queue.
    ERR_set_mark();
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_free(certificate);
        ++count;
    }
    ERR_pop_to_mark(); // the end of the text reads as an error
    BIO_free(bio);
    return count;
}

std::variant<std::string, QString> trustAnchorsPem(const QString &extraCaFile)
{
    QFile builtIn(QStringLiteral(":/vellumora/trust/roots.pem"));
    if (!builtIn.open(QIODevice::ReadOnly))
        return QStringLiteral("the program's built-in root certificates are missing");
    std::string anchors = builtIn.readAll().toStdString();
    if (extraCaFile.isEmpty())
        return anchors;
    QFile extra(extraCaFile);
    if (!extra.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the extra CA file %1: %2").arg(extraCaFile, extra.errorString());
    // Reads at most 1 MiB (1,048,576 bytes), which bounds the memory a wrongly named file can
    // take.
    const std::string added = extra.read(1024 * 1024).toStdString();
    if (certificateCount(added) == 0)
        return QStringLiteral("the extra CA file %1 holds no PEM certificate").arg(extraCaFile);
    // The newline keeps an END line without a line break from running into the next BEGIN line.
    anchors.append("\n").append(added);
    return anchors;
}

} // namespace vellumora::host
