#pragma once

#include "core/scheduler.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::ui {

class Storage;

// The editor's text not yet saved, kept on disk a moment after typing stops, so that a
// crash or a kill does not take it along. It outlives the page that writes it.
class EditorDraft
{
public:
    static constexpr auto kStorageKey = "vellumora:editorDraft";
    static constexpr int kDelayMs = 2000;

    struct Draft
    {
        QString text;
        // Where the text came from, so that saving in place still works once restored.
        QString fileName;
        QString fileHandle;
        QString fileProvider;
        QString fileRevision;
    };

    EditorDraft(Storage &storage, Scheduler &scheduler);
    ~EditorDraft();
    Q_DISABLE_COPY_MOVE(EditorDraft)

    // Writes the draft once nothing has changed for kDelayMs; a later change restarts the wait.
    void keep(Draft draft);
    // A write still waiting goes to the storage now: the program is ending.
    void writeNow();
    // Forgets the draft, on disk and any write still waiting.
    void discard();
    // The draft on disk, if any; a write still waiting counts.
    void load(std::function<void(std::optional<Draft>)> done);

private:
    void write();

    Storage &m_storage;
    Scheduler &m_scheduler;
    std::optional<Scheduler::TaskId> m_pending;
    std::optional<Draft> m_waiting;
    // Answers that come back after the draft is gone are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
