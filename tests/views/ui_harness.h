#pragma once

#include "app/ui_root.h"
#include "bridge/async_runtime.h"
#include "bridge/command_bridge.h"
#include "host_api/bridge_host_api.h"
#include "shell/window_commands.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

// The whole UI layer in a window of its own, over a temporary data directory.
struct UiHarness
{
    bool open(int width = 1200, int height = 800, const std::function<void()> &beforeStart = {})
    {
        if (!host) {
            bridge = std::make_unique<vellumora::host::CommandBridge>(std::make_unique<vellumora::host::AsyncRuntime>(1));
            vellumora::host::registerWindowCommands(*bridge, [this]() -> QWindow * { return window; });
            bridgeApi = std::make_unique<vellumora::ui::BridgeHostApi>(*bridge);
        }
        vellumora::ui::UiRoot::Options options{data.path(), QStringLiteral("en-US")};
        options.cloudServices = cloudServices;
        options.midiSource = midiSource;
        root = std::make_unique<vellumora::ui::UiRoot>(host ? *host : *bridgeApi, std::move(options));
        window = root->load();
        if (!window)
            return false;
        window->resize(width, height);
        window->show();
        if (beforeStart)
            beforeStart();
        root->start();
        return QTest::qWaitForWindowExposed(window);
    }

    // Searches the visual tree: items made by a Repeater are not QObject children of it.
    static QQuickItem *findItem(QQuickItem *from, const QString &name)
    {
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    // Every item of that name, in the order they are laid out.
    static QList<QQuickItem *> findItems(QQuickItem *from, const QString &name)
    {
        QList<QQuickItem *> found;
        if (from->objectName() == name)
            found << from;
        for (QQuickItem *child : from->childItems())
            found << findItems(child, name);
        return found;
    }
    // Scrolls the nearest enclosing flickable so that the item is in view.
    static void scrollIntoView(QQuickItem *target)
    {
        QQuickItem *flickable = target->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        if (!flickable)
            return;
        auto *content = flickable->property("contentItem").value<QQuickItem *>();
        const double top = target->mapToItem(content, QPointF(0, 0)).y();
        const double room = flickable->property("contentHeight").toDouble() - flickable->height();
        flickable->setProperty("contentY", std::clamp(top - 40, 0.0, std::max(0.0, room)));
        scrollIntoView(flickable);
    }

    QQuickItem *item(const char *name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }

    // An extra QML item placed over the page, built in the UI layer's own engine.
    QQuickItem *place(const QByteArray &qml)
    {
        QQmlComponent component(root->engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/harness/Extra.qml")));
        auto *created = qobject_cast<QQuickItem *>(component.create());
        if (!created) {
            qWarning() << component.errors();
            return nullptr;
        }
        created->setParentItem(window->contentItem());
        created->setZ(100000);
        return created;
    }

    QTemporaryDir data;
    // Stand-ins for the cloud providers, when a test sets them before open().
    std::vector<vellumora::ui::CloudService *> cloudServices;
    // A stand-in for the system's MIDI, when a test sets it before open().
    std::shared_ptr<vellumora::ui::MidiSource> midiSource;
    // A stand-in for the host, when a test sets it before open(); otherwise the real window
    // commands over a bridge. Not owned.
    vellumora::ui::HostApi *host = nullptr;
    std::unique_ptr<vellumora::host::CommandBridge> bridge;
    std::unique_ptr<vellumora::ui::BridgeHostApi> bridgeApi;
    std::unique_ptr<vellumora::ui::UiRoot> root;
    QQuickWindow *window = nullptr;
};

// Set VELLUMORA_VIEW_SHOTS to a folder to keep the pictures the view tests take.
inline void keepPicture(QQuickWindow *window, const QString &name)
{
    const QByteArray folder = qgetenv("VELLUMORA_VIEW_SHOTS");
    if (!folder.isEmpty())
        window->grabWindow().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QLatin1String(".png"));
}

// The views need the Material style chosen before the application exists.
#define VELLUMORA_VIEW_TEST_MAIN(TestClass)                                                                                                \
    int main(int argc, char **argv)                                                                                                        \
    {                                                                                                                                      \
        QQuickStyle::setStyle(QStringLiteral("Material"));                                                                                 \
        QGuiApplication app(argc, argv);                                                                                                   \
        TestClass test;                                                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                                                            \
    }
