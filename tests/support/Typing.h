#pragma once
// Typing as a user does: every key and every input-method text goes to the widget that has the
// focus at that moment, not to a widget the test picked.
#include "platform/HeldScans.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace Typing {

// ASCII keys, one after the other.
inline void keys(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
}

inline void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, mods);
}

// Text the input method commits (Japanese is typed so). It reaches only a focus widget that
// takes input-method text; a test that calls this checks QTest::currentTestFailed() after it.
inline void commit(const QString &text)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY2(w, "no widget has the focus");
    QVERIFY2(w->inputMethodQuery(Qt::ImEnabled).toBool(), "the focus widget takes no input-method text");
    QInputMethodEvent ev;
    ev.setCommitString(text);
    QApplication::sendEvent(w, &ev);
}

// A scanner, and the librarian beside it, at a desk: each key goes a moment after the one before
// to whatever has the focus then. The steps run from the event loop, inside whatever modal loop is
// running, so a burst goes on into a box that one of its scans opens. While a window is coming up
// and does not have the focus yet, the next key waits for it (a window system would hand it to
// the window underneath, which the modal one blocks).
class Scanner
{
public:
    // "\r" is Enter, "\t" Tab, "\x1b" Escape.
    Scanner &type(const QString &text)
    {
        for (QChar c : text)
            m_steps.append({c, {}, {}, 0, {}});
        return *this;
    }
    // Waits, at most kPatienceMs, until the condition holds (a box is up, ...).
    Scanner &waitFor(const QString &what, std::function<bool()> until)
    {
        m_steps.append({{}, std::move(until), {}, 0, what});
        return *this;
    }
    Scanner &pause(int ms)
    {
        m_steps.append({{}, {}, {}, ms, {}});
        return *this;
    }
    // What the librarian sees or does just then.
    Scanner &then(std::function<void()> step)
    {
        m_steps.append({{}, {}, std::move(step), 0, {}});
        return *this;
    }
    void start() { later(0); }
    bool done() const { return m_steps.isEmpty(); }
    // What it waited for in vain; the steps after it were dropped and the boxes left up closed.
    QString failure;

    // No window is coming up: the active window is the one modal window, or there is none.
    static bool settled()
    {
        QWidget *active = QApplication::activeWindow();
        QWidget *modal = QApplication::activeModalWidget();
        return active && (!modal || modal == active) && QApplication::focusWidget();
    }

private:
    // How long a window may take to come up and get the focus on a loaded machine.
    static constexpr int kPatienceMs = 10000;

    struct Step
    {
        QChar key;
        std::function<bool()> until;
        std::function<void()> action;
        int pauseMs;
        QString what;
    };

    void later(int ms) { QTimer::singleShot(ms, &m_context, [this] { tick(); }); }
    void tick()
    {
        if (m_steps.isEmpty())
            return;
        Step &next = m_steps.front();
        if (next.until) {
            if (!m_waiting) {
                m_waiting = true;
                m_waited.start();
            }
            if (next.until()) {
                m_waiting = false;
                m_steps.removeFirst();
                later(1);
            } else if (m_waited.elapsed() > kPatienceMs) {
                failure = QStringLiteral("waited in vain for ") + next.what;
                m_steps.clear();
                closeBoxes();
            } else {
                later(5);
            }
            return;
        }
        if (!next.key.isNull() && !settled()) {
            if (!m_waiting) {
                m_waiting = true;
                m_waited.start();
            }
            if (m_waited.elapsed() > kPatienceMs) {
                const auto name = [](QWidget *w) {
                    return w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName()
                             : QStringLiteral("none");
                };
                failure = QStringLiteral("no window took the key %1: active %2, modal %3, focus %4")
                              .arg(QString(next.key), name(QApplication::activeWindow()),
                                   name(QApplication::activeModalWidget()), name(QApplication::focusWidget()));
                m_steps.clear();
                closeBoxes();
            } else {
                later(5);
            }
            return;
        }
        m_waiting = false;
        const Step step = m_steps.takeFirst();
        // The next step is due even while this key's command runs a modal loop.
        later(step.pauseMs > 0 ? step.pauseMs : 1);
        if (step.action)
            step.action();
        else if (!step.key.isNull())
            press(step.key);
    }
    static void press(QChar c)
    {
        QWidget *w = QApplication::focusWidget();
        if (c == u'\r')
            QTest::keyClick(w, Qt::Key_Return);
        else if (c == u'\t')
            QTest::keyClick(w, Qt::Key_Tab);
        else if (c == u'\x1b')
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QTest::keyClick(w, char(c.unicode()));
    }
    // A failed run leaves no box up for the rest of the test to hang on.
    void closeBoxes()
    {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        else if (QDialog *box = boxInWindow(QApplication::activeWindow()))
            box->reject();
        if (++m_closing < 100)
            QTimer::singleShot(20, &m_context, [this] { closeBoxes(); });
    }

    QList<Step> m_steps;
    QObject m_context;
    QElapsedTimer m_waited;
    bool m_waiting = false;
    int m_closing = 0;
};

} // namespace Typing
