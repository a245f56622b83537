// The counter at a desk where the scanner goes on while a box is up: every box keeps the codes
// scanned into it and stays up until the librarian closes it; the codes then run in the order
// scanned. Run under a real X server with a window manager (x11.TestCounterHeldScans).
#include "CirculationRows.h"
#include "CounterScreen.h"
#include "TestRunner.h"
#include "Typing.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "platform/HeldScans.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

const QDate kToday(2025, 5, 20);
const QString kReturned = u"返却が正常に出来ました。"_s;

struct Desk : CounterScreen
{
    Typing::Scanner scanner;
    QStringList boxesRead; // each box as the librarian read it before closing it

    Desk() : CounterScreen(kToday)
    {
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s, 0);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s, 0);
        for (int id : {100, 101, 102, 103, 104, 105, 101102})
            addBook(id, u"本%1"_s.arg(id));
        boxes = std::make_unique<ModalBoxes>(fx.dialogs);
        boxes->leaveBoxesOpen();
    }
    static void lent(qint64 bookId, const QString &nameId)
    {
        addCountedLoan(bookId, nameId, kToday.addDays(-14), kToday.addDays(7));
    }
    static QString onLoan() { return copiesOnLoan(); }
    // The box up in the counter's window now, if any.
    QDialog *box() const { return boxInWindow(f.get()); }
    // A message box is up and has the keyboard (the confirmation is no message).
    bool messageUp() const
    {
        QDialog *m = box();
        return qobject_cast<HoldingMessageBox *>(m) && m->isAncestorOf(QApplication::focusWidget());
    }
    static QString read(QWidget *box)
    {
        if (auto *b = qobject_cast<HoldingMessageBox *>(box))
            return b->waitingNote().isEmpty() ? b->text() : b->text() + u" | "_s + b->waitingNote();
        if (auto *b = qobject_cast<QMessageBox *>(box))
            return b->text();
        return box ? QString::fromLatin1(box->metaObject()->className()) : u"no box"_s;
    }
    // The librarian looks up a moment after the scans, reads the box still up, and closes it
    // with Enter.
    void readAndClose()
    {
        scanner.waitFor(u"a message box"_s, [this] { return messageUp(); })
            .pause(300)
            .then([this] { boxesRead << read(box()); })
            .type(u"\r"_s);
    }
    void run()
    {
        scanner.start();
        QTRY_VERIFY_WITH_TIMEOUT(scanner.done(), 30000);
        QCOMPARE(scanner.failure, QString());
    }
};

QString waiting(int n) { return ScanKeeper::waitingText(n); }

} // namespace

class TestCounterHeldScans : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Their subject is which window has the focus while boxes come and go, which only a
        // window manager decides as on a desk: they run as x11.TestCounterHeldScans.
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QSKIP("needs a window manager");
    }

    // A pile on 返却 in one burst: on loan, on loan, not on loan, on loan, on loan. The two scans
    // after the copy not on loan go into its box; the box stays up until closed, then they run.
    void mixedPileOnReturn()
    {
        Desk d;
        for (int id : {101, 102, 103, 104})
            Desk::lent(id, u"000001"_s);
        d.open();
        d.scanner.type(u"RETURN\r101\r102\r105\r103\r104\r"_s);
        d.readAndClose();
        d.run();

        QTRY_COMPARE(Desk::onLoan(), u" / "_s);
        QCOMPARE(d.boxesRead,
                 QStringList{u"この図書は貸出中のものではありません。 | "_s + waiting(2)});
        QCOMPARE(d.fx.dialogs.messages(), QStringList{u"この図書は貸出中のものではありません。"_s});
        QCOMPARE(d.confirmations, QStringList(4, kReturned));
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID || ':' || henkyakubi, ' ') FROM kashibo"_s).toString(),
                 u"101:2025-05-20 102:2025-05-20 103:2025-05-20 104:2025-05-20"_s);
        QCOMPARE(one(u"SELECT mihenkyakuSU FROM Name WHERE NAME_ID = '000001'"_s).toInt(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), d.f->Edit5);
    }

    // An unknown card on 貸出, and the next pupil's card scanned while its box is up: that card is
    // taken once the box is closed, and the books after it are hers.
    void unknownCardThenTheNextCard()
    {
        Desk d;
        TFgyoumu1 &f = d.open();
        d.scanner.type(u"999999\r000001\r"_s);
        d.readAndClose();
        d.scanner.type(u"100\r"_s);
        d.run();

        QTRY_COMPARE(d.listed(), u"100"_s);
        QCOMPARE(f.Edit3->text(), u"000001"_s);
        QCOMPARE(f.Edit6->text(), u"あおき"_s);
        QCOMPARE(d.boxesRead, QStringList{u"該当する人はいません。 | "_s + waiting(1)});
        QCOMPARE(d.fx.dialogs.messages(), QStringList{u"該当する人はいません。"_s});
    }

    // A pupil at the loan limit, and two more books scanned while the first refusal is up: each
    // book is told in its own box, none is lent, none is lost.
    void overTheLimitThenTwoMoreBooks()
    {
        Desk d;
        DM->SetHeadValue(u"kashisuu"_s, 2);
        Desk::lent(104, u"000001"_s);
        Desk::lent(105, u"000001"_s);
        TFgyoumu1 &f = d.open();
        d.scanner.type(u"000001\r100\r101\r102\r"_s);
        for (int i = 0; i < 3; ++i)
            d.readAndClose();
        d.run();

        const QString over = u"貸出数がオーバーしています。"_s;
        // Each box raised by a kept code says how many still wait behind it.
        QCOMPARE(d.boxesRead, (QStringList{over + u" | "_s + waiting(2), over + u" | "_s + waiting(1), over}));
        QCOMPARE(d.fx.dialogs.messages(), QStringList(3, over));
        QCOMPARE(d.listed(), QString());
        QCOMPARE(Desk::onLoan(), u"104 105 / 104 105"_s);
        QCOMPARE(f.Edit6->text(), u"あおき"_s);
        QTRY_COMPARE(QApplication::focusWidget(), f.Edit4);
    }

    // A reserved copy comes back and its reservation list opens; the next copy is scanned into
    // the list, which stays up until the librarian closes it, and is returned then.
    void nextCopyScannedWhileTheReservationListIsUp()
    {
        Desk d;
        Desk::lent(100, u"000001"_s);
        Desk::lent(101, u"000001"_s);
        addReservation(100, 1, u"000002"_s, QString(), QDateTime(kToday.addDays(-3), QTime(9, 0)));
        DM->FDConnectionMain.exec(u"UPDATE Book SET yoyakuF = 1 WHERE BOOK_ID = 100"_s);
        d.boxes->runModal(u"TFgyoumu1_W2"_s, [](QDialog *) {}); // closed by the librarian
        const auto listUp = [&d] { return qobject_cast<TFgyoumu1_W2 *>(d.box()) != nullptr; };
        QString noteSeen;
        d.open();
        d.scanner.type(u"RETURN\r100\r"_s)
            .waitFor(u"the reservation list"_s, listUp)
            .type(u"101\r"_s)
            .pause(300)
            .then([&noteSeen, &d] {
                QWidget *list = d.box();
                auto *note = list ? list->findChild<QLabel *>(u"HeldScansNote"_s) : nullptr;
                noteSeen = !qobject_cast<TFgyoumu1_W2 *>(list) ? u"the list is gone"_s
                    : note && note->isVisible()                 ? note->text()
                                                                : u"no note"_s;
            })
            .type(u"\x1b"_s);
        d.run();

        QTRY_COMPARE(Desk::onLoan(), u" / "_s);
        QCOMPARE(noteSeen, waiting(1));
        QCOMPARE(d.fx.dialogs.modalsShown.count(u"TFgyoumu1_W2"_s), 1);
        QCOMPARE(d.confirmations, QStringList(2, kReturned));
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
    }

    // Two codes ended by Tab in the return's confirmation, then Enter: two copies, not one copy
    // numbered by both.
    void tabEndedPairInTheConfirmation()
    {
        Desk d;
        for (int id : {100, 101, 102})
            Desk::lent(id, u"000001"_s);
        Desk::lent(101102, u"000002"_s);
        d.boxes->runModal(u"Tkakunin"_s, [](QDialog *) {}); // closed by the scanner's Enter
        const auto confirming = [&d] { return qobject_cast<Tkakunin *>(d.box()) != nullptr; };
        const auto read = [&d] { d.confirmations << static_cast<Tkakunin *>(d.box())->Label1->text(); };
        d.open();
        d.scanner.type(u"RETURN\r100\r"_s)
            .waitFor(u"the confirmation of 100"_s, confirming)
            .then(read)
            .type(u"101\t102\t\r"_s)
            .waitFor(u"the confirmation of 101"_s, confirming)
            .then(read)
            .type(u"\r"_s)
            .waitFor(u"the confirmation of 102"_s, confirming)
            .then(read)
            .type(u"\r"_s);
        d.run();

        QTRY_COMPARE(Desk::onLoan(), u"101102 / 101102"_s);
        QCOMPARE(d.confirmations, QStringList(3, kReturned));
        QCOMPARE(d.fx.dialogs.messages(), QStringList());
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM kashibo WHERE henkyakubi"
                     " IS NOT NULL ORDER BY BOOK_ID)"_s)
                     .toString(),
                 u"100 101 102"_s);
    }
};

LBX_TEST(TestCounterHeldScans);
#include "TestCounterHeldScans.moc"
