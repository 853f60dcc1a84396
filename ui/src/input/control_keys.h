#pragma once

#include <QObject>
#include <QSet>

class QKeyEvent;
namespace vellumora::ui {

// Return presses the focused control, since Space and the arrows drive the teleprompter even
// there: a button, switch or tab as Space would, a closed drop-down list by opening it (Alt+Down
// opens it too). An open list keeps every key. Watches the whole application while it lives.
class ControlKeys : public QObject
{
    Q_OBJECT
public:
    ControlKeys();
    ~ControlKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pressButton(QObject *button, const QKeyEvent &event);
    bool openList(QObject *list, const QKeyEvent &event);

    // Keys whose press opened a list: their release must not close it again.
    QSet<int> m_openingKeys;
};

} // namespace vellumora::ui
