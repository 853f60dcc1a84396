#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vellumora::ui {

class LocalStore;

// Remembers across a crash which script was on its way to the screen. A mark still there
// at the next start, with a crash record of the same script, means that script stopped the
// program while being shown: it is known as stopping until the user opens it again on
// purpose, so a script that crashes the display cannot keep the user out of the program. A
// mark without a record (the program was killed, the power went) holds nothing back.
class DisplayGuard
{
public:
    static constexpr auto kShowingKey = "vellumora:displayGuard";
    static constexpr auto kStoppedKey = "vellumora:displayGuard.stopped";
    static constexpr qsizetype kRememberedScripts = 8;

    // Takes over what the last run left: a mark still present, with a crash record at
    // crashRecordPath of the same script, becomes a stopping script. This run's crashes are
    // recorded there.
    DisplayGuard(LocalStore &store, QString crashRecordPath);
    // Ending normally: a display still under way did not stop the program.
    ~DisplayGuard();
    Q_DISABLE_COPY_MOVE(DisplayGuard)

    // SHA-256 of the script's UTF-8, in hex: the record never holds the text itself.
    static QString fingerprint(const QString &script);

    // On disk when this returns, so a crash right after still leaves it.
    void markShowing(const QString &script);
    void clearMark();
    bool stoppedTheProgram(const QString &script) const;
    // The user opened the script on purpose: it gets another chance.
    void forgive(const QString &script);
    // All data was cleared: nothing is held against any script any more.
    void forgetAll();

private:
    void storeStopped();

    LocalStore &m_store;
    QString m_crashRecordPath;
    QStringList m_stopped; // oldest first
    bool m_marked = false;
};

} // namespace vellumora::ui
