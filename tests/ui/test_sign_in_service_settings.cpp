/*
 * Checks that the address, key and certificate file of the sign-in service are saved, read back
 * and combined with the environment. save() validates the values and writes them to a file in the
 * given directory, with the key sealed by a SecretBox; a new SignInServiceSettings reads that
 * file, and effective() lays the environment variables over it. The process environment is shared
 * by all the tests, so each puts an Environment in place before it touches the settings, and a
 * fresh Rig gives it a directory and a sealing key of its own.
 */
#include "cloud/backend/sign_in_service_settings.h"
#include "secrets/secret_box.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;

namespace {
// Long and distinctive, so that finding it among the stored bytes cannot be chance.
const QString kKey = QStringLiteral("k3y-0f-the-self-hosted-service-43-characters");

// The environment variables of the sign-in service, set for one test and put back after.
struct Environment
{
    // A variable not named in the values is unset, not left alone. Whatever the machine running
    // the tests has set can then not change a result.
    explicit Environment(const QHash<QByteArray, QString> &values)
    {
        for (const char *name : {"VELLUMORA_BACKEND_URL", "VELLUMORA_BACKEND_API_KEY", "VELLUMORA_BACKEND_CA_FILE"}) {
            // Tests for being set rather than for being empty, so a variable that was set to an
            // empty text is put back that way and not removed.
            if (qEnvironmentVariableIsSet(name))
                m_before.insert(name, qEnvironmentVariable(name));
            if (values.contains(name))
                qputenv(name, values.value(name).toUtf8());
            else
                qunsetenv(name);
        }
    }
    // Takes the same three names as the constructor; a variable added to one list has to be added
    // to the other, or it would stay changed for later tests.
    ~Environment()
    {
        for (const char *name : {"VELLUMORA_BACKEND_URL", "VELLUMORA_BACKEND_API_KEY", "VELLUMORA_BACKEND_CA_FILE"}) {
            if (m_before.contains(name))
                qputenv(name, m_before.value(name).toUtf8());
            else
                qunsetenv(name);
        }
    }
    // A copy would put the old values back a second time, when it is destroyed, possibly in the
    // middle of another test.
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

private:
    QHash<QByteArray, QString> m_before;
};

struct Rig
{
    // Has to stay the first member: the two after it are initialised from its path, and it is
    // destroyed last, which removes the files.
    QTemporaryDir dir;
    std::shared_ptr<const SecretBox> secrets = SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly);
    QString authority = dir.filePath(QStringLiteral("ca.pem"));

    Rig()
    {
        QFile file(authority);
        // The settings are handed only the path of this file. One line is enough for save() to
        // accept it in these tests.
        if (file.open(QIODevice::WriteOnly))
            file.write("-----BEGIN CERTIFICATE-----\n");
    }
    // Gives the raw bytes on disk, or nothing if the file cannot be opened. The tests of refused
    // values use that to show that no file content was written.
    QByteArray stored() const
    {
        QFile file(dir.filePath(QLatin1String(SignInServiceSettings::kFileName)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
} // namespace

class TestSignInServiceSettings : public QObject
{
    Q_OBJECT
private slots:
    // The key reaches the disk sealed, opens again for the next start, and the saved values
    // are what the program runs with where no environment variable is set.
    void aSavedServiceIsKeptWithItsKeySealed()
    {
        // It needs a name: an unnamed Environment would be destroyed at the end of this statement
        // and put the old variables back before the test began.
        const Environment none({});
        Rig rig;
        SignInServiceSettings settings(rig.dir.path(), rig.secrets);
        QSignalSpy changed(&settings, &SignInServiceSettings::changed);
        // An empty result means success; otherwise save() returns the reason for refusing. The
        // spaces around the address are there to be trimmed, as the stored value shows.
        QCOMPARE(settings.save(QStringLiteral(" https://prompter.example.org:8443 "), kKey, rig.authority), QString());
        QCOMPARE(changed.size(), 1);
        QVERIFY(settings.hasKey());
        QVERIFY(settings.savedSinceStart());
        const QByteArray stored = rig.stored();
        // Two checks belong together: the plain key must be absent, and the mark of a sealed
        // value, "vsealed:", must be present. Either one alone would also pass for a key that was
        // never written or was written twice.
        QVERIFY2(!stored.contains(kKey.toUtf8()), stored.constData());
        QVERIFY(stored.contains("vsealed:"));
        QVERIFY(stored.contains("https://prompter.example.org:8443"));
        // Readable by its owner only.
        const QFile::Permissions rights = QFile::permissions(rig.dir.filePath(QLatin1String(SignInServiceSettings::kFileName)));
        // The mask picks out reading and writing for the group and for others, so the owner's own
        // rights play no part.
        QCOMPARE(rights & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());

        // A second object on the same directory stands for the next start of the program. It has
        // the values from the file, but savedSinceStart() is false because it saved nothing
        // itself.
        const SignInServiceSettings again(rig.dir.path(), rig.secrets);
        QCOMPARE(again.address(), QStringLiteral("https://prompter.example.org:8443"));
        QCOMPARE(again.authorityFile(), rig.authority);
        QVERIFY(again.hasKey());
        QVERIFY(!again.savedSinceStart());
        const auto effective = SignInServiceSettings::effective(rig.dir.path(), rig.secrets.get());
        QCOMPARE(effective.baseUrl, QStringLiteral("https://prompter.example.org:8443"));
        QCOMPARE(effective.apiKey, kKey);
        QCOMPARE(effective.extraCaFile, rig.authority);

        // An empty key field keeps the key; forgetting it takes it out of the file.
        QCOMPARE(settings.save(QStringLiteral("https://other.example.org"), QString(), QString()), QString());
        // The save before this passed an empty key and an empty authority. The key survives that,
        // while the authority is cleared, as the last check of this test shows.
        QCOMPARE(SignInServiceSettings::effective(rig.dir.path(), rig.secrets.get()).apiKey, kKey);
        QCOMPARE(settings.forgetKey(), QString());
        QVERIFY(!settings.hasKey());
        QVERIFY(!rig.stored().contains("vsealed:"));
        const auto forgotten = SignInServiceSettings::effective(rig.dir.path(), rig.secrets.get());
        // With no saved key and no variable set, the result has to be whatever the environment
        // settings give by default, so the two are compared rather than a fixed text.
        QCOMPARE(forgotten.apiKey, vellumora::endpoints::BackendSettings::fromEnvironment().apiKey);
        QCOMPARE(forgotten.extraCaFile, QString());
    }

    // Under another storage key the sealed key does not open: it is left out, not used.
    void aKeySealedElsewhereIsLeftOut()
    {
        const Environment none({});
        Rig rig;
        SignInServiceSettings(rig.dir.path(), rig.secrets).save(QStringLiteral("https://a.example.org"), kKey, QString());
        // A box with a different 32 byte key takes the place of the one that sealed the value.
        const auto elsewhere = std::make_shared<const SecretBox>(QByteArray(32, 'x'));
        // The warning comes while the object is being constructed, so it has to be announced
        // before that line.
        QTest::ignoreMessage(QtWarningMsg, "⚠️ The saved key of the sign-in service does not open; it is left out");
        const SignInServiceSettings reopened(rig.dir.path(), elsewhere);
        QVERIFY(!reopened.hasKey());
        // Only the key is sealed; the address stays readable, so one unreadable value does not
        // cost the user the other.
        QCOMPARE(reopened.address(), QStringLiteral("https://a.example.org"));
    }

    void refusedValuesSayWhyAndChangeNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("authority");
        QTest::addColumn<QString>("refusal");
        // The first three rows name no authority file, so the address alone can cause the refusal.
        // The last has a good address, which leaves the missing file as the cause.
        QTest::newRow("plain http") << "http://prompter.example.org" << QString() << SignInServiceSettings::kAddressRefused;
        QTest::newRow("no scheme") << "prompter.example.org" << QString() << SignInServiceSettings::kAddressRefused;
        QTest::newRow("with a query") << "https://prompter.example.org/?x=1" << QString() << SignInServiceSettings::kAddressRefused;
        QTest::newRow("no such authority file") << "https://prompter.example.org"
                                                << "/nonexistent/ca.pem" << SignInServiceSettings::kAuthorityMissing;
    }

    void refusedValuesSayWhyAndChangeNothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, authority);
        QFETCH(QString, refusal);
        const Environment none({});
        Rig rig;
        SignInServiceSettings settings(rig.dir.path(), rig.secrets);
        QSignalSpy changed(&settings, &SignInServiceSettings::changed);
        // A valid key goes along with the bad value, to show that a refusal keeps nothing of the
        // call, neither in the object nor on disk.
        QCOMPARE(settings.save(address, kKey, authority), refusal);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!settings.hasKey());
        QVERIFY(rig.stored().isEmpty());
    }

    // Without a storage key the key is not kept at all, rather than in the clear.
    void withoutAStorageKeyTheKeyIsNotKept()
    {
        const Environment none({});
        Rig rig;
        SignInServiceSettings settings(rig.dir.path(), nullptr);
        // The address is acceptable, so the result speaks of the key alone: the caller learns that
        // it was not stored.
        QCOMPARE(settings.save(QStringLiteral("https://a.example.org"), kKey, QString()), QString(SignInServiceSettings::kNotStored));
        QVERIFY(!rig.stored().contains(kKey.toUtf8()));
        QVERIFY(!settings.hasKey());
    }

    // A variable that is set wins over the saved value, and the section is told which.
    void environmentVariablesStillWin_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("address") << QByteArray("VELLUMORA_BACKEND_URL") << "https://from-the-environment.example.org";
        QTest::newRow("key") << QByteArray("VELLUMORA_BACKEND_API_KEY") << "key-from-the-environment";
        QTest::newRow("authority") << QByteArray("VELLUMORA_BACKEND_CA_FILE") << "/etc/vellumora/ca.pem";
    }

    void environmentVariablesStillWin()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        Rig rig;
        {
            // The values are saved with all three variables unset, and the block ends this
            // Environment before the next one is made. Both would otherwise be alive at once, each
            // holding values to put back.
            const Environment none({});
            QCOMPARE(
                SignInServiceSettings(rig.dir.path(), rig.secrets).save(QStringLiteral("https://saved.example.org"), kKey, rig.authority),
                QString());
        }
        // Sets one variable and clears the other two, so each row checks one value from the
        // environment and two from the file.
        const Environment set({{variable, value}});
        const SignInServiceSettings settings(rig.dir.path(), rig.secrets);
        // Exactly one of the three flags may be true in a row, which also catches a flag that
        // looks at the wrong variable.
        QCOMPARE(settings.addressOverridden(), variable == "VELLUMORA_BACKEND_URL");
        QCOMPARE(settings.keyOverridden(), variable == "VELLUMORA_BACKEND_API_KEY");
        QCOMPARE(settings.authorityOverridden(), variable == "VELLUMORA_BACKEND_CA_FILE");
        const auto effective = SignInServiceSettings::effective(rig.dir.path(), rig.secrets.get());
        QCOMPARE(effective.baseUrl, variable == "VELLUMORA_BACKEND_URL" ? value : QStringLiteral("https://saved.example.org"));
        QCOMPARE(effective.apiKey, variable == "VELLUMORA_BACKEND_API_KEY" ? value : kKey);
        // The path from the environment is expected back just as it was given.
        QCOMPARE(effective.extraCaFile, variable == "VELLUMORA_BACKEND_CA_FILE" ? value : rig.authority);
    }
};

QTEST_GUILESS_MAIN(TestSignInServiceSettings)
#include "test_sign_in_service_settings.moc"
