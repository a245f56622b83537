#pragma once
// Scans typed into a window that is not their field. At a desk that scans on, the next code
// often arrives while a message is still up: its characters must not be lost, and its Enter must
// not close the message before anyone has read it. The keeper takes each code (characters ended
// by Enter or Tab) and keeps it, in the order scanned, for the window's opener to run once the
// window has gone.
#include "platform/Dialogs.h"

#include <QDialog>
#include <QObject>
#include <QStringList>

class QLabel;
class QPushButton;

class ScanKeeper : public QObject
{
    Q_OBJECT
public:
    // What Enter does after a code, besides keeping it: nothing (the window stays up for the
    // librarian to close on purpose), or what Enter does in the window anyway (a confirmation
    // that a scan's Enter closes).
    enum class EnterAfterCode { OnlyKeeps, AlsoActs };

    // Keeps what is typed into window (any of its widgets) while it is shown.
    ScanKeeper(QWidget *window, EnterAfterCode enter);
    ~ScanKeeper() override;

    // The codes kept, in the order scanned; taking them empties the list.
    QStringList take();
    int count() const { return int(m_codes.size()); }
    // What the window says while codes wait ("" for none).
    static QString waitingText(int count);

signals:
    void kept(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keep();

    QWidget *m_window;
    EnterAfterCode m_enter;
    QString m_typed; // characters since the window opened or since the last code
    QStringList m_codes;
};

// A message box at the counter: the text, an OK button, and the keeper. It stays up until the
// librarian closes it on purpose: Enter or Space with nothing typed since it opened or since the
// last code, a click on OK, or Escape. A code scanned into it is kept and the box says so.
class HoldingMessageBox : public QDialog
{
    Q_OBJECT
public:
    HoldingMessageBox(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption = {});

    QString text() const;
    QString waitingNote() const; // "" while no code waits
    QPushButton *okButton() const { return m_ok; }
    // The codes scanned while it was up; taking them empties the list.
    QStringList takeScans() { return m_keeper->take(); }

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QLabel *m_text;
    QLabel *m_note;
    QPushButton *m_ok;
    ScanKeeper *m_keeper;
};

// Shows the box modally, fitted to the screen; returns the codes scanned into it, in order.
QStringList showHoldingMessage(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption = {});
