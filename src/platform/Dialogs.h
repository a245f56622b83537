#pragma once
// Message boxes, input boxes, file pickers and modal forms, behind one interface so that
// tests can record every text shown and answer from a script.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

class Dialogs
{
public:
    enum class Kind { Information, Warning, Error, Confirm, Input, OpenFile, SaveFile, Folder, Modal };

    virtual ~Dialogs() = default;

    // The dialogs in use; the real ones unless a test installed its own.
    static Dialogs &instance();
    static void install(Dialogs *dialogs); // takes no ownership; nullptr restores the real ones

    virtual void information(QWidget *parent, const QString &text, const QString &caption = {}) = 0;
    virtual void warning(QWidget *parent, const QString &text, const QString &caption = {}) = 0;
    virtual void error(QWidget *parent, const QString &text, const QString &caption = {}) = 0;
    // A message at a desk that scans on (information, warning or error): it stays up until closed
    // on purpose, and every code scanned into it meanwhile is returned, in the order scanned, for
    // the caller to run once it has gone. Where no box can keep scans (scripted dialogs), it is
    // the plain message of its kind and returns nothing.
    virtual QStringList messageHoldingScans(QWidget *parent, Kind kind, const QString &text,
                                            const QString &caption = {});
    // Yes/No question; true for Yes.
    virtual bool confirm(QWidget *parent, const QString &text, const QString &caption = {}) = 0;
    // The question at a desk that scans on: a scan's Enter never answers it, and the codes scanned
    // into it are appended to scans. Where no box can keep scans, the plain question.
    virtual bool confirmHoldingScans(QWidget *parent, const QString &text, QStringList &scans,
                                     const QString &caption = {});
    // Text input; false when cancelled.
    virtual bool input(QWidget *parent, const QString &caption, const QString &prompt, QString &value) = 0;
    // File and folder pickers; empty when cancelled. A file picker opens in the folder last chosen
    // in a picker of its kind (the same filter patterns), else in the folder given, else in the
    // home folder; a folder picker in the folder given when it exists, else in the one last chosen
    // under the same caption, else in the home folder; a file name given without a folder is
    // offered in that folder, never in the working folder (the desktop starts the program in any).
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    QString saveFile(QWidget *parent, const QString &caption, const QString &file, const QString &filter);
    QString folder(QWidget *parent, const QString &caption, const QString &dir);
    // Shows a form modally and returns its result.
    virtual int exec(QDialog *dialog) = 0;
    // Shows a form inside host's window, over its widgets, and returns its result: the keyboard
    // never leaves that window (a desk that scans on). Where forms are scripted, as exec.
    virtual int execInWindow(QWidget *host, QDialog *dialog);

protected:
    // The pickers themselves, given the path they open at.
    virtual QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &path,
                                   const QString &filter) = 0;
    virtual QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &path,
                                   const QString &filter) = 0;
    virtual QString chooseFolder(QWidget *parent, const QString &caption, const QString &path) = 0;

private:
    QString startPath(const QString &kind, const QString &given, bool folderOnly) const;
    QHash<QString, QString> m_lastFolders; // by kind
};

// Shows a form modally through the dialogs in use, fitted to the screen first.
int execModal(QDialog *dialog);
// Shows a form inside host's window through the dialogs in use.
int execInWindow(QWidget *host, QDialog *dialog);

// An error that no command of parent's window raised in its own words (a fault the last catch met,
// a list that could not be read, runGuarded). Over a desk where a scanner types on it shows in the
// desk's window, and the codes scanned into it go on to the desk (a scan's Enter never closes it);
// elsewhere it is the error box of the dialogs in use.
void tellError(QWidget *parent, const QString &text);
// The same for a message of another kind, raised by a window shown over the desk (a search).
void tellAtDesk(QWidget *parent, Dialogs::Kind kind, const QString &text);

// Runs a command; a database or other error it raises ends it with the standard error box,
// in the words of Db::userMessage (told by tellError).
void runGuarded(QWidget *parent, const std::function<void()> &command);
