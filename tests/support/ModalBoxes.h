#pragma once
// Messages shown as real modal boxes before the scripted dialogs record and answer them: each box
// takes the focus from the form as a desktop's window manager gives it, and is closed once it
// has it, as a user's OK does. For tests whose subject is what a form does while a message box
// has the focus. Forms named to runModal run their own modal loop as well. The counter's boxes
// that keep scans are the real ones too, shown in the counter's window as it shows them, and its
// questions; leaveBoxesOpen leaves every box to the test's own keys.
#include "OverScript.h"

#include <QHash>
#include <functional>

class QTimer;

class ModalBoxes : public OverScript
{
public:
    explicit ModalBoxes(ScriptedDialogs &script) : OverScript(script) {}

    void information(QWidget *p, const QString &t, const QString &c) override;
    void warning(QWidget *p, const QString &t, const QString &c) override;
    void error(QWidget *p, const QString &t, const QString &c) override;
    bool confirm(QWidget *p, const QString &t, const QString &c) override;
    // The counter's boxes that keep the scans typed into them: the real box, closed like the others.
    QStringList messageHoldingScans(QWidget *p, Kind kind, const QString &t, const QString &c) override;
    // The real question in the window; the script's answer unless boxes are left open.
    bool confirmHoldingScans(QWidget *p, const QString &t, QStringList &scans, const QString &c) override;
    int exec(QDialog *dialog) override;
    int execInWindow(QWidget *host, QDialog *dialog) override;

    // From now on every box stays up until the test's own keys or clicks close it, as at a desk
    // (a scan typed into a plain box then does what it does there).
    void leaveBoxesOpen() { m_leaveOpen = true; }
    // From now on a file picker is the real one, a window of its own left to the test's keys; what
    // it chose is recorded as the script's pickers record it.
    void realPickers() { m_realPickers = true; }

    // A form of that class or object name runs its real modal loop instead of the scripted one;
    // once it has the focus, step does what the user does in it (and should close it).
    void runModal(const QString &name, std::function<void(QDialog *)> step) { m_forms.insert(name, std::move(step)); }

    int boxesWithoutFocus = 0; // boxes and forms that never got the focus within the time allowed

protected:
    QString chooseSaveFile(QWidget *p, const QString &c, const QString &path, const QString &f) override;

private:
    void show(QWidget *parent, const QString &text);
    // Closes the box once it has the focus, as a user's OK does, unless boxes are left open.
    void closeWhenFocused(QDialog *box, QTimer &poll, int &waited, const std::function<void()> &close);
    // The same for a box in a window: it has the keyboard as soon as it is up.
    void closeWhenUp(QDialog *box, QTimer &poll, const std::function<void()> &close);
    static void focusBack(QWidget *parent);
    static void underGetsFocusBack(QWidget *under, const QString &form);
    bool m_leaveOpen = false;
    bool m_realPickers = false;
    QHash<QString, std::function<void(QDialog *)>> m_forms;
};
