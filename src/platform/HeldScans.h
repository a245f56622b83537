#pragma once
// Scans typed into a box that is not their field. At a desk that scans on, the next code often
// arrives while a message is still up: its characters must not be lost, and its Enter must not
// close the message before anyone has read it. The keeper keeps each code, in the order scanned,
// for the box's opener to run once the box has gone: the codes the desk's reader (ScanReader)
// hands it whole, and what is typed into the box itself (characters ended by Enter or Tab).
//
// The boxes of such a desk are shown inside the desk's own window (execInWindow), never as windows
// of their own: a window coming up or going away takes the keyboard through the window manager,
// and the keys typed in that instant are lost.
#include "platform/Dialogs.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <utility>

class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;

// What a scanner types: printable characters without a shortcut's modifier. Space is left out: it
// presses the button that has the focus.
bool isScannerText(const QKeyEvent *key);

class ScanKeeper : public QObject
{
    Q_OBJECT
public:
    // What Enter does after a code, besides keeping it: nothing (the box stays up for the
    // librarian to close on purpose), or what Enter does in the box anyway (a confirmation that a
    // scan's Enter closes).
    enum class EnterAfterCode { OnlyKeeps, AlsoActs };

    // Whether the keeper takes the keys typed into the box, or leaves them to a window that takes
    // typing of its own (a search field, dates) and only holds the codes a desk's reader hands it.
    enum class Keys { Kept, LeftToTheBox };

    // Keeps what is typed into box (any of its widgets) while it is shown.
    ScanKeeper(QWidget *box, EnterAfterCode enter, Keys keys = Keys::Kept);
    ~ScanKeeper() override;

    // The codes kept, in the order scanned; taking them empties the list. The last may be a code
    // not ended yet (isUnended), whose last keys go where the keyboard is once the box has gone.
    QStringList take();
    static QString unended(const QString &typed);
    static bool isUnended(const QString &code);
    // A code whose first key may have been one the librarian typed just before it (typedBefore):
    // kept in its place to be told, never run.
    static QString uncertain(const QString &typedBefore, const QString &code);
    static bool isUncertain(const QString &code);
    // Its two parts: the keys typed before, and the code.
    static std::pair<QString, QString> uncertainParts(const QString &entry);
    // Takes one key as if typed into the box; true when the key was the keeper's.
    bool keepKey(const QKeyEvent *key);
    // Codes kept by a box shown over this one, which came after this one's, or read by the desk's
    // reader while the box is up; a box that a scan's Enter closes closes on one ended by Enter.
    void append(const QStringList &codes, bool endedByEnter = false);
    int count() const;
    // A click on the desk's window under the box, kept in its place among the codes: the desk does
    // it (clickAsTheLibrarian) once the codes before it have run.
    void keepClick(const QPoint &atInWindow);
    static bool isClick(const QString &code);
    static QPoint clickPoint(const QString &code);
    // The codes that wait in all: those the desk held before the box came up and those kept.
    int waiting() const { return m_before + count(); }
    // What box says while codes wait ("" for none): that they run once it closes, or, where its
    // desk shows no field to take them (kRunnableProperty false), that they will be told.
    static QString waitingText(int count, const QWidget *box = nullptr);
    // A function key pressed while the box was up, kept among the codes in its place. No scanner
    // types these characters.
    static QString keyCode(int key);
    static bool isKeyCode(const QString &code);
    // The number of codes a desk holds, set on its window as this property, which its boxes count
    // in their note.
    static constexpr const char *kWaitingProperty = "heldScansWaiting";
    // Whether the desk shows a field that can take the codes, set on its window as this property.
    static constexpr const char *kRunnableProperty = "heldScansRunnable";

signals:
    // The codes that wait in all (waiting()): on showing, when some wait then, and after each code.
    void waitingChanged(int waiting);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keep();

    QWidget *m_box;
    EnterAfterCode m_enter;
    Keys m_keys;
    QString m_typed; // characters since the box opened or since the last code
    QStringList m_codes;
    int m_before = 0;
};

// A message box at the desk: the text, an OK button (or はい and いいえ for a question), and the
// keeper. It stays up until the librarian answers it on purpose: Enter or Space with nothing typed
// since it opened or since the last code, a click on a button, or Escape (OK, or いいえ). A code
// scanned into it is kept and the box says so; the box grows with its note.
class HoldingMessageBox : public QDialog
{
    Q_OBJECT
public:
    HoldingMessageBox(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption = {});

    QString text() const;
    QString waitingNote() const; // "" while no code waits
    QPushButton *okButton() const { return m_ok; }
    QPushButton *noButton() const { return m_no; } // only for a question
    // The codes scanned while it was up; taking them empties the list.
    QStringList takeScans() { return m_keeper->take(); }

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void fitText();

    QScrollArea *m_scroll;
    QLabel *m_text;
    QLabel *m_note;
    QPushButton *m_ok;
    QPushButton *m_no = nullptr;
    ScanKeeper *m_keeper;
};

// Thrown by runInWindow when the window a box was shown in was deleted while the box was up: the
// work that raised the box belonged to that window and cannot go on. The codes the box kept have
// been told by then. The application's last catch lets it pass without a word.
class BoxHostGone
{
};

// Runs box inside the window of host, over its widgets, until the box is done; returns its result.
// Meanwhile the keyboard stays in host's window and goes to the box (a key the box does not take
// stops there), and host's widgets take no mouse input: a click on them, or a close of the window,
// is done once the box has gone. Without a host the box runs as a modal window.
// The window hidden under the box ends it (rejected) and its codes are told, not handed on; the
// window deleted under it ends it too, and throws BoxHostGone.
int runInWindow(QWidget *host, QDialog *box);
// The box shown in host's window now, the topmost of them; nullptr when none is up.
QDialog *boxInWindow(const QWidget *host);

// A window a scanner types into (a desk). A box raised over it by anything else than the desk's
// own work (a fault told by the last catch, a list that could not be read) shows in its window,
// and the codes kept by it go to the box up there then, or else to takeCodes, to run as the desk
// runs them.
void setScanDesk(QWidget *window, std::function<void(const QStringList &)> takeCodes);
// The desk window of widget (its window, a desk), else nullptr.
QWidget *scanDeskOf(const QWidget *widget);
// Codes kept by a box shown over desk, or read by its reader (endedByEnter for a code its Enter
// ended): to the box up in its window, or to the desk.
void handToDesk(QWidget *desk, const QStringList &codes, bool endedByEnter = false);

// A click asked of window at a point (in its coordinates) while a box was up, done now as the
// librarian's own: what takes a click's focus there takes the keyboard, a button is pressed, a
// choice chosen; nothing is done to a widget that has gone.
void clickAsTheLibrarian(QWidget *window, const QPoint &at);

// Codes kept for a window that is gone, or closed before they could run: told, to be scanned again.
void tellCodesNotRun(const QStringList &codes);

// Shows the box in parent's window; returns the codes scanned into it, in order.
QStringList showHoldingMessage(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption = {});
// The question, asked so; true for はい. The codes scanned into it are appended to scans.
bool askHoldingScans(QWidget *parent, const QString &text, QStringList &scans, const QString &caption = {});
