// The book form's record page used with a scanner on a small screen, and the counts on loan when
// a lent copy is deleted there.
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the single value of a query on the main connection; with group_concat one string stands
// for a whole column, so "7" means book 7 is stored and no other.
QVariant one(const QString &sql, const QVariantList &params = {})
{
    return DM->FDConnectionMain.scalar(sql, params);
}

// Each test builds its own Form, which fixes the clock and opens the databases; the book form
// itself is made only by open, so a test can insert rows between the two.
struct Form
{
    Fixture fx;
    std::unique_ptr<TFBOOK> f;
    Form()
    {
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
    }
    TFBOOK &open(const QSize &size = {})
    {
        f = std::make_unique<TFBOOK>();
        f->show();
        // A default QSize is invalid, so the window keeps the size show gave it; a given size
        // first clears the window state, so that a maximized or full-screen state does not
        // override the resize.
        if (size.isValid()) {
            f->setWindowState(Qt::WindowNoState);
            f->resize(size);
        }
        f->activateWindow();
        // Key clicks reach the form only once it is active; a failure is only warned about, and
        // the assertions that follow then fail on their own.
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the book form did not become active");
        return *f;
    }
    QLineEdit *edit(const char *name) { return f->findChild<QLineEdit *>(QString::fromLatin1(name)); }
};

// Whether the whole of the field lies in the visible part of its scroll area.
bool inView(QScrollArea *area, QWidget *field)
{
    // The field's origin is mapped into the viewport's coordinates; contains needs the whole
    // rectangle inside, so a field cut by the viewport's edge counts as out of view.
    const QRect r(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
    return area->viewport()->rect().contains(r);
}

} // namespace

class TestBookFormScans : public QObject
{
    Q_OBJECT
private slots:
    void scannedNumberReplacesTheProposedOne()
    {
        Form t;
        TFBOOK &f = t.open();
        // In the empty catalogue F2 proposes number 1 and puts the focus on the number field.
        QTest::keyClick(&f, Qt::Key_F2);
        QCOMPARE(f.RDBEdit1->text(), u"1"_s);
        QCOMPARE(QApplication::focusWidget(), f.RDBEdit1);
        // The scanner types its digits and Enter into the field as it is.
        QTest::keyClicks(QApplication::focusWidget(), u"7"_s);
        // Typing 7 gives "7", not "17": the proposed number is replaced rather than added to.
        QCOMPARE(f.RDBEdit1->text(), u"7"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"7"_s);
    }

    void focusedFieldComesIntoView_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("field");
        QTest::newRow("F1: the series title") << int(Qt::Key_F1) << u"DBEdit5"_s;
        QTest::newRow("F2: the book number") << int(Qt::Key_F2) << u"RDBEdit1"_s;
    }
    void focusedFieldComesIntoView()
    {
        QFETCH(int, key);
        QFETCH(QString, field);
        Form t;
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2, kashidashiF) VALUES (1, 'ほん', 0)"_s);
        // At 1366×768 the record page must scroll; the QVERIFY2 below fails the test if it does
        // not, since the checks would then prove nothing.
        TFBOOK &f = t.open(QSize(1366, 768));
        auto *area = f.findChild<QScrollArea *>(u"Panel1Scroll"_s);
        QVERIFY(area);
        // The short wait lets the layout settle so the scroll bar has its range.
        QTest::qWait(50);
        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the record page does not scroll at this size");
        // Scrolled to the end, both fields start out of view, and this is checked before the key
        // so that the later inView shows the key brought the field in.
        bar->setValue(bar->maximum());
        QWidget *w = t.edit(qPrintable(field));
        QVERIFY(!inView(area, w));
        QTest::keyClick(&f, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), w);
        QVERIFY(inView(area, w));
    }

    void deletingALentCopyLowersItsBorrowersCount()
    {
        Form t;
        Db::Connection &c = DM->FDConnectionMain;
        // Copy 2 is in two kashibo rows: lent to 000001 with kashiFlg '1', and to 000002 with an
        // empty flag.
        c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, kashidashiF) VALUES (1, '残す', 1), (2, '消す', 1)"_s);
        c.exec(u"INSERT INTO Name (NAME_ID, NAME, mihenkyakuSU) VALUES ('000001', 'あおき', 2), ('000002', 'いとう', 0)"_s);
        c.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (1, '000001', '1'), (2, '000001', '1'),"
               " (2, '000002', '')"_s);
        TFBOOK &f = t.open();
        // The form opens on copy 2, so the deletion acts on the copy with two kashibo rows.
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toInt(), 2);
        t.fx.dialogs.answerConfirm(true);
        QTest::keyClick(&f, Qt::Key_F1);
        QTest::mouseClick(f.B5, Qt::LeftButton);
        QCOMPARE(one(u"SELECT group_concat(BOOK_ID) FROM Book"_s).toString(), u"1"_s);
        // Only 000001 goes from 2 to 1; 000002 stays at 0, so the kashibo row with an empty
        // kashiFlg lowers no count.
        QCOMPARE(one(u"SELECT group_concat(NAME_ID || ':' || mihenkyakuSU, ' ') FROM Name"_s).toString(),
                 u"000001:1 000002:0"_s);
    }
};

LBX_TEST(TestBookFormScans);
#include "TestBookFormScans.moc"
