/*
 * Checks that an environment variable replaces a built-in setting and that a blank one leaves it
 * alone. A data row names a variable, a raw value and the expected text; ScopedVariable puts the
 * value into the process environment, and the matching entry of readers() then calls
 * fromEnvironment() and returns one field as text. The variable must be set before the reader
 * runs, because the environment is read at that call. Two further tests compare readings with each
 * other: unset against blank for the key and the pin, and the Dropbox addresses as seen through
 * two different structs.
 */
#include "config/provider_endpoints.h"
#include "config/remote_ports.h"
#include "endpoints/backend_settings.h"
#include "endpoints/dropbox_hosts.h"

#include <QTest>

#include <functional>

using namespace vellumora;

namespace {
// Sets a variable for one case (a null value unsets it) and unsets it again afterwards.
class ScopedVariable
{
public:
    // Null and empty differ here: QByteArray() is null and removes the variable, while
    // QByteArray("") is not null and sets it to an empty text. The "unset" and "empty" rows depend
    // on this difference.
    ScopedVariable(const QByteArray &name, const QByteArray &value) : m_name(name)
    {
        value.isNull() ? qunsetenv(name.constData()) : qputenv(name.constData(), value);
    }
    // Runs on an early return too, so a failing QCOMPARE does not leak its value into the next
    // row. A value that the variable had before the object was made is not put back.
    ~ScopedVariable() { qunsetenv(m_name.constData()); }

private:
    // An own copy, since the destructor needs the name after a temporary passed to the constructor
    // is gone.
    QByteArray m_name;
};

// Each setting as text, read afresh from the environment.
const QHash<QByteArray, std::function<QString()>> &readers()
{
    // Built once, but it holds functions and not values, so each call sees the environment as it
    // is then. Ports become decimal text and the pin list is joined with '|', which lets one
    // QString column serve every setting. A variable named in a test row needs an entry here:
    // value() would otherwise return an empty std::function, and calling that throws.
    static const QHash<QByteArray, std::function<QString()>> table{
        {"VELLUMORA_BACKEND_URL", [] { return endpoints::BackendSettings::fromEnvironment().baseUrl; }},
        {"VELLUMORA_BACKEND_API_KEY", [] { return endpoints::BackendSettings::fromEnvironment().apiKey; }},
        {"VELLUMORA_BACKEND_PIN", [] { return endpoints::BackendSettings::fromEnvironment().builtInPins.join('|'); }},
        {"VELLUMORA_TUNNEL_DOMAIN", [] { return endpoints::BackendSettings::fromEnvironment().tunnelDomain; }},
        {"VELLUMORA_SERVICE_DOMAIN", [] { return endpoints::BackendSettings::fromEnvironment().serviceDomain; }},
        {"VELLUMORA_BACKEND_CA_FILE", [] { return endpoints::BackendSettings::fromEnvironment().extraCaFile; }},
        {"VELLUMORA_DROPBOX_API_URL", [] { return endpoints::DropboxHosts::fromEnvironment().apiUrl; }},
        {"VELLUMORA_DROPBOX_CONTENT_URL", [] { return endpoints::DropboxHosts::fromEnvironment().contentUrl; }},
        {"VELLUMORA_GOOGLE_API_URL", [] { return ui::ProviderEndpoints::fromEnvironment().googleApiUrl; }},
        {"VELLUMORA_GOOGLE_UPLOAD_URL", [] { return ui::ProviderEndpoints::fromEnvironment().googleUploadUrl; }},
        {"VELLUMORA_CONTROL_PORT", [] { return QString::number(ui::RemotePorts::fromEnvironment().control); }},
        {"VELLUMORA_CONTROL_SOCKET_PORT", [] { return QString::number(ui::RemotePorts::fromEnvironment().controlSocket); }},
        {"VELLUMORA_OSC_PORT", [] { return QString::number(ui::RemotePorts::fromEnvironment().osc); }},
        {"VELLUMORA_REMOTE_PORT", [] { return QString::number(ui::RemotePorts::fromEnvironment().phone); }},
    };
    return table;
}
} // namespace

class TestEnvironmentSettings : public QObject
{
    Q_OBJECT
private slots:
    void eachVariableReplacesItsBuiltInValueUnlessBlank_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");

        // The key and the pin are missing from this list because their built-in values depend on
        // the build. The CA file has no built-in path, so its fallback is empty text.
        const QList<std::pair<QByteArray, QString>> builtIn{
            {"VELLUMORA_BACKEND_URL", "https://api.vellumora.app"},
            {"VELLUMORA_TUNNEL_DOMAIN", "ngrok-free.app"},
            {"VELLUMORA_SERVICE_DOMAIN", "devices.vellumora.app"},
            {"VELLUMORA_BACKEND_CA_FILE", ""},
            {"VELLUMORA_DROPBOX_API_URL", "https://api.dropboxapi.com"},
            {"VELLUMORA_DROPBOX_CONTENT_URL", "https://content.dropboxapi.com"},
            {"VELLUMORA_GOOGLE_API_URL", "https://www.googleapis.com"},
            {"VELLUMORA_GOOGLE_UPLOAD_URL", "https://www.googleapis.com"},
        };
        for (const auto &[variable, value] : builtIn) {
            QTest::newRow(variable + " unset") << variable << QByteArray() << value;
            // The spaces around the value must be trimmed. The same URL text is also given to the
            // domain and file settings, so the row expects it to be taken over without a check of
            // its form.
            QTest::newRow(variable + " set") << variable << QByteArray(" http://127.0.0.1:9 ") << "http://127.0.0.1:9";
            // A variable set to nothing names nothing: the built-in value holds.
            QTest::newRow(variable + " empty") << variable << QByteArray("") << value;
            // Two spaces are trimmed to nothing and then count as empty, so the built-in value is
            // expected.
            QTest::newRow(variable + " blank") << variable << QByteArray("  ") << value;
        }
        QTest::newRow("API key set") << QByteArray("VELLUMORA_BACKEND_API_KEY") << QByteArray("key") << "key";
        // The setting is a list, read here as joined text. A built-in pin kept beside the new one
        // would show up as a second part after a '|'.
        QTest::newRow("pin set") << QByteArray("VELLUMORA_BACKEND_PIN") << QByteArray(" pin0= ") << "pin0=";

        const QList<std::pair<QByteArray, QString>> ports{{"VELLUMORA_CONTROL_PORT", "47615"},
                                                          {"VELLUMORA_CONTROL_SOCKET_PORT", "47618"},
                                                          {"VELLUMORA_OSC_PORT", "47616"},
                                                          {"VELLUMORA_REMOTE_PORT", "47617"}};
        for (const auto &[variable, value] : ports) {
            QTest::newRow(variable + " unset") << variable << QByteArray() << value;
            QTest::newRow(variable + " set") << variable << QByteArray("5000") << "5000";
            // Zero is a valid setting and must come through as 0; it must not be mistaken for a
            // missing or unreadable number.
            QTest::newRow(variable + " any free port") << variable << QByteArray("0") << "0";
            QTest::newRow(variable + " empty") << variable << QByteArray("") << value;
            QTest::newRow(variable + " not a number") << variable << QByteArray("eighty") << value;
            // The highest port is 65535. Cut to 16 bits, 65536 would turn into 0, which the "any
            // free port" row accepts as a real value, so the range has to be checked before
            // narrowing.
            QTest::newRow(variable + " beyond the last port") << variable << QByteArray("65536") << value;
        }
    }

    void eachVariableReplacesItsBuiltInValueUnlessBlank()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // Has to stand before the reader is called, and stays in force until the function returns.
        const ScopedVariable set(variable, value);
        QCOMPARE(readers().value(variable)(), expected);
    }

    // The key and the pin are built into a release; a blank variable leaves whatever the
    // build chose, the same as no variable at all.
    void aBlankKeyOrPinKeepsTheBuiltInOne()
    {
        // The expected text is not known to the test, so it is measured first with the variable
        // unset and then compared with the reading for a single space.
        for (const QByteArray variable : {"VELLUMORA_BACKEND_API_KEY", "VELLUMORA_BACKEND_PIN"}) {
            QString unset;
            {
                const ScopedVariable none(variable, QByteArray());
                unset = readers().value(variable)();
            }
            const ScopedVariable blank(variable, " ");
            QCOMPARE(readers().value(variable)(), unset);
        }
    }

    // The UI layer's provider addresses and the host's Dropbox commands read one definition.
    void bothSidesSeeTheSameDropboxHosts()
    {
        // The two ports differ so that an API address swapped with a content address on one side
        // would fail the comparison.
        const ScopedVariable api("VELLUMORA_DROPBOX_API_URL", "http://127.0.0.1:7");
        const ScopedVariable content("VELLUMORA_DROPBOX_CONTENT_URL", "http://127.0.0.1:8");
        const ui::ProviderEndpoints providers = ui::ProviderEndpoints::fromEnvironment();
        const endpoints::DropboxHosts hosts = endpoints::DropboxHosts::fromEnvironment();
        QCOMPARE(providers.dropboxApiUrl, hosts.apiUrl);
        QCOMPARE(providers.dropboxContentUrl, hosts.contentUrl);
        // The comparisons above would also hold if both sides ignored the variables; this one ties
        // the result to the value that was set.
        QCOMPARE(hosts.apiUrl, QStringLiteral("http://127.0.0.1:7"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEnvironmentSettings)
#include "test_environment_settings.moc"
