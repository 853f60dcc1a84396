/*
 * Keeps the user's sign-in service in one JSON file and combines it with the environment. The
 * constructor loads the file through read(); save() and forgetKey() each build a complete Saved
 * value for write(), which seals the key, replaces the file and only then updates the members and
 * emits changed(). effective() needs no instance: it reads the file again and lays the saved
 * values over those from the environment.
 */
#include "cloud/backend/sign_in_service_settings.h"
#include "core/log_categories.h"

#include "endpoints/environment.h"
#include "secrets/secret_box.h"
#include "storage/private_files.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace vellumora::ui {
namespace {
constexpr auto kAddressVariable = "VELLUMORA_BACKEND_URL";
constexpr auto kKeyVariable = "VELLUMORA_BACKEND_API_KEY";
constexpr auto kAuthorityVariable = "VELLUMORA_BACKEND_CA_FILE";

// Strict parsing refuses a malformed address instead of repairing it. A user name or password is
// refused too: the address is written to the file unsealed and also appears in the log.
bool isServiceAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment()
           && url.userInfo().isEmpty();
}
} // namespace

// m_saved is read with m_path and m_secrets, so both must stay declared before it: members are
// initialised in the order of their declaration.
SignInServiceSettings::SignInServiceSettings(QString dataDirectory, std::shared_ptr<const SecretBox> secrets, QObject *parent)
      : QObject(parent), m_path(QDir(dataDirectory).filePath(QLatin1String(kFileName))), m_secrets(std::move(secrets)),
        m_saved(read(m_path, m_secrets.get()))
{}

// Asks the environment on every call, while the property is CONSTANT: QML takes the answer not to
// change during the run. The same holds for the other two overrides.
bool SignInServiceSettings::addressOverridden() const
{
    return endpoints::environmentHasSetting(kAddressVariable);
}

bool SignInServiceSettings::keyOverridden() const
{
    return endpoints::environmentHasSetting(kKeyVariable);
}

bool SignInServiceSettings::authorityOverridden() const
{
    return endpoints::environmentHasSetting(kAuthorityVariable);
}

// A file that is missing or holds no JSON object gives empty fields, not an error. The address is
// checked again here, since the file may have been edited by hand; a refused one becomes empty,
// which means the built-in address.
SignInServiceSettings::Saved SignInServiceSettings::read(const QString &path, const SecretBox *secrets)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    Saved saved{json.value(QLatin1String("address")).toString(), {}, json.value(QLatin1String("authority_file")).toString()};
    if (!isServiceAddress(saved.address))
        saved.address.clear();
    const QString sealed = json.value(QLatin1String("api_key")).toString();
    if (!sealed.isEmpty()) {
        // A key that does not open (another storage key, a copy from elsewhere) is no key.
        const std::optional<QString> key = secrets ? secrets->unseal(sealed, QLatin1String(kKeySlot)) : std::nullopt;
        if (key)
            saved.key = *key;
        else
            qCWarning(lcBackend).noquote() << "⚠️ The saved key of the sign-in service does not open; it is left out";
    }
    return saved;
}

// Returns a catalogue key on failure and an empty string on success. The members change and
// changed() is emitted only after every step has succeeded.
QString SignInServiceSettings::write(const Saved &saved)
{
    QJsonObject json{{QStringLiteral("address"), saved.address}, {QStringLiteral("authority_file"), saved.authorityFile}};
    // An empty key leaves "api_key" out of the file altogether, which is how forgetKey() removes
    // it.
    if (!saved.key.isEmpty()) {
        const QString sealed = m_secrets ? m_secrets->seal(saved.key, QLatin1String(kKeySlot)) : QString();
        // Never in the clear: without a storage key the key is not kept.
        if (sealed.isEmpty())
            return QString::fromLatin1(kNotStored);
        json.insert(QStringLiteral("api_key"), sealed);
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write keeps
    // the previous file. makePrivateFile() follows because m_path names the new file only after
    // the commit.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0 || !file.commit() || !makePrivateFile(m_path))
        return QString::fromLatin1(kNotStored);
    m_saved = saved;
    m_savedSinceStart = true;
    qCInfo(lcBackend).noquote() << "💾 Sign-in service saved:"
                                << (saved.address.isEmpty() ? QStringLiteral("built-in address") : saved.address) << "key of"
                                << saved.key.size() << "characters";
    emit changed();
    return {};
}

// Both checks come before write(), so a refused value changes nothing. With a saved key "k1", a
// key field of blanks trims to empty and "k1" stays, whereas an empty address or authority
// replaces the saved one.
QString SignInServiceSettings::save(const QString &address, const QString &key, const QString &authorityFile)
{
    const QString trimmedAddress = address.trimmed();
    const QString trimmedAuthority = authorityFile.trimmed();
    if (!trimmedAddress.isEmpty() && !isServiceAddress(trimmedAddress))
        return QString::fromLatin1(kAddressRefused);
    if (!trimmedAuthority.isEmpty() && !QFileInfo(trimmedAuthority).isReadable())
        return QString::fromLatin1(kAuthorityMissing);
    const QString trimmedKey = key.trimmed();
    return write({trimmedAddress, trimmedKey.isEmpty() ? m_saved.key : trimmedKey, trimmedAuthority});
}

QString SignInServiceSettings::forgetKey()
{
    // Works on a copy, so m_saved keeps its key if write() fails.
    Saved saved = m_saved;
    saved.key.clear();
    return write(saved);
}

// Each setting is decided by itself. With only the address variable set and all three values
// saved, the address comes from the environment and the key and authority from the file. An empty
// saved value leaves what fromEnvironment() gave.
endpoints::BackendSettings SignInServiceSettings::effective(const QString &dataDirectory, const SecretBox *secrets)
{
    endpoints::BackendSettings settings = endpoints::BackendSettings::fromEnvironment();
    const Saved saved = read(QDir(dataDirectory).filePath(QLatin1String(kFileName)), secrets);
    if (!saved.address.isEmpty() && !endpoints::environmentHasSetting(kAddressVariable))
        settings.baseUrl = saved.address;
    if (!saved.key.isEmpty() && !endpoints::environmentHasSetting(kKeyVariable))
        settings.apiKey = saved.key;
    if (!saved.authorityFile.isEmpty() && !endpoints::environmentHasSetting(kAuthorityVariable))
        settings.extraCaFile = saved.authorityFile;
    return settings;
}

} // namespace vellumora::ui
