/*
 * Each call appends a Shown entry. Answers come out of queues in the order the answer functions
 * filled them, with No, Cancel or an empty path once a queue is empty. Modal forms are looked up
 * by class name, then object name, and are run by handlers without a nested loop. clear empties
 * only the records, not the queued answers.
 */
#include "ScriptedDialogs.h"

#include <QDialog>

// The constructor installs this object as the dialogs in use; the destructor installs none.
ScriptedDialogs::ScriptedDialogs() { Dialogs::install(this); }

ScriptedDialogs::~ScriptedDialogs() { Dialogs::install(nullptr); }

void ScriptedDialogs::onModal(const QString &name, std::function<int(QDialog *)> handler)
{
    m_modal.insert(name, std::move(handler));
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind != Kind::Modal)
            out << s.text;
    return out;
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind != Kind::Modal && s.kind != Kind::OpenFile && s.kind != Kind::SaveFile && s.kind != Kind::Folder)
            out << s.text;
    return out;
}

QString ScriptedDialogs::lastText() const
{
    const QStringList t = texts();
    return t.isEmpty() ? QString() : t.last();
}

void ScriptedDialogs::clear()
{
    shown.clear();
    modalsShown.clear();
}

bool ScriptedDialogs::confirm(QWidget *, const QString &t, const QString &c)
{
    record(Kind::Confirm, t, c);
    return m_confirms.isEmpty() ? false : m_confirms.dequeue();
}

bool ScriptedDialogs::input(QWidget *, const QString &caption, const QString &prompt, QString &value)
{
    record(Kind::Input, prompt, caption);
    // An unanswered prompt is not counted as taken.
    if (m_inputs.isEmpty())
        return false;
    ++m_inputsTaken;
    QString v = m_inputs.dequeue();
    // m_inputsTaken is 1-based. Example: answerInput("a") then answerInputCancel() stores the mark
    // 2. The first call returns "a", and the second is the 2nd taken, so it returns false and
    // leaves value untouched.
    if (!m_inputCancel.isEmpty() && m_inputCancel.head() == m_inputsTaken) {
        m_inputCancel.dequeue();
        return false;
    }
    value = v;
    return true;
}

QString ScriptedDialogs::nextFile(Kind k, const QString &caption, const QString &path)
{
    // The caption is stored as text too, so texts() lists the pickers.
    shown.append({k, caption, caption, path});
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

QString ScriptedDialogs::chooseOpenFile(QWidget *, const QString &c, const QString &path, const QString &)
{
    return nextFile(Kind::OpenFile, c, path);
}

QString ScriptedDialogs::chooseSaveFile(QWidget *, const QString &c, const QString &path, const QString &)
{
    return nextFile(Kind::SaveFile, c, path);
}

QString ScriptedDialogs::chooseFolder(QWidget *, const QString &c, const QString &path)
{
    return nextFile(Kind::Folder, c, path);
}

int ScriptedDialogs::exec(QDialog *dialog)
{
    const QString cls = QString::fromLatin1(dialog->metaObject()->className());
    modalsShown << cls;
    shown.append({Kind::Modal, cls, dialog->windowTitle(), {}});
    auto it = m_modal.constFind(cls);
    if (it == m_modal.constEnd())
        it = m_modal.constFind(dialog->objectName());
    // A form with neither a handler nor an any-form handler is recorded but never shown.
    if (it == m_modal.constEnd() && !m_anyModal)
        return QDialog::Rejected;
    auto before = m_before.constFind(cls);
    if (before == m_before.constEnd())
        before = m_before.constFind(dialog->objectName());
    // The step runs before show, with the same class-then-object-name lookup.
    if (before != m_before.constEnd())
        (*before)(dialog);
    // Shown, so that show events run as they would, but without a nested event loop.
    dialog->show();
    int r = it != m_modal.constEnd() ? (*it)(dialog) : m_anyModal(dialog);
    dialog->hide();
    return r;
}
