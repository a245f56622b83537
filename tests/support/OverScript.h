#pragma once
// Dialogs that stand in front of the scripted ones while they live: every call goes on to the
// script, which records and answers it, unless a subclass does more with it first.
#include "ScriptedDialogs.h"

class OverScript : public Dialogs
{
public:
    explicit OverScript(ScriptedDialogs &script) : m_script(script) { Dialogs::install(this); }
    ~OverScript() override { Dialogs::install(&m_script); }
    OverScript(const OverScript &) = delete;
    OverScript &operator=(const OverScript &) = delete;

    void information(QWidget *p, const QString &t, const QString &c) override { m_script.information(p, t, c); }
    void warning(QWidget *p, const QString &t, const QString &c) override { m_script.warning(p, t, c); }
    void error(QWidget *p, const QString &t, const QString &c) override { m_script.error(p, t, c); }
    bool confirm(QWidget *p, const QString &t, const QString &c) override { return m_script.confirm(p, t, c); }
    bool input(QWidget *p, const QString &caption, const QString &prompt, QString &value) override
    {
        return m_script.input(p, caption, prompt, value);
    }
    QStringList messageHoldingScans(QWidget *p, Kind kind, const QString &t, const QString &c) override
    {
        return m_script.messageHoldingScans(p, kind, t, c);
    }
    bool confirmHoldingScans(QWidget *p, const QString &t, QStringList &scans, const QString &c) override
    {
        return m_script.confirmHoldingScans(p, t, scans, c);
    }
    int exec(QDialog *dialog) override { return m_script.exec(dialog); }
    int execInWindow(QWidget *host, QDialog *dialog) override { return m_script.execInWindow(host, dialog); }

protected:
    // Pickers are the scripted ones, opened at the path this picker chose.
    QString chooseOpenFile(QWidget *p, const QString &c, const QString &path, const QString &f) override
    {
        return m_script.openFile(p, c, path, f);
    }
    QString chooseSaveFile(QWidget *p, const QString &c, const QString &path, const QString &f) override
    {
        return m_script.saveFile(p, c, path, f);
    }
    QString chooseFolder(QWidget *p, const QString &c, const QString &path) override
    {
        return m_script.folder(p, c, path);
    }

    ScriptedDialogs &m_script;
};
