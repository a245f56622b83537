#pragma once
// Typing as a user does: every key and every input-method text goes to the widget that has the
// focus at that moment, not to a widget the test picked.
#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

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

} // namespace Typing
