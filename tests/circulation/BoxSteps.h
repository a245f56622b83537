#pragma once
// What a test at the counter needs around its boxes: the boxes counted as they come up, and steps
// run from the event loop, inside whatever box's loop is running, each waiting for its condition.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>

// Boxes shown inside a window (not windows of their own), counted as they come up.
struct BoxShows : QObject
{
    int &count;
    explicit BoxShows(int &c) : count(c) { qApp->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<QDialog *>(o) && !static_cast<QWidget *>(o)->isWindow())
            ++count;
        return false;
    }
};

// The keys and clicks that have reached the program's windows, as the X server delivered them.
// A window gets each key before any widget does, whatever the widget then does with it.
class InputSeen : public QObject
{
public:
    InputSeen() { qApp->installEventFilter(this); }
    int keys = 0;   // but Shift and the like, which xdotool adds for capitals
    int clicks = 0; // releases: a button is pressed by its release
    // Called with each key as it reaches a window, before any widget has it (everything sent
    // before it has been handled), until it answers true.
    std::function<bool(const QKeyEvent *)> onKey;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWindowType())
            return false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_AltGr
                && key != Qt::Key_Meta && key != Qt::Key_CapsLock && key != Qt::Key_NumLock)
                ++keys;
            if (onKey && onKey(static_cast<QKeyEvent *>(event)))
                onKey = nullptr;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            ++clicks;
        }
        return false;
    }
};

class BoxSteps
{
public:
    BoxSteps &waitFor(const QString &what, std::function<bool()> until)
    {
        m_steps.append({std::move(until), {}, what, 0});
        return *this;
    }
    BoxSteps &then(std::function<void()> run)
    {
        m_steps.append({{}, std::move(run), {}, 0});
        return *this;
    }
    // Lets the program handle what was sent (no bound is checked on it).
    BoxSteps &pause(int ms)
    {
        m_steps.append({{}, {}, {}, ms});
        return *this;
    }
    QString failure;
    bool done() const { return m_steps.isEmpty() || !failure.isEmpty(); }
    void start()
    {
        m_since.start();
        m_timer.callOnTimeout([this] {
            if (done()) {
                m_timer.stop();
                return;
            }
            Step &next = m_steps.first();
            if (next.pauseMs > 0 && m_since.elapsed() < next.pauseMs)
                return;
            if (next.until && !next.until()) {
                if (m_since.elapsed() > 15000) {
                    failure = QStringLiteral("waited in vain for ") + next.what;
                    // A window of its own in the way: closed, so that the test ends.
                    if (auto *own = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                        own->reject();
                }
                return;
            }
            const std::function<void()> run = m_steps.takeFirst().run;
            m_since.restart();
            if (run)
                run();
        });
        m_timer.start(20);
    }

private:
    struct Step
    {
        std::function<bool()> until;
        std::function<void()> run;
        QString what;
        int pauseMs;
    };
    QList<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_since;
};
