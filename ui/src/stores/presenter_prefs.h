#pragma once

#include <QJsonObject>
#include <QObject>

namespace vellumora::ui {

class LocalStore;

// The presenter's own preferences. They live in a record of their own beside the
// teleprompter's preferences, so versions that do not know them read theirs unchanged;
// members this version does not know are kept when it writes the record.
class PresenterPrefs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool countdown READ countdown WRITE setCountdown NOTIFY countdownChanged FINAL)
public:
    static constexpr auto kStorageKey = "presenter_preferences";
    static constexpr int kCountdownSeconds = 3;

    explicit PresenterPrefs(LocalStore &local, QObject *parent = nullptr);

    // A 3-2-1 over the script before playback starts; off unless chosen.
    bool countdown() const { return m_countdown; }
    void setCountdown(bool countdown);
    int countdownSeconds() const { return m_countdown ? kCountdownSeconds : 0; }

signals:
    void countdownChanged();

private:
    void save();

    LocalStore &m_local;
    QJsonObject m_record;
    bool m_countdown = false;
};

} // namespace vellumora::ui
