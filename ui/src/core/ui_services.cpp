/*
 * Stores the service provider as a dynamic property on the QML engine and finds it again through
 * the engine of a QML-created object, so attach() has to run before a lookup.
 */
#include "core/ui_services.h"

#include <QQmlEngine>

namespace vellumora::ui {
namespace {
constexpr auto kEngineServicesProperty = "vellumoraUiServices";
} // namespace

UiServices *UiServices::of(const QObject *qmlCreated)
{
    const QQmlEngine *engine = qmlEngine(qmlCreated);
    return engine ? ofEngine(engine) : nullptr;
}

UiServices *UiServices::ofEngine(const QQmlEngine *engine)
{
    // The property holds a plain QObject pointer, hence the cross-cast to the interface.
    auto *services = dynamic_cast<UiServices *>(engine->property(kEngineServicesProperty).value<QObject *>());
    Q_ASSERT_X(services, "UiServices::ofEngine", "the engine was built without the UI layer's services");
    return services;
}

void UiServices::attach(QQmlEngine &engine, QObject &provider)
{
    Q_ASSERT(dynamic_cast<UiServices *>(&provider));
    engine.setProperty(kEngineServicesProperty, QVariant::fromValue(&provider));
}

} // namespace vellumora::ui
