/*
 * Holds the newest draft in memory until a delayed task writes it to the storage as JSON under one
 * key. m_waiting is the text not yet written and m_pending the task that will write it; a new
 * draft, a forced write and a discard all cancel that task first. Reading back prefers m_waiting,
 * as the stored copy is older.
 */
#include "editor/editor_draft.h"

#include "storage/storage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vellumora::ui {
namespace {
const QString kKey = QString::fromLatin1(EditorDraft::kStorageKey);

QByteArray toJson(const EditorDraft::Draft &draft)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("text"), draft.text},
                                     {QStringLiteral("fileName"), draft.fileName},
                                     {QStringLiteral("fileHandle"), draft.fileHandle},
                                     {QStringLiteral("fileProvider"), draft.fileProvider},
                                     {QStringLiteral("fileRevision"), draft.fileRevision}})
        .toJson(QJsonDocument::Compact);
}

// Broken JSON gives an empty object, so it counts as no draft, as does a missing text. An empty
// text is still a draft, and missing file fields become empty strings.
std::optional<EditorDraft::Draft> fromJson(const QByteArray &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!text.isString())
        return std::nullopt;
    return EditorDraft::Draft{
        text.toString(), object.value(QStringLiteral("fileName")).toString(), object.value(QStringLiteral("fileHandle")).toString(),
        object.value(QStringLiteral("fileProvider")).toString(), object.value(QStringLiteral("fileRevision")).toString()};
}
} // namespace

EditorDraft::EditorDraft(Storage &storage, Scheduler &scheduler) : m_storage(storage), m_scheduler(scheduler) {}

EditorDraft::~EditorDraft()
{
    *m_alive = false;
    // The task captures this object. A draft still waiting is not written here; that takes a
    // writeNow() beforehand.
    if (m_pending)
        m_scheduler.cancel(*m_pending);
}

void EditorDraft::keep(Draft draft)
{
    m_waiting = std::move(draft);
    if (m_pending)
        m_scheduler.cancel(*m_pending);
    // Calls at 0 s and 1.5 s lead to one write at 3.5 s, with the second text.
    m_pending = m_scheduler.schedule(kDelayMs, [this] {
        m_pending.reset();
        write();
    });
}

void EditorDraft::writeNow()
{
    if (m_pending)
        m_scheduler.cancel(*m_pending);
    m_pending.reset();
    write();
}

void EditorDraft::write()
{
    if (!m_waiting)
        return;
    m_storage.set(kKey, toJson(*m_waiting));
    m_waiting.reset();
}

void EditorDraft::discard()
{
    if (m_pending)
        m_scheduler.cancel(*m_pending);
    m_pending.reset();
    m_waiting.reset();
    m_storage.remove(kKey);
}

void EditorDraft::load(std::function<void(std::optional<Draft>)> done)
{
    if (m_waiting) {
        // Here done runs before load() returns; otherwise it runs when the storage answers.
        done(m_waiting);
        return;
    }
    m_storage.get(kKey, [alive = std::weak_ptr<bool>(m_alive), done = std::move(done)](std::optional<QByteArray> json) {
        if (alive.expired())
            return;
        done(json ? fromJson(*json) : std::nullopt);
    });
}

} // namespace vellumora::ui
