// The counter's reservation pop-up: the queue of a copy and its ISBN, its answer, its printouts.
#include "CirculationRows.h"
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "circulation/U_Fgyoumu1_W2.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/ReportPreview.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

// Copies 1 and 2 share this ISBN and form one queue. Copy 3 carries another ISBN, so its
// reservation by うえだ must never appear in the pop-up or its printouts.
const QString kIsbn = u"978400000001"_s;
const QDateTime kAt(QDate(2025, 5, 1), QTime(9, 0));

// Every test here starts from this state: three copies, three users and three reservations.
// SetParams has already pointed the pop-up at copy 1 and its ISBN before any test shows it.
struct Queue
{
    Fixture fx;
    Queue()
    {
        fx.openDatabases();
        addBook(1, u"ハリーのぼうけん"_s, kIsbn);
        addBook(2, u"ハリーのぼうけん"_s, kIsbn);
        addBook(3, u"べつのほん"_s, u"978400000009"_s);
        addUser(u"000001"_s, u"10101"_s, u"あおき"_s);
        addUser(u"000002"_s, u"10102"_s, u"いとう"_s);
        addUser(u"000003"_s, u"10103"_s, u"うえだ"_s);
        // Queued by time, whichever copy of the title the reservation was made on.
        addReservation(2, 1, u"000002"_s, kIsbn, kAt.addSecs(60), u"でんわずみ"_s);
        // The reservation of 000001 is inserted after that of 000002 but is one minute earlier. A
        // grid that lists 000001 first therefore shows the queue is sorted by time, not by
        // insertion.
        addReservation(1, 1, u"000001"_s, kIsbn, kAt);
        addReservation(3, 1, u"000003"_s, u"978400000009"_s, kAt);
        Fgyoumu1_W2->SetParams(1, kIsbn);
    }
    // Shows the pop-up through the scripted dialogs; inside, fn looks at it and answers.
    int show(const std::function<int(TFgyoumu1_W2 &)> &fn)
    {
        // fn runs while the pop-up is modal, and its return value becomes the result of execModal,
        // which show hands back. The tests return w.result(), so the dialog's own answer is what
        // they compare.
        fx.dialogs.onModal(u"TFgyoumu1_W2"_s, [fn](QDialog *d) { return fn(*static_cast<TFgyoumu1_W2 *>(d)); });
        return execModal(Fgyoumu1_W2);
    }
    QString exported(const std::function<void(TFgyoumu1_W2 &)> &print)
    {
        const QString pdf = fx.root() + u"/out.pdf"_s;
        // The file is removed first so that a PDF from an earlier run cannot pass the checks.
        // exportPreviewsTo sends every preview opened while print runs into this file, and the
        // pop-up is then answered with 0.
        QFile::remove(pdf);
        exportPreviewsTo(fx.dialogs, pdf);
        show([&print](TFgyoumu1_W2 &w) {
            print(w);
            return 0;
        });
        return pdfText(pdf);
    }
};

// Joins the displayed text of every column of one grid row with '|'. An empty memo leaves a
// trailing separator, as in "2025/05/01 09:00:00|000001|あおき|".
QString cells(DataGrid *g, int row)
{
    QStringList out;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        out << g->model()->index(row, c).data().toString();
    return out.join(u'|');
}

} // namespace

class TestReservationPopup : public QObject
{
    Q_OBJECT
private slots:
    void listsTheTitlesQueue()
    {
        Queue q;
        // Set before show; lendShown below needs both Button1 and Label2 to be visible.
        Fgyoumu1_W2->ShowLendButton(true);
        QStringList heads, rows;
        QString title;
        bool lendShown = false;
        q.show([&](TFgyoumu1_W2 &w) {
            QAbstractItemModel *m = w.LibxGrid1->model();
            for (int c = 0; c < m->columnCount(); ++c)
                heads << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r)
                rows << cells(w.LibxGrid1, r);
            title = w.findChild<QLabel *>(u"DBText1"_s)->text();
            lendShown = w.Button1->isVisible() && w.Label2->isVisible();
            // Closing through the close box, not a button, still ends the modal loop; everything
            // the test compares was read before this.
            w.close(); // the window's close box
            return w.result();
        });
        QCOMPARE(heads, (QStringList{u"予約日時"_s, u"利用者番号"_s, u"氏名"_s, u"メモ"_s}));
        QCOMPARE(rows, (QStringList{u"2025/05/01 09:00:00|000001|あおき|"_s, u"2025/05/01 09:01:00|000002|いとう|でんわずみ"_s}));
        QCOMPARE(title, u"ハリーのぼうけん"_s);
        QVERIFY(lendShown);
        QVERIFY(!Fgyoumu1_W2->YoyakuFindQry->isActive()); // closed with the pop-up
    }

    // Three ways out of the pop-up. Only the lend button answers 1; the close button, and an Enter
    // followed by reject, both give QDialog::Rejected.
    void answersOneOnlyThroughLend_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("貸出する") << u"Button1"_s << 1;
        QTest::newRow("閉じる") << u"CloseButton"_s << int(QDialog::Rejected);
        QTest::newRow("a stray Enter") << QString() << int(QDialog::Rejected);
    }
    void answersOneOnlyThroughLend()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        Queue q;
        Fgyoumu1_W2->ShowLendButton(true);
        const int r = q.show([&button](TFgyoumu1_W2 &w) {
            if (button.isEmpty()) {
                QTest::keyClick(&w, Qt::Key_Return); // a scanner's Enter must not lend
                w.reject();
            } else {
                w.findChild<QPushButton *>(button)->click();
            }
            return w.result();
        });
        QCOMPARE(r, answer);
        // modalsShown lists the pop-up alone, so none of the three answers opened a further modal
        // dialog.
        QCOMPARE(q.fx.dialogs.modalsShown, QStringList{u"TFgyoumu1_W2"_s}); // nothing else ran
    }

    void queueReportListsEveryReservation()
    {
        Queue q;
        const QString text = q.exported([](TFgyoumu1_W2 &w) {
            // The cursor is put on the second row (いとう) before printing. The queue report must
            // still list both rows, and afterwards the query must be back on its first record.
            w.LibxGrid1->setCurrentIndex(w.LibxGrid1->model()->index(1, 0));
            w.findChild<QPushButton *>(u"Button2"_s)->click();
            QCOMPARE(w.YoyakuFindQry->recNo(), 0); // back on the first row
        });
        QVERIFY2(!text.isEmpty(), "no PDF written");
        // The extracted text holds exactly one form feed, as each printout test here expects.
        QCOMPARE(text.count(u'\f'), 1);
        // [\s\S]* spans line breaks. The pattern needs the title before both reservations, in time
        // order, each with date, user number and name, plus the memo for いとう.
        const QRegularExpression rows(u"ハリーのぼうけん[\\s\\S]*2025/05/01 09:00:00\\s+000001\\s+あおき[\\s\\S]*"
                                      "2025/05/01 09:01:00\\s+000002\\s+いとう\\s+でんわずみ"_s);
        QVERIFY2(rows.match(text).hasMatch(), qPrintable(text));
        QVERIFY(!text.contains(u"うえだ"_s));
    }

    void noticeOfTheRowUnderTheCursor_data()
    {
        QTest::addColumn<bool>("withTitle");
        QTest::newRow("する") << true;
        QTest::newRow("しない") << false;
    }
    void noticeOfTheRowUnderTheCursor()
    {
        QFETCH(bool, withTitle);
        Queue q;
        const QString text = q.exported([withTitle](TFgyoumu1_W2 &w) {
            // With the cursor on the second row, the notice is for いとう, and あおき on the first row
            // must not be printed.
            w.LibxGrid1->setCurrentIndex(w.LibxGrid1->model()->index(1, 0));
            w.setPrintTitle(withTitle);
            w.findChild<QPushButton *>(u"Button3"_s)->click();
        });
        QVERIFY2(!text.isEmpty(), "no PDF written");
        QCOMPARE(text.count(u'\f'), 1);
        // The upper copy carries the user number, the lower one the pupil number and always the title.
        const int upper = text.indexOf(u"000002"_s), lower = text.indexOf(u"10102"_s);
        // The user number 000002 comes before the pupil number 10102, so the upper copy is the
        // first in the text.
        QVERIFY(upper >= 0 && lower > upper);
        QCOMPARE(text.count(u"いとう"_s), 2);
        QCOMPARE(text.count(u"2025/05/01 09:01:00"_s), 2);
        // With the title option on, the title is printed in both copies (2). With it off, it
        // appears only in the lower one (1), and its last occurrence must lie after the pupil
        // number.
        QCOMPARE(text.count(u"ハリーのぼうけん"_s), withTitle ? 2 : 1);
        QVERIFY(text.lastIndexOf(u"ハリーのぼうけん"_s) > lower);
        QVERIFY(!text.contains(u"あおき"_s));
    }
};

LBX_TEST(TestReservationPopup);
#include "TestReservationPopup.moc"
