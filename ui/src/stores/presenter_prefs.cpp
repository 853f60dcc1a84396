/*
 * Loads the presenter's record once at construction, then answers from memory and writes the whole
 * record back on a change.
 */
#include "stores/presenter_prefs.h"

#include "persistence/local_store.h"

#include <QJsonDocument>

namespace vellumora::ui {
namespace {
constexpr auto kCountdown = "countdown";
}

PresenterPrefs::PresenterPrefs(LocalStore &local, QObject *parent) : QObject(parent), m_local(local)
{
    // Anything unreadable counts as absent: every preference keeps its default.
    const std::optional<QString> stored = m_local.getItem(QString::fromLatin1(kStorageKey));
    if (stored)
        m_record = QJsonDocument::fromJson(stored->toUtf8()).object();
    // A missing member or one that is not a boolean gives false.
    m_countdown = m_record.value(QLatin1String(kCountdown)).toBool(false);
}

void PresenterPrefs::setCountdown(bool countdown)
{
    // Setting the same value neither writes the store nor emits the signal, which also stops
    // binding loops.
    if (countdown == m_countdown)
        return;
    m_countdown = countdown;
    m_record.insert(QLatin1String(kCountdown), countdown);
    save();
    emit countdownChanged();
}

void PresenterPrefs::save()
{
    m_local.setItem(QString::fromLatin1(kStorageKey), QString::fromUtf8(QJsonDocument(m_record).toJson(QJsonDocument::Compact)));
}

} // namespace vellumora::ui
