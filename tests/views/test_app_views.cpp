#include "app/ui_root.h"
#include "async_runtime.h"
#include "command_bridge.h"
#include "services/notification.h"
#include "stores/i18n_store.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Vellumora_CorePlugin)
Q_IMPORT_QML_PLUGIN(VellumoraPlugin)

using namespace vellumora;

namespace {
// Set VELLUMORA_VIEW_SHOTS to a folder to keep the pictures these tests take.
void keepPicture(const QImage &image, const char *name)
{
    const QByteArray folder = qgetenv("VELLUMORA_VIEW_SHOTS");
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png"));
}

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}
} // namespace

class TestAppViews : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    std::unique_ptr<host::CommandBridge> m_bridge;
    std::unique_ptr<ui::UiRoot> m_root;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        m_bridge = std::make_unique<host::CommandBridge>(std::make_unique<host::AsyncRuntime>(1));
        m_root = std::make_unique<ui::UiRoot>(*m_bridge, ui::UiRoot::Options{m_data.path(), QStringLiteral("en-US")});
        m_window = m_root->load();
        QVERIFY(m_window);
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void theStartWindowIsTheDarkEmptyPageArea()
    {
        const QImage image = m_window->grabWindow();
        keepPicture(image, "start");
        QVERIFY(near(image.pixelColor(600, 400), Qt::black));
        QVERIFY(item("pageArea"));
        QVERIFY(!item("notificationBanner")->isVisible());
    }

    void aSuccessNotificationShowsAGreenBannerUntilClicked()
    {
        m_root->notification()->showSuccess(QStringLiteral("File loaded successfully"));
        QQuickItem *banner = item("notificationBanner");
        QTRY_COMPARE(banner->opacity(), 1.0);
        const QPointF centre = banner->mapToScene(QPointF(banner->width() / 2, banner->height() / 2));
        QCOMPARE(qRound(banner->mapToScene(QPointF(0, 0)).y()), 60);
        QVERIFY(qAbs(centre.x() - m_window->width() / 2.0) < 1.0);
        const QImage image = m_window->grabWindow();
        keepPicture(image, "success-notification");
        QVERIFY(near(image.pixelColor(centre.toPoint() + QPoint(int(banner->width() / 2) - 60, 0)), QColor("#4CAF50")));
        QCOMPARE(item("notificationMessage")->property("text").toString(), QStringLiteral("File loaded successfully"));

        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(m_root->notification()->current() == nullptr);
        QTRY_VERIFY(!banner->isVisible());
    }

    void theCloseButtonHidesAndTheLanguageFollowsAtOnce()
    {
        m_root->i18nStore()->changeLanguage(QStringLiteral("en-US"));
        m_root->notification()->showError(QStringLiteral("Could not read the file."), 0);
        QQuickItem *close = item("notificationClose");
        QTRY_VERIFY(close->isVisible() && item("notificationBanner")->opacity() == 1.0);
        QCOMPARE(close->property("label").toString(), QStringLiteral("Close"));

        m_root->i18nStore()->changeLanguage(QStringLiteral("de-DE"));
        QCOMPARE(close->property("label").toString(), QStringLiteral("Schließen"));
        // A message raised before the change keeps its language.
        QCOMPARE(item("notificationMessage")->property("text").toString(), QStringLiteral("Could not read the file."));

        const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(m_root->notification()->current() == nullptr);
    }

    void cleanupTestCase()
    {
        m_root.reset();
        m_bridge.reset();
    }
};

int main(int argc, char **argv)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    TestAppViews test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_views.moc"
