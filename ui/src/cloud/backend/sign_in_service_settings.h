#pragma once

#include "endpoints/backend_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vellumora::ui {

class SecretBox;

// The sign-in service the user names on the connection details page: its address, its API
// key (sealed as the tokens are) and an authority to trust besides the public ones. Kept in
// one private file of the data folder, so that the host reads it at start-up as the UI layer
// does; an environment variable that is set wins over what is saved, and what is saved takes
// effect from the next start.
class SignInServiceSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString address READ address NOTIFY changed FINAL)
    Q_PROPERTY(QString authorityFile READ authorityFile NOTIFY changed FINAL)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY changed FINAL)
    Q_PROPERTY(bool savedSinceStart READ savedSinceStart NOTIFY changed FINAL)
    Q_PROPERTY(bool addressOverridden READ addressOverridden CONSTANT FINAL)
    Q_PROPERTY(bool keyOverridden READ keyOverridden CONSTANT FINAL)
    Q_PROPERTY(bool authorityOverridden READ authorityOverridden CONSTANT FINAL)
public:
    static constexpr auto kFileName = "sign-in-service.json";
    // The slot the key is sealed for: it opens under no other name.
    static constexpr auto kKeySlot = "sign-in-service:api-key";

    // Why a save was refused, as catalogue keys.
    static constexpr auto kAddressRefused = "cloud.signInService.addressRefused";
    static constexpr auto kAuthorityMissing = "cloud.signInService.authorityMissing";
    static constexpr auto kNotStored = "cloud.signInService.notStored";

    SignInServiceSettings(QString dataDirectory, std::shared_ptr<const SecretBox> secrets, QObject *parent = nullptr);

    QString address() const { return m_saved.address; }
    QString authorityFile() const { return m_saved.authorityFile; }
    bool hasKey() const { return !m_saved.key.isEmpty(); }
    bool savedSinceStart() const { return m_savedSinceStart; }
    bool addressOverridden() const;
    bool keyOverridden() const;
    bool authorityOverridden() const;

    // Empty fields fall back to the built-in values; an empty key keeps the saved one. The
    // catalogue key of the refusal, or empty when saved.
    Q_INVOKABLE QString save(const QString &address, const QString &key, const QString &authorityFile);
    Q_INVOKABLE QString forgetKey();

    // The settings the program runs with: each from its environment variable when set, else
    // as saved, else built in.
    static endpoints::BackendSettings effective(const QString &dataDirectory, const SecretBox *secrets);

signals:
    void changed();

private:
    struct Saved
    {
        QString address;
        QString key;
        QString authorityFile;
    };
    static Saved read(const QString &path, const SecretBox *secrets);
    QString write(const Saved &saved);

    QString m_path;
    std::shared_ptr<const SecretBox> m_secrets;
    Saved m_saved;
    bool m_savedSinceStart = false;
};

} // namespace vellumora::ui
