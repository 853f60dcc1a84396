// The talent display on a rig of two X screens with a window manager: the built program in
// real windows, typed on through the X server's keyboard, never by handing a window the focus.
#include "e2e/x11_driver.h"
#include "settings/presenter_prefs.h"
#include "storage/local_store.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumora::ui;
using e2e::run;
using e2e::viewState;

namespace {
// Typed as on the keyboard: the key goes to whichever window the X server gives the focus.
void type(const QString &name)
{
    run("xdotool", {"key", "--clearmodifiers", name});
}

bool playing()
{
    return viewState(QStringLiteral("floatingToolbar")).value(QStringLiteral("isPlaying")).toBool();
}

QString talentWindowId()
{
    return run("xdotool", {"search", "--onlyvisible", "--name", "^Talent display$"}).section('\n', 0, 0);
}

QString focusedWindow()
{
    return run("xdotool", {"getwindowfocus"});
}

// The client windows of the window manager's screen, from the bottom of the stack up.
QStringList stacking()
{
    const QString line = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QStringList ids;
    for (const QRegularExpressionMatch &match : QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(line))
        ids.append(QString::number(match.captured().toULongLong(nullptr, 16)));
    return ids;
}

// The talent's band has come to rest on its reading line.
bool talentSettled()
{
    const QJsonObject script = viewState(QStringLiteral("talentDisplayLoader/talentWindow/scriptView"));
    const QJsonObject band = viewState(QStringLiteral("talentDisplayLoader/talentWindow/highlightBand"));
    if (script.isEmpty() || band.isEmpty() || script.value(QStringLiteral("layoutPending")).toBool(true))
        return false;
    const double bandMiddle = band.value(QStringLiteral("y")).toDouble() + band.value(QStringLiteral("height")).toDouble() / 2;
    return qAbs(bandMiddle - script.value(QStringLiteral("readingLine")).toDouble()) < 1;
}

// Both screens as a person sees them, kept in VELLUMORA_VIEW_SHOTS when it names a folder.
void keepScreens(const QString &name)
{
    const QString folder = qEnvironmentVariable("VELLUMORA_VIEW_SHOTS");
    if (folder.isEmpty())
        return;
    const QString display = qEnvironmentVariable("DISPLAY").section('.', 0, 0);
    for (const int screen : {0, 1}) {
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral("%1.%2").arg(display).arg(screen));
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"),
                     {"-window", "root", QDir(folder).filePath(QStringLiteral("%1-screen%2.png").arg(name).arg(screen))});
        import.waitForFinished(20000);
    }
}
} // namespace

class TestTalentEndToEnd : public QObject
{
    Q_OBJECT
    QProcess m_windowManager;
    QProcess m_program;
    QString m_windowId;

    // The program over a data folder of its own, with the talent display on the screen named.
    void launch(QTemporaryDir &data, const QString &talentScreen)
    {
        LocalStore(QDir(data.path()).filePath(QStringLiteral("local-storage.db")))
            .setItem(QString::fromLatin1(PresenterPrefs::kStorageKey),
                     QString::fromUtf8(QJsonDocument(QJsonObject{{"talentDisplay", QJsonObject{{"screen", talentScreen}}}}).toJson()));
        m_windowId = e2e::startProgram(m_program, QStringLiteral(VELLUMORA_EXECUTABLE), data.path());
        QVERIFY2(!m_windowId.isEmpty(), "the main window never appeared");
        // Once, as a window manager does for a window the user starts.
        run("xdotool", {"windowactivate", "--sync", m_windowId});
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), m_windowId, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(viewState(QStringLiteral("scriptView")).value(QStringLiteral("blockCount")).toInt() > 0, 30000);
    }

    void stop()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    // T opens the display; the operator's window keeps the keyboard.
    void openTalent()
    {
        type(QStringLiteral("t"));
        QTRY_VERIFY_WITH_TIMEOUT(!talentWindowId().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(talentSettled(), 10000);
        QCOMPARE(focusedWindow(), m_windowId);
    }

    void spacePlaysAndPauses()
    {
        type(QStringLiteral("space"));
        QTRY_VERIFY(playing());
        type(QStringLiteral("space"));
        QTRY_VERIFY(!playing());
    }

private slots:
    void initTestCase()
    {
        if (run("which", {"xdotool"}).isEmpty() || run("which", {"openbox"}).isEmpty() || run("which", {"xprop"}).isEmpty())
            QFAIL("xdotool, xprop and openbox are needed (scripts/setup.sh installs them)");
        QCOMPARE(run("xdpyinfo", {}).count(QStringLiteral("dimensions:")), 2);
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        QVERIFY(m_windowManager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains(QStringLiteral("window id")),
                                 e2e::kStartTimeoutMs);
    }

    // Full screen on the second screen: the keys stay with the operator while it is open, and
    // after it is closed.
    void theSecondScreenLeavesTheKeyboardToTheOperator()
    {
        QTemporaryDir data;
        launch(data, QString());
        openTalent();
        QVERIFY(run("xdotool", {"getwindowgeometry", talentWindowId()}).contains(QStringLiteral("(screen: 1)")));
        spacePlaysAndPauses();
        type(QStringLiteral("space"));
        QTRY_VERIFY(playing());
        keepScreens(QStringLiteral("talent-rig-playing"));
        type(QStringLiteral("space"));
        QTRY_VERIFY(!playing());

        type(QStringLiteral("t"));
        QTRY_VERIFY(talentWindowId().isEmpty());
        QCOMPARE(focusedWindow(), m_windowId);
        spacePlaysAndPauses();
        stop();
    }

    // Where the chosen screen is missing it is a window on the operator's screen: in front of
    // the operator's window, and a click on it leaves the keyboard where it was.
    void onTheOperatorsScreenItOpensInFront()
    {
        QTemporaryDir data;
        launch(data, QStringLiteral("unplugged"));
        openTalent();
        const QString talent = talentWindowId();
        QVERIFY(run("xdotool", {"getwindowgeometry", talent}).contains(QStringLiteral("(screen: 0)")));
        QTRY_VERIFY(stacking().endsWith(talent));
        QVERIFY(stacking().contains(m_windowId));
        keepScreens(QStringLiteral("talent-rig-windowed"));

        run("xdotool", {"mousemove", "--window", talent, "100", "100", "click", "1"});
        spacePlaysAndPauses();
        QCOMPARE(focusedWindow(), m_windowId);
        type(QStringLiteral("t"));
        QTRY_VERIFY(talentWindowId().isEmpty());
        spacePlaysAndPauses();
        stop();
    }

    void cleanupTestCase()
    {
        stop();
        m_windowManager.terminate();
        m_windowManager.waitForFinished();
    }
};

QTEST_MAIN(TestTalentEndToEnd)
#include "test_talent_e2e.moc"
