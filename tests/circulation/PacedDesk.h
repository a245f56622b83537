#pragma once
// The counter at a desk, worked through a real X server with a window manager: the librarian's
// keys and clicks and a scanner's codes sent by xdotool as steps, each started once the one before
// has come about, and what the keys did read back from the file and the screen. The copies a joined
// or cut number would name are on loan to another user or on the shelf, so that it shows.
#include "BoxSteps.h"
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"
#include "XKeys.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_SetRenge1.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/HeldScans.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <optional>
#include <stdexcept>


namespace PacedDesk {

using namespace Qt::StringLiterals;
using namespace CirculationRows;

const QDate kToday(2025, 5, 20);
const QString kNoUser = u"利用者がいないので、この処理は出来ません。"_s;
const QString kBusyLending = u"現在貸出処理を行っていますので、他の処理を行うことは出来ません。"_s;
const QString kHeldNote = u"読み取ったコードが %1 件待っています。"_s;
const QString kNoManual = u"操作説明書のアドレスが設定されていません。\n"
                          "プログラムフォルダの LBX5N.ini の [web] に設定してください。"_s;
const QString kUnplaced = u"読み取ったコードは、読み取る欄が表示されていないため処理しませんでした。"
                          "もう一度読み取ってください。\n\n%1"_s;
inline QString uncertain(const QString &typed, const QString &code)
{
    return u"読み取ったコードの直前にキーが押されたため、そのキーがコードの一部かどうか分からず、"
           "処理しませんでした。もう一度読み取ってください。\n\n押されたキー：%1\n読み取ったコード：%2"_s.arg(typed, code);
}
const char *const kFaultCause = "disk I/O error";
constexpr int kHandMs = 250;    // the librarian's typing, a key apart
constexpr int kWaitMs = 30000;  // for a window, the keyboard, or keys sent to reach the counter
constexpr int kCheckMs = 20000; // for what the counter has to come to show
constexpr int kQuietMs = 2000;  // no box up and no code waiting this long: the counter is done
constexpr int kSettleMs = 30000;

// The loans the desk starts with, copy and borrower: the copies a joined or cut code names among
// those the scans mean.
const QList<std::pair<qint64, QString>> kLoans = {
    {1000011, u"100001"_s}, {1000021, u"100001"_s}, {1000061, u"100001"_s}, {1000062, u"100001"_s},
    {1100001, u"100004"_s}, {21, u"100004"_s},      {12, u"100004"_s},      {1000045, u"100001"_s},
    {45, u"100004"_s},      {1000046, u"100001"_s}, {46, u"100004"_s},      {1000047, u"100001"_s},
    {888, u"100004"_s},     {8888, u"100004"_s}};
const QList<qint64> kShelf = {2, 3, 1000002, 1000003};

// The counter at the desk, and the librarian and the scanner working it through the X server by
// steps, one after the other, each started once the one before has come about:
//   "TEXT"            a stream typed at the scanner's pace: "\n" is Enter, <Name> a named key,
//                     |Name| a click on a widget or a tool button (in a window over the counter,
//                     else in the box up, else in the counter), |#i| on tab i, {MS} a key every MS
//                     ms from there on ({s} at the scanner's pace), |>Name| a click on the right
//                     end of a widget (a date field's ▼); the stream waits until every widget it
//                     clicks is shown
//   "hand:TEXT"       the same at the librarian's pace
//   "hold:KEY:MS"     the librarian holds a key down that long, and the keyboard repeats it
//   "pause:MS"        the librarian looks away
//   "wait:NAME"       until a window of that class opened over the counter, or else the box of
//                     that class, is up with the keyboard, or the counter's widget of that name
//                     has the keyboard (else the steps end there)
//   "still:NAME"      the window of that class is still up over the counter
//   "value:NAME=TEXT" the widget of that name (over the counter, in the box, in the counter) shows
//                     the text now
//   "enter:FIELD~RE"  the librarian's Enter, and the field's text as it comes matches the regular
//                     expression whole
//   "row:ID"          a click on the user's number in the name search's list
//   "fault"           a fault reaching the event loop, told over the counter
//   "held:ID"         the code of ID has run, or the counter says that one code waits
//   "show:FIELD=TEXT" with nothing up and nothing waiting, the field shows the text
// Then the librarian answers every box left with Enter until nothing is up and nothing waits.
struct Desk : CounterScreen
{
    XKeys keys;    // the scanner, and the librarian's typing and clicks
    XKeys answers; // the librarian's Enter on the boxes left at the end
    InputSeen seen;
    QStringList notes; // what the steps found amiss
    bool finished = false;

    Desk() : CounterScreen(kToday)
    {
        DM->SetHeadValue(u"kashisuu"_s, 10);
        addUser(u"100001"_s, u"10101"_s, u"あおき"_s, 0);
        addUser(u"100002"_s, u"10102"_s, u"いとう"_s, 0);
        // A search for "3" lists both; a number typed into the list finds 100003 first.
        addUser(u"100003"_s, u"10103"_s, u"3年 うえの"_s, 0);
        addUser(u"100023"_s, u"10123"_s, u"3年 えんどう"_s, 0);
        addUser(u"100004"_s, u"10104"_s, u"おの"_s, 0);
        addUser(u"100005"_s, u"10105"_s, u"satou"_s, 0);
        // Pupil 20031's card, and the user a key joined to it would name.
        addUser(u"100031"_s, u"20031"_s, u"かとう"_s, 0);
        addUser(u"120031"_s, u"10131"_s, u"きむら"_s, 0);
        for (const auto &[id, user] : kLoans) {
            addBook(id, u"本%1"_s.arg(id));
            addCountedLoan(id, user, kToday.addDays(-14), kToday.addDays(7));
        }
        for (qint64 id : kShelf)
            addBook(id, u"本%1"_s.arg(id));
        boxes = std::make_unique<ModalBoxes>(fx.dialogs);
        boxes->leaveBoxesOpen();
        // The real windows, left to the keys and clicks.
        for (const QString &form : {u"TName_Search"_s, u"TSetRenge1"_s, u"Report::ReportPreview"_s, u"QPrintDialog"_s})
            boxes->runModal(form, [](QDialog *) {});
        boxes->realPickers();
    }
    // Codes the counter still holds as it goes are told: by the scripted dialogs, with nobody
    // left to answer a box.
    ~Desk() { boxes.reset(); }
    TFgyoumu1 &openQuiet()
    {
        TFgyoumu1 &form = open();
        form.setConfirmLending(false);
        form.setConfirmReturn(false);
        return form;
    }

    void play(const QStringList &steps, int scannerMs)
    {
        m_steps = steps;
        m_scannerMs = scannerMs;
        m_since.start();
        // Driven by a timer, which runs inside the loops of the boxes and windows too.
        m_timer.callOnTimeout([this] { tick(); });
        m_timer.start(20);
    }

    // A window of its own opened over the counter, with the keyboard (a picker, a question, a
    // pop-up calendar).
    QWidget *windowOverCounter() const
    {
        for (QWidget *w : {QApplication::activePopupWidget(), QApplication::activeModalWidget()})
            if (w && f && w != f.get())
                return w;
        return nullptr;
    }
    QDialog *boxUp() const
    {
        QDialog *b = f ? boxInWindow(f.get()) : nullptr;
        return b && b->isVisible() ? b : nullptr;
    }
    int waiting() const { return f->property(ScanKeeper::kWaitingProperty).toInt(); }
    QLabel *heldNote() const { return f->findChild<QLabel *>(u"HeldCodesNote"_s); }
    static bool returned(qint64 id)
    {
        return one(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = ? AND ifnull(kashiFlg, '') <> '1'"_s, {id}).toInt() > 0;
    }

    // What the keys did: the loans returned and cancelled, the new loans, the messages told (but
    // one that may be told) and what is left in the field; codes still waiting, and what the steps
    // found amiss.
    QString outcome(const QString &fieldName, const QString &mayTell) const
    {
        const auto orDash = [](const QString &s) { return s.isEmpty() ? u"-"_s : s; };
        QStringList setUp, cancelled;
        for (const auto &[id, user] : kLoans) {
            setUp << QString::number(id);
            if (one(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = ?"_s, {id}).toInt() == 0)
                cancelled << QString::number(id);
        }
        const QString returnedIds = one(u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM kashibo"
                                        " WHERE ifnull(kashiFlg, '') <> '1' ORDER BY BOOK_ID)"_s)
                                        .toString();
        const QString lent = one(u"SELECT group_concat(BOOK_ID || ':' || NAME_ID, ' ') FROM (SELECT * FROM kashibo"
                                 " WHERE kashiFlg = '1' AND BOOK_ID NOT IN (%1) ORDER BY BOOK_ID)"_s.arg(setUp.join(u',')))
                                 .toString();
        QStringList told;
        for (const QString &m : fx.dialogs.messages())
            if (m != mayTell)
                told << (m.contains(QLatin1String(kFaultCause)) ? u"(fault)"_s : m);
        auto *field = f->findChild<QLineEdit *>(fieldName);
        QString out = u"returned %1 / cancelled %2 / lent %3 / told %4 / field %5"_s.arg(
            orDash(returnedIds), orDash(cancelled.join(u' ')), orDash(lent), orDash(told.join(u" + "_s)),
            field ? orDash(field->text()) : u"(no %1)"_s.arg(fieldName));
        if (waiting() > 0) {
            QLabel *note = heldNote();
            out += u" / waiting %1, %2"_s.arg(waiting()).arg(
                note && note->isVisible() ? u"note 「%1」"_s.arg(note->text()) : u"no note"_s);
        }
        for (const QString &n : notes)
            out += u" / "_s + n;
        return out;
    }

private:
    struct Sent
    {
        int keys;
        int clicks;
    };

    void tick()
    {
        if (m_settling) {
            settle();
            return;
        }
        if (m_sent) {
            // The keys and clicks sent reach the counter before the next step.
            if (keys.sent() && seen.keys >= m_sent->keys && seen.clicks >= m_sent->clicks) {
                m_sent.reset();
                next();
            } else if (m_since.elapsed() > kWaitMs) {
                stuck(u"the keys of "_s + m_steps.constFirst());
            }
            return;
        }
        if (m_steps.isEmpty()) {
            startSettling();
            return;
        }
        const QString step = m_steps.constFirst();
        const QString kind = step.section(u':', 0, 0);
        const QString arg = step.section(u':', 1);
        if (kind == u"pause"_s) {
            if (m_since.elapsed() >= arg.toInt())
                next();
        } else if (kind == u"wait"_s) {
            if (hasKeyboard(arg))
                next();
            else if (m_since.elapsed() > kWaitMs)
                stuck(step);
        } else if (kind == u"still"_s) {
            QWidget *over = windowOverCounter();
            if (!over || !over->inherits(qPrintable(arg)))
                notes << arg + u" gone"_s;
            next();
        } else if (kind == u"hold"_s) {
            const QString key = arg.section(u':', 0, 0);
            const QString seconds = QString::number(arg.section(u':', 1).toDouble() / 1000.0);
            send({u"keydown"_s, key, u"sleep"_s, seconds, u"keyup"_s, key}, 1, 0);
        } else if (kind == u"row"_s) {
            if (const std::optional<QPoint> at = listedUser(arg))
                send({u"mousemove"_s, QString::number(at->x()), QString::number(at->y()), u"click"_s, u"1"_s}, 0, 1);
            else if (m_since.elapsed() > kWaitMs)
                stuck(step);
        } else if (kind == u"fault"_s) {
            QTimer::singleShot(0, qApp, [] { throw std::runtime_error(kFaultCause); });
            next();
        } else if (kind == u"held"_s) {
            if (ranOrSaidToWait(arg.toLongLong())) {
                next();
            } else if (m_since.elapsed() > kCheckMs) {
                QLabel *note = heldNote();
                notes << u"%1 waited with %2"_s.arg(arg, note && note->isVisible() ? u"note 「%1」"_s.arg(note->text())
                                                                                   : u"no note"_s);
                next();
            }
        } else if (kind == u"value"_s) {
            QWidget *w = widgetNamed(arg.section(u'=', 0, 0));
            const QString shown = w ? w->property("text").toString() : u"nothing"_s;
            if (shown != arg.section(u'=', 1))
                notes << u"%1 showed %2"_s.arg(arg.section(u'=', 0, 0), shown);
            next();
        } else if (kind == u"enter"_s) {
            const QString name = arg.section(u'~', 0, 0);
            const QRegularExpression wanted(QRegularExpression::anchoredPattern(arg.section(u'~', 1)));
            seen.onKey = [this, name, wanted](const QKeyEvent *k) {
                if (k->key() != Qt::Key_Return)
                    return false;
                auto *field = f->findChild<QLineEdit *>(name);
                if (!field || !wanted.match(field->text()).hasMatch())
                    notes << u"%1 showed %2 at Enter"_s.arg(name, field ? field->text() : u"nothing"_s);
                return true;
            };
            stream(u"<Return>"_s, kHandMs);
        } else if (kind == u"show"_s) {
            auto *field = f->findChild<QLineEdit *>(arg.section(u'=', 0, 0));
            if (field && !boxUp() && waiting() == 0 && field->text() == arg.section(u'=', 1)) {
                next();
            } else if (m_since.elapsed() > kCheckMs) {
                notes << u"%1 showed %2"_s.arg(arg.section(u'=', 0, 0), field ? field->text() : u"nothing"_s);
                next();
            }
        } else {
            const bool hand = kind == u"hand"_s;
            stream(hand ? arg : step, hand ? kHandMs : m_scannerMs);
        }
    }
    void next()
    {
        m_steps.removeFirst();
        ++m_stepsDone;
        m_since.restart();
    }
    void stuck(const QString &step)
    {
        notes << u"stuck at step %1, %2"_s.arg(m_stepsDone + 1).arg(QString(step).replace(u'\n', u"\\n"_s));
        m_steps.clear();
        m_sent.reset();
        startSettling();
    }
    void send(const QStringList &commands, int keyCount, int clickCount)
    {
        m_sent = Sent{seen.keys + keyCount, seen.clicks + clickCount};
        keys.send(commands);
        m_since.restart();
    }
    // One stream for xdotool, as a scanner and a mouse send it: nothing waits between its keys.
    void stream(const QString &text, int delayMs)
    {
        QStringList commands, pending;
        int keyCount = 0, clickCount = 0;
        const auto typeKeys = [&] {
            if (pending.isEmpty())
                return;
            commands << u"key"_s << u"--delay"_s << QString::number(delayMs) << pending;
            keyCount += int(pending.size());
            pending.clear();
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'{') {
                typeKeys();
                const qsizetype end = text.indexOf(u'}', i + 1);
                const QString pace = text.mid(i + 1, end - i - 1);
                delayMs = pace == u"s"_s ? m_scannerMs : pace.toInt();
                i = end;
                continue;
            }
            if (c == u'|' || c == u'<') {
                const qsizetype end = text.indexOf(c == u'|' ? u'|' : u'>', i + 1);
                const QString name = text.mid(i + 1, end - i - 1);
                i = end;
                if (c == u'<') {
                    pending << name;
                    continue;
                }
                typeKeys();
                const bool rightEnd = name.startsWith(u'>');
                const std::optional<QPoint> at = clickPoint(rightEnd ? name.mid(1) : name, rightEnd);
                if (!at) {
                    // Nothing is sent yet: the stream starts once the widget has come up.
                    if (m_since.elapsed() > kWaitMs)
                        stuck(u"no widget "_s + name);
                    return;
                }
                commands << u"mousemove"_s << QString::number(at->x()) << QString::number(at->y()) << u"click"_s << u"1"_s;
                ++clickCount;
            } else {
                pending << (c == u'\n' ? u"Return"_s : c == u'\t' ? u"Tab"_s : QString(c));
            }
        }
        typeKeys();
        send(commands, keyCount, clickCount);
    }
    // Where the librarian clicks: a choice on its round mark, a tab or anything else in its middle.
    std::optional<QPoint> clickPoint(const QString &name, bool rightEnd = false) const
    {
        if (name.startsWith(u'#')) {
            QTabBar *tabs = f->PageControl1->tabBar();
            return tabs->mapToGlobal(tabs->tabRect(name.mid(1).toInt()).center());
        }
        QWidget *w = widgetNamed(name);
        if (!w || !w->isVisible())
            return std::nullopt;
        if (rightEnd)
            return w->mapToGlobal(QPoint(w->width() - 8, w->height() / 2));
        return w->mapToGlobal(qobject_cast<QRadioButton *>(w) ? QPoint(8, w->height() / 2) : w->rect().center());
    }
    // A widget or a tool button (named by its action): in a window over the counter, else in the
    // box up, else in the counter.
    QWidget *widgetNamed(const QString &name) const
    {
        for (QWidget *in : {windowOverCounter(), static_cast<QWidget *>(boxUp()), static_cast<QWidget *>(f.get())}) {
            if (!in)
                continue;
            if (auto *w = in->findChild<QWidget *>(name))
                return w;
            for (QToolBar *bar : in->findChildren<QToolBar *>())
                if (auto *a = bar->findChild<QAction *>(name))
                    return bar->widgetForAction(a);
        }
        return nullptr;
    }
    bool hasKeyboard(const QString &name) const
    {
        if (QWidget *over = windowOverCounter())
            return over->inherits(qPrintable(name)) && over->isActiveWindow();
        QWidget *focus = QApplication::focusWidget();
        // A box's keys reach it also while the layer it stands on holds the keyboard.
        if (QDialog *b = boxUp())
            return QLatin1String(b->metaObject()->className()) == name && focus
                && (b->isAncestorOf(focus) || focus->isAncestorOf(b));
        return focus && focus == f->findChild<QWidget *>(name);
    }
    // The number of the user in the name search's list, where the librarian clicks it.
    std::optional<QPoint> listedUser(const QString &nameId) const
    {
        if (!Name_Search || boxUp() != Name_Search)
            return std::nullopt;
        QTableView *grid = Name_Search->DBGrid1;
        QAbstractItemModel *m = grid->model();
        for (int r = 0; m && r < m->rowCount(); ++r) {
            const QModelIndex cell = m->index(r, 0);
            if (m->data(cell).toString() == nameId)
                return grid->viewport()->mapToGlobal(grid->visualRect(cell).center());
        }
        return std::nullopt;
    }
    bool ranOrSaidToWait(qint64 id) const
    {
        if (!boxUp() && returned(id))
            return true;
        QLabel *note = heldNote();
        return note && note->isVisible() && note->text() == kHeldNote.arg(1);
    }

    // The librarian once the steps are done: Enter for each box, until nothing is up and no code
    // waits. A window of the counter left up is closed, and said.
    void startSettling()
    {
        m_settling = true;
        m_answerKeys = seen.keys;
        m_since.restart();
        m_quiet.start();
    }
    void settle()
    {
        if (m_since.elapsed() > kSettleMs) {
            notes << u"never settled"_s;
            finish();
            return;
        }
        if (!keys.sent() || !answers.sent() || seen.keys < m_answerKeys) {
            m_quiet.restart();
            return;
        }
        if (QWidget *over = windowOverCounter()) {
            // A window of its own left over the counter: closed, so that its loop ends.
            m_quiet.restart();
            notes << QString::fromLatin1(over->metaObject()->className()) + u" left up"_s;
            over->close();
        } else if (QDialog *b = boxUp()) {
            m_quiet.restart();
            if (qobject_cast<HoldingMessageBox *>(b)) {
                m_answerKeys = seen.keys + 1;
                answers.send(XKeys::key(u"Return"_s));
            } else {
                notes << QString::fromLatin1(b->metaObject()->className()) + u" left up"_s;
                b->reject();
            }
        } else if (waiting() > 0) {
            m_quiet.restart();
        } else if (m_quiet.elapsed() > kQuietMs) {
            finish();
        }
    }
    void finish()
    {
        m_timer.stop();
        finished = true;
    }

    QStringList m_steps;
    int m_scannerMs = 8;
    int m_stepsDone = 0;
    std::optional<Sent> m_sent;
    bool m_settling = false;
    int m_answerKeys = 0;
    QElapsedTimer m_since; // since the step began
    QElapsedTimer m_quiet;
    QTimer m_timer;
};

inline void rowColumns()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("scannerMs");
    QTest::addColumn<QString>("field");   // whose text the outcome shows
    QTest::addColumn<QString>("mayTell"); // a message that may be told or not
    QTest::addColumn<QString>("seen");
}

inline void addRow(const char *name, const QStringList &steps, const QString &field, const QString &seen,
            const QString &mayTell = {})
{
    for (int ms : {1, 8})
        QTest::addRow("%s, %d ms", name, ms) << steps << ms << field << mayTell << seen;
}

inline void playRow()
{
    QFETCH(QStringList, steps);
    QFETCH(int, scannerMs);
    QFETCH(QString, field);
    QFETCH(QString, mayTell);
    QFETCH(QString, seen);
    Desk d;
    TFgyoumu1 &f = d.openQuiet();
    QTRY_COMPARE(QApplication::focusWidget(), f.Edit3);
    d.play(steps, scannerMs);
    QTRY_VERIFY_WITH_TIMEOUT(d.finished, 300000);
    QCOMPARE(d.outcome(field, mayTell), seen);
}

} // namespace PacedDesk
