/*
 * Shows real message boxes and dialogs during tests while keeping the scripted answers: each call
 * first records and answers through m_script, then puts up a real box and closes it once it holds
 * the focus, so focus changes happen as they would with a user. Dialogs whose class name or object
 * name has a step in m_forms run modally and get that step once they are active; any other dialog
 * goes to the script. Timers poll every 10 ms; in exec and in the plain message boxes, a box that
 * has not got the focus within 5000 ms is rejected and counted in boxesWithoutFocus.
 */
#include "ModalBoxes.h"

#include "platform/HeldScans.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

void ModalBoxes::information(QWidget *p, const QString &t, const QString &c)
{
    // The script records the call and decides any answer; show only puts up the box.
    m_script.information(p, t, c);
    show(p, t);
}

void ModalBoxes::warning(QWidget *p, const QString &t, const QString &c)
{
    m_script.warning(p, t, c);
    show(p, t);
}

void ModalBoxes::error(QWidget *p, const QString &t, const QString &c)
{
    m_script.error(p, t, c);
    show(p, t);
}

bool ModalBoxes::confirm(QWidget *p, const QString &t, const QString &c)
{
    // The answer comes from the script, whatever happens to the box.
    const bool yes = m_script.confirm(p, t, c);
    show(p, t);
    return yes;
}

int ModalBoxes::exec(QDialog *dialog)
{
    const QString cls = QString::fromLatin1(dialog->metaObject()->className());
    // Looked up by class name first, then by object name.
    auto step = m_forms.constFind(cls);
    if (step == m_forms.constEnd())
        step = m_forms.constFind(dialog->objectName());
    if (step == m_forms.constEnd())
        return m_script.exec(dialog);
    m_script.modalsShown << cls;
    m_script.shown.append({Kind::Modal, cls, dialog->windowTitle(), {}});
    // Taken before the dialog opens, so that this window can be given the focus back afterwards.
    QWidget *under = QApplication::activeWindow();
    QTimer poll;
    int waited = 0;
    // The lambda holds poll, waited and step by reference; they stay alive because dialog->exec()
    // blocks within this scope.
    QObject::connect(&poll, &QTimer::timeout, dialog, [&] {
        waited += 10;
        if (QApplication::activeWindow() == dialog) {
            // Stopped before the step runs, so the step runs once even if it leaves the dialog
            // active.
            poll.stop();
            (*step)(dialog);
        } else if (waited >= 5000) {
            poll.stop();
            ++boxesWithoutFocus;
            // Rejecting ends exec() with Rejected, so the test goes on instead of waiting forever.
            dialog->reject();
        }
    });
    poll.start(10);
    const int r = dialog->exec();
    underGetsFocusBack(under, cls);
    return r;
}

// On a desktop the window manager gives the window under the form the focus back, and the form's
// caller goes on meanwhile. Qt's offscreen platform has no window manager: there the window is
// given the focus, and the caller goes on once it has it.
void ModalBoxes::underGetsFocusBack(QWidget *under, const QString &form)
{
    // Only the offscreen platform needs the focus handed back by hand.
    if (!under || QGuiApplication::platformName() != QStringLiteral("offscreen"))
        return;
    under->activateWindow();
    if (!QTest::qWaitFor([under] { return QApplication::activeWindow() == under; }, 5000))
        qWarning("the window under %s did not get the focus back", qPrintable(form));
}

void ModalBoxes::closeWhenFocused(QDialog *box, QTimer &poll, int &waited, const std::function<void()> &close)
{
    // With m_leaveOpen no timer is started, so the box stays until something else closes it.
    if (m_leaveOpen)
        return;
    // waited and poll are the caller's locals, which live on while the caller's box.exec() runs.
    QObject::connect(&poll, &QTimer::timeout, box, [&, box, close] {
        waited += 10;
        if (QApplication::activeWindow() == box) {
            close();
        } else if (waited >= 5000) {
            ++boxesWithoutFocus;
            box->reject();
        }
    });
    poll.start(10);
}

// The window under the box gets the focus back, as a window manager gives it (Qt's offscreen
// platform has none); the user goes on once it has it.
void ModalBoxes::focusBack(QWidget *parent)
{
    if (!parent)
        return;
    QWidget *under = parent->window();
    // The result of the wait is not checked; the caller goes on either way.
    if (QApplication::activeWindow() != under)
        under->activateWindow();
    QTest::qWaitFor([under] { return QApplication::activeWindow() == under; }, 5000);
}

void ModalBoxes::show(QWidget *parent, const QString &text)
{
    // Every box uses the Warning icon, has no title and shows the title argument t as its text.
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    QTimer poll;
    int waited = 0;
    closeWhenFocused(&box, poll, waited, [&box] { box.accept(); });
    box.exec();
    focusBack(parent);
}

void ModalBoxes::closeWhenUp(QDialog *box, QTimer &poll, const std::function<void()> &close)
{
    QObject::connect(&poll, &QTimer::timeout, box, [box, &poll, close] {
        QWidget *f = QApplication::focusWidget();
        // Waits until the focus widget lies in the box, not only until the box is the active
        // window.
        if (box->isVisible() && f && (f == box || box->isAncestorOf(f))) {
            poll.stop();
            close();
        }
    });
    poll.start(10);
}

QStringList ModalBoxes::messageHoldingScans(QWidget *p, Kind kind, const QString &t, const QString &c)
{
    m_script.messageHoldingScans(p, kind, t, c);
    HoldingMessageBox box(p, kind, t, c);
    QTimer poll;
    // The librarian's Enter, nothing typed.
    if (!m_leaveOpen)
        closeWhenUp(&box, poll, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    runInWindow(p, &box);
    return box.takeScans();
}

bool ModalBoxes::confirmHoldingScans(QWidget *p, const QString &t, QStringList &scans, const QString &c)
{
    const bool scripted = m_script.confirmHoldingScans(p, t, scans, c);
    HoldingMessageBox box(p, Kind::Confirm, t, c);
    QTimer poll;
    if (!m_leaveOpen)
        closeWhenUp(&box, poll, [&box, scripted] { scripted ? box.accept() : box.reject(); });
    const bool yes = runInWindow(p, &box) == QDialog::Accepted;
    // Scans typed while the box was open are added after the ones the script gave.
    scans += box.takeScans();
    return yes;
}

int ModalBoxes::execInWindow(QWidget *host, QDialog *dialog)
{
    const QString cls = QString::fromLatin1(dialog->metaObject()->className());
    auto step = m_forms.constFind(cls);
    if (step == m_forms.constEnd())
        step = m_forms.constFind(dialog->objectName());
    if (step == m_forms.constEnd())
        return m_script.execInWindow(host, dialog);
    m_script.modalsShown << cls;
    m_script.shown.append({Kind::Modal, cls, dialog->windowTitle(), {}});
    QTimer poll;
    // The step is copied so the lambda carries its own copy to the dialog.
    const auto run = *step;
    closeWhenUp(dialog, poll, [dialog, run] { run(dialog); });
    return runInWindow(host, dialog);
}

QString ModalBoxes::chooseSaveFile(QWidget *p, const QString &c, const QString &path, const QString &f)
{
    // Without real pickers the scripted answer from the base class is used.
    if (!m_realPickers)
        return OverScript::chooseSaveFile(p, c, path, f);
    QFileDialog picker(p, c, path, f);
    // Qt's own dialog, not the platform's, so it opens as a QDialog inside the application.
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setAcceptMode(QFileDialog::AcceptSave);
    const QString chosen = picker.exec() == QDialog::Accepted ? picker.selectedFiles().value(0) : QString();
    // Recorded after the choice; chosen is empty when the picker was cancelled.
    m_script.shown.append({Kind::SaveFile, chosen, c, path});
    return chosen;
}
