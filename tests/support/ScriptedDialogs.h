#pragma once
// Dialogs that record every text shown and answer from a script instead of waiting for a user.
#include "platform/Dialogs.h"

#include <QHash>
#include <QList>
#include <QQueue>
#include <functional>

class ScriptedDialogs : public Dialogs
{
public:
    struct Shown
    {
        Kind kind;
        QString text;
        QString caption;
        QString path; // file and folder pickers: where the picker opened
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers, used in order; an unanswered question is recorded and answered No / Cancel.
    void answerConfirm(bool yes) { m_confirms.enqueue(yes); }
    void answerInput(const QString &text) { m_inputs.enqueue(text); }
    void answerInputCancel() { m_inputs.enqueue(QString()); m_inputCancel.enqueue(m_inputs.size()); }
    void answerFile(const QString &path) { m_files.enqueue(path); } // open, save and folder pickers
    // Drives a modal form instead of running its loop: the handler fills the form, maybe
    // clicks its buttons, and returns the dialog's result. Keyed by class or object name.
    void onModal(const QString &name, std::function<int(QDialog *)> handler);
    // Runs before the form named so (class or object name) is shown, e.g. to let another process
    // take the file just then.
    void beforeModal(const QString &name, std::function<void(QDialog *)> step) { m_before.insert(name, std::move(step)); }
    // Drives every modal form that has no handler of its own.
    void onAnyModal(std::function<int(QDialog *)> handler) { m_anyModal = std::move(handler); }

    QList<Shown> shown;
    QStringList texts() const;       // every message, question and prompt shown, in order
    QStringList messages() const;    // the same without the file and folder pickers
    QString lastText() const;
    QStringList modalsShown;         // class names of the forms shown modally
    void clear();

    void information(QWidget *, const QString &t, const QString &c) override { record(Kind::Information, t, c); }
    void warning(QWidget *, const QString &t, const QString &c) override { record(Kind::Warning, t, c); }
    void error(QWidget *, const QString &t, const QString &c) override { record(Kind::Error, t, c); }
    bool confirm(QWidget *, const QString &t, const QString &c) override;
    bool input(QWidget *, const QString &caption, const QString &prompt, QString &value) override;
    int exec(QDialog *dialog) override;

protected:
    QString chooseOpenFile(QWidget *, const QString &c, const QString &path, const QString &) override;
    QString chooseSaveFile(QWidget *, const QString &c, const QString &path, const QString &) override;
    QString chooseFolder(QWidget *, const QString &c, const QString &path) override;

private:
    void record(Kind k, const QString &t, const QString &c) { shown.append({k, t, c, {}}); }
    QString nextFile(Kind k, const QString &caption, const QString &path);

    QQueue<bool> m_confirms;
    QQueue<QString> m_inputs;
    QQueue<qsizetype> m_inputCancel;
    qsizetype m_inputsTaken = 0;
    QQueue<QString> m_files;
    QHash<QString, std::function<int(QDialog *)>> m_modal;
    QHash<QString, std::function<void(QDialog *)>> m_before;
    std::function<int(QDialog *)> m_anyModal;
};
