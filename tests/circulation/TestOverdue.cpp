// The overdue screen: which loans the lists hold for a cutoff date and in which order, the
// reminder letters (one page per user with that user's books under the preamble), and the
// preamble kept in Memo1.txt in the data folder.
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "circulation/U_Fmihen.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/ReportPreview.h"

#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// Loans due strictly before this date are overdue.
const QDate kCutoff(2021, 5, 31);

// Every user gets the same postcode and an address made from the name (山田花子の住所), which the letters
// are checked for. The phone is optional.
void addUser(const QString &id, const QString &name, const QString &tel = {})
{
    DM->FDConnectionMain.exec(u"INSERT INTO Name (NAME_ID, NAME, PostNo, Adress, Tel) VALUES (?, ?, ?, ?, ?)"_s,
                              {id, name, u"100-0001"_s, QString(name + u"の住所"_s), tel});
}

// The default call number is 913-ア, which the letter rows print.
void addBook(qint64 id, const QString &title, const QString &callNumber = u"913-ア"_s)
{
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2, seikyu) VALUES (?, ?, ?)"_s,
                              {id, title, callNumber});
}

// The lending date is always 2021-05-10, so each printed row shows 2021/05/10 before its due date.
void addLoan(qint64 book, const QString &user, const QString &due, const QString &flag = u"1"_s)
{
    DM->FDConnectionMain.exec(
        u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakuyotei, kashiFlg) VALUES (?, ?, ?, ?, ?)"_s,
        {book, user, u"2021-05-10"_s, due, flag});
}

// The form shown on a fresh data folder whose library is "市立図書館".
struct Shown
{
    Fixture fx;
    std::unique_ptr<TFmihen> form;

    Shown()
    {
        fx.openDatabases();
        // The fixed clock makes DateEdit1 open on 2021-06-02 and the letters print that date.
        Clock::set(QDateTime(QDate(2021, 6, 2), QTime(9, 0)));
        DM->FDConnectionHM.exec(u"UPDATE head SET meisyou = ?"_s, {u"市立図書館"_s});
    }
    // Showing is kept separate from construction so rows can be added first. Calling it again
    // replaces the form, which reloads the preamble.
    void show()
    {
        form = std::make_unique<TFmihen>();
        form->show();
    }
    // Clicks a print button and returns the text of the previewed report, exported as PDF.
    QString print(QPushButton *button, QString *file = nullptr)
    {
        const QString pdf = fx.root() + u"/report.pdf"_s;
        // The old PDF is removed so a print that writes nothing cannot return an earlier report's
        // text.
        QFile::remove(pdf);
        exportPreviewsTo(fx.dialogs, pdf);
        button->click();
        if (file)
            *file = pdf;
        return pdfText(pdf);
    }
};

} // namespace

class TestOverdue : public QObject
{
    Q_OBJECT
private slots:
    // A loan due the day before the cutoff is listed. A loan due on the cutoff or after it is not,
    // and neither is a returned loan.
    void listHoldsLoansDueBeforeTheCutoff_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("listed");
        QTest::newRow("due the day before") << u"2021-05-30"_s << u"1"_s << true;
        QTest::newRow("due on the day") << u"2021-05-31"_s << u"1"_s << false;
        QTest::newRow("due the day after") << u"2021-06-01"_s << u"1"_s << false;
        QTest::newRow("returned") << u"2021-05-01"_s << u"0"_s << false;
    }
    void listHoldsLoansDueBeforeTheCutoff()
    {
        QFETCH(QString, due);
        QFETCH(QString, flag);
        QFETCH(bool, listed);
        Shown s;
        addUser(u"100001"_s, u"山田花子"_s);
        addBook(5001, u"ぐりとぐら"_s, u"E-ナ"_s);
        addLoan(5001, u"100001"_s, due, flag);
        // A loan long overdue shows that the list prints its rows.
        addBook(5002, u"はらぺこあおむし"_s);
        addLoan(5002, u"100001"_s, u"2021-01-10"_s);
        s.show();
        QCOMPARE(s.form->DateEdit1->date(), Clock::today());
        s.form->DateEdit1->setDate(kCutoff);

        const QString text = s.print(s.form->Button3);
        QVERIFY2(!text.isEmpty(), "no PDF written");
        QVERIFY(pdfCompact(text).startsWith(u"未返却図書一覧表市立図書館"_s));
        QVERIFY(printed(text, u"番号 氏名 請求記号 図書番号 図書 貸出日 返却予定日"_s));
        QVERIFY(printed(text, u"100001 山田花子 913-ア 5002 はらぺこあおむし 2021/05/10 2021/01/10"_s));
        // The stored due date is printed with slashes.
        QCOMPARE(printed(text, u"100001 山田花子 E-ナ 5001 ぐりとぐら 2021/05/10 "_s + QString(due).replace(u'-', u'/')),
                 listed);
        QVERIFY(s.fx.dialogs.messages().isEmpty());
        // The query and the head table are closed after printing.
        QVERIFY(!s.form->Query1->isActive());
        QVERIFY(!DM->Head->isActive());
    }

    // Button3 prints the list and Button1 the contact list. RadioGroup1_0 orders by user number
    // and RadioGroup1_1 by due date.
    void listsInTheChosenOrder_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("byDueDate");
        QTest::newRow("list by user number") << u"Button3"_s << false;
        QTest::newRow("list by due date") << u"Button3"_s << true;
        QTest::newRow("contact list by user number") << u"Button1"_s << false;
        QTest::newRow("contact list by due date") << u"Button1"_s << true;
    }
    void listsInTheChosenOrder()
    {
        QFETCH(QString, button);
        QFETCH(bool, byDueDate);
        Shown s;
        addUser(u"100001"_s, u"山田花子"_s, u"03-1111-2222"_s);
        addUser(u"100002"_s, u"佐藤太郎"_s, u"03-3333-4444"_s);
        addBook(5001, u"ぐりとぐら"_s);
        addBook(5002, u"はらぺこあおむし"_s);
        addLoan(5001, u"100001"_s, u"2021-05-20"_s);
        addLoan(5002, u"100002"_s, u"2021-05-01"_s);
        s.show();
        s.form->DateEdit1->setDate(kCutoff);
        (byDueDate ? s.form->RadioGroup1_1 : s.form->RadioGroup1_0)->setChecked(true);

        const bool contact = button == u"Button1"_s;
        const QString text = s.print(s.form->findChild<QPushButton *>(button));
        const qsizetype first = printedAt(text, u"ぐりとぐら"_s);
        const qsizetype second = printedAt(text, u"はらぺこあおむし"_s);
        QVERIFY(first >= 0 && second >= 0);
        // By user number, 100001's ぐりとぐら comes first. By due date, はらぺこあおむし (due 05-01) comes
        // before it (due 05-20).
        QCOMPARE(second < first, byDueDate);
        QCOMPARE(printed(text, u"連絡先"_s), contact);
        // Only the contact list prints the phone number after the due date.
        QCOMPARE(printed(text, u"はらぺこあおむし 2021/05/10 2021/05/01 03-3333-4444"_s), contact);
    }

    void lettersOnePagePerUserUnderThePreamble_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("widthMm");
        // Button2 prints A5 letters and Button4 A4. The width is checked in millimetres.
        QTest::newRow("A5") << u"Button2"_s << 148.0;
        QTest::newRow("A4") << u"Button4"_s << 210.0;
    }
    void lettersOnePagePerUserUnderThePreamble()
    {
        QFETCH(QString, button);
        QFETCH(double, widthMm);
        Shown s;
        addUser(u"100001"_s, u"山田花子"_s);
        addUser(u"100002"_s, u"佐藤太郎"_s);
        addBook(5001, u"ぐりとぐら"_s);
        addBook(5002, u"はらぺこあおむし"_s);
        addBook(5003, u"ももたろう"_s);
        addBook(5004, u"かぐやひめ"_s);
        addBook(5005, u"うらしまたろう"_s);
        addLoan(5001, u"100001"_s, u"2021-05-20"_s);
        addLoan(5002, u"100002"_s, u"2021-05-01"_s);
        addLoan(5003, u"100001"_s, u"2021-05-02"_s);
        addLoan(5004, u"100001"_s, u"2021-05-30"_s);
        addLoan(5005, u"100001"_s, u"2021-05-31"_s); // due on the cutoff: not yet overdue
        s.show();
        s.form->DateEdit1->setDate(kCutoff);
        // Even with the due-date order, the pages go by user: 100001's page comes first, although
        // 100002's loan is due earliest.
        s.form->RadioGroup1_1->setChecked(true); // the letters keep the user order
        // The preamble is rich text with bold and colour; its characters are checked on each page
        // as plain text.
        s.form->RichEdit1->setHtml(u"<p><b>図書の返却</b>をお願いします。<span style=\"color:#ff0000\">至急</span></p>"_s);

        QString pdf;
        const QStringList pages = pdfTextPages(s.print(s.form->findChild<QPushButton *>(button), &pdf));
        QCOMPARE(pages.size(), 2);
        // pdfPage renders at 100 dpi, so the width in pixels is mm / 25.4 * 100. For A4, 210 gives
        // about 827, and a tolerance of 3 pixels is allowed.
        QVERIFY(qAbs(pdfPage(pdf, 1, 100).width() - widthMm / 25.4 * 100) < 3);
        const QString preamble = u"図書の返却をお願いします。至急"_s;
        const QStringList books{u"ぐりとぐら"_s, u"はらぺこあおむし"_s, u"ももたろう"_s, u"かぐやひめ"_s};
        for (int i = 0; i < 2; ++i) {
            const QString &page = pages.at(i);
            QVERIFY(printed(page, u"未返却図書"_s));
            QVERIFY(printed(page, u"2021/06/02"_s));
            QVERIFY(printed(page, u"市立図書館"_s));
            QVERIFY(printed(page, u"100-0001"_s));
            QVERIFY(printed(page, preamble));
            QVERIFY(printed(page, u"請求記号"_s));
            QVERIFY(printed(page, u"返却予定日"_s));
            QVERIFY(!printed(page, u"うらしまたろう"_s));
        }
        QVERIFY(printed(pages.at(0), u"山田花子 様"_s));
        QVERIFY(printed(pages.at(0), u"山田花子の住所"_s));
        // A book row prints the book number twice, then the call number, the lending date and the
        // due date.
        QVERIFY(printed(pages.at(0), u"5001 5001 913-ア 2021/05/10 2021/05/20"_s));
        for (const QString &b : {books.at(0), books.at(2), books.at(3)})
            QVERIFY2(printed(pages.at(0), b), qPrintable(b));
        QVERIFY(!printed(pages.at(0), books.at(1)));
        QVERIFY(printed(pages.at(1), u"佐藤太郎 様"_s));
        QVERIFY(printed(pages.at(1), books.at(1)));
        for (const QString &b : {books.at(0), books.at(2), books.at(3)})
            QVERIFY(!printed(pages.at(1), b));
        QVERIFY(!s.form->Query2->isActive());
        QVERIFY(!DM->Head->isActive());
    }

    // Searching or copying the PDF gives the characters printed: every text of a letter, with
    // kanji that the fonts share with radicals, a middle dot, full-width blanks and a tilde.
    void letterTextGivesBackWhatIsPrinted()
    {
        Shown s;
        DM->FDConnectionHM.exec(u"UPDATE head SET meisyou = ?"_s, {u"市立小学校"_s});
        addUser(u"100001"_s, u"山田花子"_s);
        addBook(5001, u"大きな木・小さな石"_s);
        addLoan(5001, u"100001"_s, u"2021-05-20"_s);
        s.show();
        s.form->DateEdit1->setDate(kCutoff);
        // A full-width space, full-width digits and a wave dash are characters whose extracted
        // text must match what is printed.
        s.form->RichEdit1->setPlainText(u"図書室の本を返してください。　期日：６月１日～５日"_s);
        const QString pdf = s.fx.root() + u"/letter.pdf"_s;
        QStringList missing;
        // `missing` collects texts whose extracted PDF text differs from what the report printed.
        exportPreviewsCheckingText(s.fx.dialogs, pdf, &missing);
        s.form->findChild<QPushButton *>(u"Button4"_s)->click();
        QVERIFY(QFile::exists(pdf));
        const QString raw = pdfRawText(pdf);
        for (const QString &t : {u"市立小学校"_s, u"山田花子"_s, u"大きな木・小さな石"_s})
            QVERIFY2(raw.contains(t), qPrintable(t));
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    void noOverdueLoanGivesHeadingsOnly()
    {
        Shown s;
        addUser(u"100001"_s, u"山田花子"_s);
        addBook(5001, u"ぐりとぐら"_s);
        addLoan(5001, u"100001"_s, u"2021-07-01"_s);
        s.show();
        s.form->DateEdit1->setDate(kCutoff);
        const QString text = s.print(s.form->Button3);
        QVERIFY(printed(text, u"番号 氏名 請求記号 図書番号 図書 貸出日 返却予定日"_s));
        QVERIFY(!printed(text, u"山田花子"_s));
        QVERIFY(s.fx.dialogs.messages().isEmpty());
    }

    void preambleKeptInMemoFile()
    {
        Shown s;
        const QString file = s.fx.dataDir + u"Memo1.txt"_s;
        s.show();
        QVERIFY(s.form->RichEdit1->toPlainText().isEmpty());
        s.form->RichEdit1->setHtml(u"<p><b>太字</b>の前文</p><p>二行目</p>"_s);
        // Closing with CloseButton writes the preamble to Memo1.txt in the data folder.
        s.form->findChild<QPushButton *>(u"CloseButton"_s)->click();
        QVERIFY(!s.form->isVisible());
        QVERIFY(QFile::exists(file));

        s.show();
        QCOMPARE(s.form->RichEdit1->toPlainText(), u"太字の前文\n二行目"_s);
        QTextCursor c(s.form->RichEdit1->document());
        // Position 1 lies inside 太字, so the bold format survived the save and reload.
        c.setPosition(1);
        QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
        // Closing without printing writes the file again, now empty.
        s.form->RichEdit1->clear();
        // Closing through reject() also writes the file, now empty, so the next opening shows
        // nothing.
        s.form->reject();
        s.show();
        QVERIFY(s.form->RichEdit1->toPlainText().isEmpty());
        QVERIFY(s.fx.dialogs.messages().isEmpty());
    }

    void preambleThatCannotBeWrittenIsReported()
    {
        Shown s;
        s.show();
        // The global DataFolder is pointed at a folder that does not exist, so writing Memo1.txt
        // fails on closing. The message shows the path with native separators.
        DataFolder = s.fx.root() + u"/missing/"_s;
        s.form->RichEdit1->setPlainText(u"前文"_s);
        s.form->reject();
        QCOMPARE(s.fx.dialogs.messages(), QStringList{QDir::toNativeSeparators(DataFolder + u"Memo1.txt"_s)
                                                   + u" を保存できません。"_s});
    }
};

LBX_TEST(TestOverdue);
#include "TestOverdue.moc"
