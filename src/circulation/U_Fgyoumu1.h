#pragma once
// The counter "貸出・返却": books lent, returned and reserved by barcode scanning.
//
// The lending rules are plain functions below, so that the rules can be tried without the
// screen; the form reads its fields, calls them and shows what they answer. Each tab's commands
// are member functions of the form; the work of the other tabs lives in units of its own
// (U_Fgyoumu1_Return, ...).
#include "circulation/ScanRules.h"
#include "circulation/U_Fgyoumu1_Reports.h"
#include "circulation/U_Fgyoumu1_Return.h"
#include "platform/Db.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace Ui { class TFgyoumu1; }
class DataGrid;
class DataSet;
class GridFilterRow;
class Record;
class QAbstractButton;
class QButtonGroup;
class QColor;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class GoneWatcher;
class ScanKeeper;
class ScanReader;
class QTabWidget;

// ---- lending rules --------------------------------------------------------------------------

// A copy as the lending test reads it.
struct CounterBook
{
    qint64 id = 0;
    QString isbn;        // as the tests compare it (CounterIsbn)
    QDateTime tourokubi; // invalid when the copy has no registration date
    bool kintaiF = false;
    bool haikiF = false;
    bool kashidashiF = false;
    QString syomei2;
};

// The ISBN the counter compares and records: a 13-character ISBN is cut to ISBNLength.
QString CounterIsbn(const QString &stored);
// The copy of a book number (leading zeros do not matter); nothing when it is not registered.
// Throws Db::Error.
std::optional<CounterBook> FindCounterBook(const QString &number);
// "通常貸出" refuses a scan once the user holds the loan limit; the control barcodes "ACTION" and
// "CANCEL", exactly as scanned, still pass.
bool LoanLimitReached(bool groupLending, int onLoan, int limit, const QString &scanned);
// A copy is new, and not lent, while fewer than the embargo days have passed since its registration.
// A copy without a registration date is not new.
bool WithinEmbargo(int embargoDays, const QDate &today, const QDateTime &registered);
// Why a copy cannot join the pending list (embargo, not for loan, discarded, on loan, already
// listed, tested in that order); empty when it can.
QString LendRefusal(const CounterBook &book, int embargoDays, const QDate &today, bool alreadyListed);
// Whether the first reservation (by time) of the copy or of its ISBN is someone else's than the user's.
// Throws Db::Error.
bool ReservedForAnother(qint64 bookId, const QString &isbn, const QString &user);
// A code scanned into the book field that names no copy but, as a user number (5 or 6 digits, or
// a 13-digit card), names a user: the next user's card. Throws Db::Error.
std::optional<ScannedUser> UserCardAmongBooks(const QString &scanned);
// A code scanned into the user field that is no user number (not 5 or 6 digits, nor a 13-digit
// card) but names a copy: a book scanned with no user entered. Throws Db::Error.
bool BookAmongUserCards(const QString &scanned);

// What the counter says of a failed command or look-up: busyText (another PC's work in progress)
// for a busy or locked file, the file's name for one that takes no writes, else the failure's
// cause in Japanese with SQLite's text as its detail.
bool CounterBusy(const Db::Error &e);
QString CounterFailureText(const Db::Error &e, const QString &busyText);

// A listed copy vanished before it could be lent.
class MissingCopy : public Db::Error
{
public:
    MissingCopy();
};

// A listed copy that the lend left out: another PC lent it (or discarded it, or set it not for
// loan) after it was listed. reason is the refusal the book entry would show for it now.
struct RefusedCopy
{
    qint64 bookId = 0;
    QString reason;
};

// Lends the copies to the user in one transaction on the main connection: marks row 1 of Reg
// (a database locked by another PC fails there, before anything is written), then per copy tests
// again, under the write lock, that it has no open lending record and is neither discarded nor
// not for loan; a copy that fails is left out and returned. Each other copy gets a lending record,
// is marked lent and counted on the user (an empty count counts as 0); the user's reservation of
// the copy or of its ISBN is removed and the reserved flags recomputed. Throws MissingCopy or
// Db::Error; nothing is lent then.
QVector<RefusedCopy> LendBooks(const ScannedUser &user, const QVector<qint64> &books, const QDate &loanDate,
                                 const QDate &dueDate);

// ---- the form ---------------------------------------------------------------------------------

class TFgyoumu1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFgyoumu1(QWidget *parent = nullptr);
    ~TFgyoumu1() override;

    enum Page { LendPage, ReturnPage, ReservePage, StatusPage };

    QTabWidget *PageControl1;
    QPushButton *Button3; // "貸出日報印刷"
    QPushButton *Button4; // "返却日報印刷"

    // Lending tab.
    QLineEdit *Edit3; // user number
    QLineEdit *Edit6; // user name
    QLineEdit *Edit4; // book number
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button6;
    QPushButton *Button7;
    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;
    DataGrid *DBGrid1;
    DataGrid *DBGrid3;
    DataSet *WKT01;  // the pending list: the window's own temporary table of WK01's layout
    DataSet *Query2; // the user's open loans (also on the return tab)

    // Return tab.
    QLineEdit *Edit5;  // book number to return or cancel
    QLineEdit *Edit20; // book number to check
    QLabel *Label31;   // heading of what the last scan did
    QLineEdit *Edit2;  // borrower's name
    QLineEdit *Edit19; // borrower's user number
    QLineEdit *Edit9;  // title
    QLineEdit *Edit16; // book number
    QLineEdit *Edit17; // call number
    QLineEdit *Edit18; // storage place
    QLineEdit *Edit21; // lending date
    QLineEdit *Edit22; // due date, blue while not yet due, red from the due day on
    DataGrid *DBGrid4;

    // Reservation tab.
    QLineEdit *Edit11;  // book number
    QLineEdit *Edit15;  // its title
    QLineEdit *Edit8;   // user number
    QLineEdit *Edit10;  // user name
    QLineEdit *DBEdit1; // memo of the reservation under the cursor
    DataGrid *DBGrid5;  // the copy's queue

    // Reservation status tab.
    QLineEdit *Edit12; // user number
    QLineEdit *Edit14; // book number
    QPushButton *Button5;
    QPushButton *Button10;
    QPushButton *Button11;
    DataGrid *XDBGrid1;
    GridFilterRow *filterRow;

    DataSet *yoyakuQry; // the reservation list both tabs show
    DataSet *kashidashiQry; // the rows of a daily report

    int loanLimit() const { return m_loanLimit; }
    int embargoDays() const { return m_embargoDays; }
    int onLoan() const { return m_onLoan; }
    // "貸出数": "団体貸出" lifts the loan limit.
    bool groupLending() const;
    void setGroupLending(bool on);
    // "貸出確認の表示": whether the lend shows its confirmation.
    bool confirmLending() const;
    void setConfirmLending(bool on);
    // "返却" or "貸出取消": what the next scan in the return field does.
    ReturnMode returnMode() const;
    void setReturnMode(ReturnMode mode);
    // "返却確認の表示": whether a return or cancellation shows its confirmation.
    bool confirmReturn() const;
    void setConfirmReturn(bool on);

    void FormShow();
    void FormClose();
    void PageControl1Change(int index);
    void Edit3Enter();
    void Edit3KeyPress();
    void Button7Click();
    void Edit4KeyPress();
    void Button1Click();
    void Button2Click();
    void RadioGroup6Click();
    void Panel12Click();
    void Edit5KeyPress();
    void RadioGroup2Click();
    void Edit20KeyPress();
    void Edit11KeyPress();
    void Edit8KeyPress();
    void DBEdit1KeyPress();
    void DBGrid5KeyPress();
    void RadioGroup3Click(int index);
    void Edit12KeyPress();
    void Edit14KeyPress();
    void Button5Click();
    void Button10Click();
    void Button11Click();
    void Button3Click();
    void Button4Click();
    void Button6Click();
    void RadioGroup9Click();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void guarded(const std::function<void()> &command);
    void atCounter(QLineEdit *field, const std::function<void()> &command);
    void printDailyReport(DailyReport kind);
    void selectPage(int index);
    void focusUserField();
    void emptyPendingList();
    void openLoans(const QString &nameId);
    void scanBook(const QString &number);
    void takeUserCard(const ScannedUser &card);
    QVector<qint64> pendingBooks();
    void message(const QString &text);
    bool refusedReadOnly(QLineEdit *field);
    void confirmDone(const QString &text, const QColor &background);
    QLineEdit *scanFieldOf(QObject *watched) const;
    QLineEdit *currentScanField() const;
    void runScan(QLineEdit *field);
    bool codesWait() const;
    int heldCodeCount() const;
    void scannedCode(const QString &code, QWidget *landedIn, bool endedByEnter, const QString &typedJustBefore);
    bool windowUp();
    QLineEdit *fieldForCode();
    void showWaiting();
    bool deferClick(QObject *watched, QEvent *event);
    void tellUnplaced();
    enum class Typing { None, OfItsOwn };
    int showAtCounter(QDialog *dialog, Typing typing);
    void tellDropped();
    void previewAtCounter(const Report::ReportDocument &doc);
    void holdScans(const QStringList &codes);
    void scheduleHeldScans();
    void runHeldScan();
    void afterHeldScans();
    bool redirectToScanField(QObject *watched, QEvent *event);
    void focusScanField();
    void clearReturnDisplay();
    void showReturned(const ReturnedCopy &copy);
    static void yoyakuQryCalcFields(Record &r);
    void showQueue(qint64 bookId);
    void showMemo();
    void resetStatusView();
    void setStatusSearch(int index);

    std::unique_ptr<Ui::TFgyoumu1> ui;
    QButtonGroup *m_count;
    QButtonGroup *m_returnMode;
    QButtonGroup *m_statusSearch;
    QString m_pendingTable;       // the window's own list, a temporary table on the local connection
    QString m_queueIsbn;          // the ISBN of the copy on the reservation tab
    bool m_statusByPupil = false; // how the status tab last looked a user up
    QButtonGroup *m_lendConfirm;
    QButtonGroup *m_returnConfirm;
    QButtonGroup *m_windowMode;
    int m_loanLimit = 0;
    int m_embargoDays = 0;
    int m_onLoan = 0;
    bool m_shown = false;
    bool m_closed = false;
    bool m_pageBySelf = false;
    bool m_focusBySelf = false;
    // Codes scanned into a box while it was up (and scans behind them), in the order scanned: run
    // one by one from the event loop once no command of the counter is running. A click on a
    // choice made while codes waited takes its place among them.
    QStringList m_heldScans;
    bool m_heldScanQueued = false;
    int m_commandDepth = 0;  // commands of the counter running (a box of one may be up)
    // What the librarian asked for while codes waited, done once they have run: a tab change (the
    // codes were scanned for the tab shown) or closing the counter.
    int m_pageAfterScans = -1;
    std::optional<int> m_closeAfterScans;
    int m_page = LendPage; // the tab shown, to go back to when a change must wait
    // Keys typed by hand into a box, without their Enter: they go into the scan field once it can
    // take them.
    QString m_unended;
    // A scanner's code came while held codes waited behind a number typed by hand: the number is
    // dropped, as a scan into the field drops it, and the codes run.
    bool m_scanSinceTyping = false;
    ScanReader *m_reader = nullptr;
    QPointer<GoneWatcher> m_windowWatcher; // on a window opened over the counter that codes wait for
    QPointer<ScanKeeper> m_windowKeeper; // the keeper of the window shown in the counter, which has no note
    QLabel *m_waitingNote = nullptr; // how many codes wait, while no box is up
    bool m_clickReplayed = false; // a click kept under a box being done now
    QAbstractButton *m_clickDeferred = nullptr; // a press taken into the queue: its release is swallowed
    QLineEdit *m_lastScanField = nullptr; // of the return and reservation tabs' number fields
};
