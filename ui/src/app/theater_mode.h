#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vellumora::ui {

class HostApi;
class Scheduler;

// Whether the window fills the screen, kept true to the window by a 500 ms poll of the
// host, and the toggle. A failed request never changes the flag.
class TheaterMode : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool isTheaterMode READ isTheaterMode NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)
    Q_PROPERTY(QString error READ error NOTIFY changed FINAL)
public:
    static constexpr int kPollMs = 500;

    explicit TheaterMode(QObject *parent = nullptr);
    TheaterMode(HostApi &host, Scheduler &scheduler, QObject *parent = nullptr);
    ~TheaterMode() override;

    bool isTheaterMode() const { return m_isTheaterMode; }
    bool isLoading() const { return m_isLoading; }
    QString error() const { return m_error; }

    Q_INVOKABLE void updateTheaterStatus();
    Q_INVOKABLE void toggleTheaterMode();
    // Asks the window first, so a flag the next poll would correct never makes it full screen.
    Q_INVOKABLE void leaveTheaterMode();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void begin();
    void schedulePoll();
    // The window's state, kept as the flag, then handed on; nothing on failure.
    void askWindow(std::function<void(bool fullScreen)> then);

    HostApi *m_host = nullptr;
    Scheduler *m_scheduler = nullptr;
    std::unique_ptr<Scheduler> m_ownScheduler;
    bool m_isTheaterMode = false;
    bool m_isLoading = false;
    QString m_error;
    quint64 m_pollTask = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellumora::ui
