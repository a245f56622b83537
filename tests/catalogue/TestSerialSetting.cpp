// The serial discard, not-for-loan and storage-place screens: scans with their number rule,
// number lists read from CSV files into Renzoku1 and applied, and the book form's buttons.
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Tools.h"
#include "catalogue/U_FBOOK_WK6.h"
#include "catalogue/U_FBOOK_WK7.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Message shown when a scanned or typed number matches no copy. kSomeNotFound is shown after a
// list pass that leaves some numbers unmatched.
const QString kNotFound = u"該当する本はありません。"_s;
const QString kSomeNotFound = u"該当する本がない物がありました。"_s;

// Copies 120 (on loan), 121 (discarded before), 122 and 1000123, none not for loan, all in storage place 1.
void addCatalogue()
{
    // Every copy gets the title 本<id> and storage place 1. kashidashiF is 1 only for 120, and
    // haikiF and a discard date are set only for 121, so the scans can show that a loan or an
    // earlier discard does not stop a copy from being set.
    Db::Connection &c = DM->FDConnectionMain;
    for (int id : {120, 121, 122, 1000123})
        c.exec(u"INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, kashidashiF, kintaiF, haikiF, haiki_date)"
               " VALUES (?, ?, 1, ?, 0, ?, ?)"_s,
               {id, u"本%1"_s.arg(id), id == 120 ? 1 : 0, id == 121 ? 1 : 0,
                id == 121 ? QVariant(u"2020-01-01"_s) : QVariant()});
}

// One text of each copy, in number order: the number, then what the expression gives.
QString copies(const QString &expr)
{
    // group_concat over an ordered subquery gives one comparable string. For example, kKintai
    // before any change gives "120:0 121:0 122:0 1000123:0".
    return DM->FDConnectionMain
        .scalar(u"SELECT group_concat(x, ' ') FROM (SELECT BOOK_ID || ':' || "_s + expr
                + u" AS x FROM Book ORDER BY BOOK_ID)"_s)
        .toString();
}

// Shows the flag and date, or '-' for a null date; 121 at the start reads "1/2020-01-01".
const QString kDiscard = u"haikiF || '/' || ifnull(haiki_date, '-')"_s;
const QString kKintai = u"kintaiF"_s;
// A copy without a storage place prints as '-', as 1000123 does after its code is cleared.
const QString kPlace = u"ifnull(HKN_ID, '-')"_s;

QString listed()
{
    // Renzoku1 lives in the FDConnectionHM database, not the main one. ifnull turns the null
    // group_concat of an empty table into an empty string, so an empty list compares equal to
    // QString().
    return DM->FDConnectionHM.scalar(u"SELECT ifnull(group_concat(Book_ID, ' '), '') FROM Renzoku1"_s).toString();
}

// The screens act on Return, as after a scanner's read, so the text is set first and the key comes
// after it.
void enter(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Stored as int in the data columns and cast back with Screen(screen).
enum Screen { Discard, NotForLoan, Storage };

// A screen as its button on the book form prepares it.
std::unique_ptr<TSerialForm> makeScreen(Screen which)
{
    // The storage place has its own class. Discard and not-for-loan share TFBook_WK6 and differ
    // only in which panel is visible and the mode text in Edit3.
    if (which == Storage)
        return std::make_unique<TFBook_WK7>();
    auto s = std::make_unique<TFBook_WK6>();
    s->Panel1->setVisible(which == Discard);
    s->Panel2->setVisible(which != Discard);
    s->Edit3->setText(which == Discard ? u"haiki"_s : u"kintai"_s);
    return s;
}

// findChild returns nullptr when no push button carries that object name.
QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(QString::fromLatin1(name)); }

// Each test builds one Serial first: a fixed clock, open databases, then the four copies. The
// destructor hands the clock back so later tests see real time.
struct Serial
{
    Fixture fx;
    Serial()
    {
        // With the clock pinned, "today" is 2025-05-20, which is the default scan date and the
        // date a list pass writes.
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
        addCatalogue();
    }
    ~Serial() { Clock::set({}); }
    QString listFile(const QByteArray &bytes)
    {
        // The bytes are written unchanged so each test picks its own encoding and line ends. Every
        // call reuses the same path and overwrites the file.
        const QString path = fx.root() + u"/list.csv"_s;
        Fixture::writeFile(path, bytes);
        return path;
    }
    void load(TSerialForm &s, const QString &file)
    {
        // The answer must be queued before the click, because Button1 opens the file dialog that
        // the fixture answers.
        fx.dialogs.answerFile(file);
        button(&s, "Button1")->click();
    }
};

} // namespace

class TestSerialSetting : public QObject
{
    Q_OBJECT
private slots:
    void scanNumbers_data()
    {
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("number");
        // A twelve-digit scan yields a seven-digit number, thirteen digits drop their first four,
        // and ten digits drop their first one.
        QTest::newRow("12 digits") << u"123450001239"_s << u"1000123"_s;
        QTest::newRow("13 digits") << u"1920123456789"_s << u"123456789"_s;
        QTest::newRow("10 digits") << u"1234567890"_s << u"234567890"_s;
        // Nine digits come back unchanged, leading zeros included. Non-digits are removed ("B-00
        // 12a" gives "0012"), and a scan with no digit gives an empty string.
        QTest::newRow("9 digits") << u"000000120"_s << u"000000120"_s;
        QTest::newRow("letters and hyphens") << u"B-00 12a"_s << u"0012"_s;
        QTest::newRow("no digit") << u"abc"_s << QString();
    }

    void scanNumbers()
    {
        QFETCH(QString, scan);
        QFETCH(QString, number);
        QCOMPARE(TSerialForm::ScanNumber(scan), number);
    }

    void discardScan_data()
    {
        QTest::addColumn<QString>("scan");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("copies");
        // The state of the copies when nothing is changed.
        const QString before = u"120:0/- 121:1/2020-01-01 122:0/- 1000123:0/-"_s;
        // 120 is on loan yet is discarded with the date picked in DateEdit1. 121's old date
        // 2020-01-01 is overwritten, and the hyphenated 12-digit scan reaches 1000123 through
        // ScanNumber.
        QTest::newRow("on loan") << u"120"_s << true << u"120:1/2025-03-31 121:1/2020-01-01 122:0/- 1000123:0/-"_s;
        QTest::newRow("discarded before") << u"121"_s << true
                                          << u"120:0/- 121:1/2025-03-31 122:0/- 1000123:0/-"_s;
        QTest::newRow("12-digit scan") << u"1234-50001239"_s << true
                                       << u"120:0/- 121:1/2020-01-01 122:0/- 1000123:1/2025-03-31"_s;
        QTest::newRow("no such copy") << u"999"_s << false << before;
        QTest::newRow("no digit") << u"abc"_s << false << before;
    }

    void discardScan()
    {
        QFETCH(QString, scan);
        QFETCH(bool, found);
        QFETCH(QString, copies);
        Serial t;
        TFBook_WK6 s;
        s.Panel1->show();
        s.Panel2->hide();
        s.Edit3->setText(u"haiki"_s);
        s.show();
        QCOMPARE(s.windowTitle(), u"FBook_WK6"_s);
        QCOMPARE(s.DateEdit1->date(), QDate(2025, 5, 20)); // today
        s.DateEdit1->setDate(QDate(2025, 3, 31));
        enter(s.Edit1, scan);

        QCOMPARE(::copies(kDiscard), copies);
        // A discard scan touches none of kintaiF, HKN_ID or kashidashiF; 120 still reads 0, 1, 1.
        QCOMPARE(::copies(kKintai + u" || HKN_ID || kashidashiF"_s), u"120:011 121:010 122:010 1000123:010"_s);
        // A copy done empties the field for the next scan; a number without a copy stays.
        QCOMPARE(s.Edit1->text(), found ? QString() : TSerialForm::ScanNumber(scan));
        QCOMPARE(t.fx.dialogs.texts(), found ? QStringList() : QStringList{kNotFound});
    }

    void notForLoanScan()
    {
        Serial t;
        auto s = makeScreen(NotForLoan);
        // The cast is valid because makeScreen returns TFBook_WK6 for every screen but Storage.
        auto &w = static_cast<TFBook_WK6 &>(*s);
        w.show();
        enter(w.Edit2, u"122"_s);
        QCOMPARE(w.Edit2->text(), QString());
        // ScanNumber keeps "000000120", yet copy 120 is found, so the lookup does not depend on
        // leading zeros.
        enter(w.Edit2, u"000000120"_s);
        QCOMPARE(copies(kKintai), u"120:1 121:0 122:1 1000123:0"_s);
        QVERIFY(t.fx.dialogs.texts().isEmpty());
        enter(w.Edit2, u"77"_s);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{kNotFound});
        // As on the discard screen, an unmatched number stays in the field.
        QCOMPARE(w.Edit2->text(), u"77"_s);
        QCOMPARE(copies(kDiscard), u"120:0/- 121:1/2020-01-01 122:0/- 1000123:0/-"_s); // nothing else changes
    }

    void storagePlaceScan()
    {
        Serial t;
        TFBook_WK7 s;
        s.show();
        QCOMPARE(s.windowTitle(), u"FBook_WK7"_s);
        QCOMPARE(s.Edit2->text(), QString()); // no storage place chosen at first
        // Count of entries the storage-place combo shows over the fixture's data.
        QCOMPARE(s.DBLookupComboBox2->count(), 3);
        const int place = s.DBLookupComboBox2->findText(u"書庫１"_s);
        s.DBLookupComboBox2->setCurrentIndex(place);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
        // emitted by hand. The handler puts the chosen place's code into Edit2, here "2" for 書庫１.
        emit s.DBLookupComboBox2->activated(place);
        QCOMPARE(s.Edit2->text(), u"2"_s);
        enter(s.Edit1, u"120"_s);
        QCOMPARE(s.Edit1->text(), QString());
        QVERIFY(s.Label3->isHidden()); // "処理完了" was shown for a moment
        // A typed code, then none: the copy loses its storage place.
        s.Edit2->setText(u"3"_s);
        enter(s.Edit1, u"121"_s);
        s.Edit2->clear();
        enter(s.Edit1, u"1234-50001239"_s);
        // 120 took place 2 and 121 the typed 3, 1000123 lost its place, and 122 was never scanned
        // so it keeps 1.
        QCOMPARE(copies(kPlace), u"120:2 121:3 122:1 1000123:-"_s);
        QVERIFY(t.fx.dialogs.texts().isEmpty());

        // A missing copy brings the message and leaves the number in Edit1 for correction.
        enter(s.Edit1, u"5"_s);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{kNotFound});
        QCOMPARE(s.Edit1->text(), u"5"_s);
    }

    // None of these is an integer. The third also shows that the code does not act on the table:
    // all copies keep place 1 afterwards.
    void storagePlaceCodeMustBeANumber_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("letters") << u"abc"_s;
        QTest::newRow("fraction") << u"1.5"_s;
        QTest::newRow("statement") << u"1; DELETE FROM Book"_s;
    }

    void storagePlaceCodeMustBeANumber()
    {
        QFETCH(QString, code);
        Serial t;
        TFBook_WK7 s;
        s.show();
        s.Edit2->setText(code);
        enter(s.Edit1, u"120"_s);
        // Loading the list is not refused. Only the scan before it and the apply after it show the
        // refusal, which gives the three texts in that order, with the load's own message in the
        // middle.
        t.load(s, t.listFile("No\r\n121\r\n"));
        button(&s, "Button2")->click();
        const QString refused = u"保管場所のコードは数値で入力してください。"_s;
        QCOMPARE(t.fx.dialogs.texts(), (QStringList{refused, u"CSV読込"_s, refused}));
        QCOMPARE(copies(kPlace), u"120:1 121:1 122:1 1000123:1"_s);
        QCOMPARE(listed(), u"121"_s); // the list waits for a valid code
        QCOMPARE(s.Edit1->text(), u"120"_s);
    }

    void listPass_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("copies");
        // A list pass writes today's date, so 121's 2020 date is replaced. 122 is not in the file
        // and keeps its state, and the storage rows take the code 3 typed into Edit2.
        QTest::newRow("discard") << int(Discard) << kDiscard
                                 << u"120:1/2025-05-20 121:1/2025-05-20 122:0/- 1000123:1/2025-05-20"_s;
        QTest::newRow("not for loan") << int(NotForLoan) << kKintai << u"120:1 121:1 122:0 1000123:1"_s;
        QTest::newRow("storage place") << int(Storage) << kPlace << u"120:3 121:3 122:1 1000123:3"_s;
    }

    void listPass()
    {
        QFETCH(int, screen);
        QFETCH(QString, expr);
        QFETCH(QString, copies);
        Serial t;
        auto s = makeScreen(Screen(screen));
        // Without a valid numeric code the storage pass would be refused, as
        // storagePlaceCodeMustBeANumber shows.
        if (screen == Storage)
            static_cast<TFBook_WK7 &>(*s).Edit2->setText(u"3"_s);
        s->show();
        auto *grid = s->findChild<DataGrid *>(u"XDBGrid1"_s);
        auto *notDone = s->findChild<QLabel *>(u"Label4"_s);
        QVERIFY(grid->isHidden());
        QVERIFY(button(s.get(), "Button2")->isHidden());
        // The screen starts compact with the grid and Button2 hidden. It grows to 475 high once a
        // list is loaded.
        QCOMPARE(s->size(), QSize(480, 242));

        // Made on a Japanese Windows PC: the system code page, CR LF; the list numbers are not
        // shortened like scans.
        t.load(*s, t.listFile(Text::encodeCp932(u"登録番号\r\n120\r\n5\r\n121\r\n1000123\r\n123450001239\r\n"_s)));
        // The header line is skipped and numbers keep file order. 5 and 123450001239 are listed
        // although no copy has them, because list numbers go through no scan shortening.
        QCOMPARE(listed(), u"120 5 121 1000123 123450001239"_s);
        QVERIFY(!grid->isHidden());
        QCOMPARE(grid->model()->rowCount(), 5);
        QCOMPARE(s->height(), 475);
        QVERIFY(!button(s.get(), "Button2")->isHidden());
        QVERIFY(notDone->isHidden());

        // Clearing drops the load's messages so only the apply's are checked.
        t.fx.dialogs.clear();
        button(s.get(), "Button2")->click();
        QCOMPARE(::copies(expr), copies);
        // Numbers that found a copy leave Renzoku1. The two unmatched ones stay, so the grid
        // shrinks to two rows and Label4 appears with kSomeNotFound.
        QCOMPARE(listed(), u"5 123450001239"_s);
        QCOMPARE(grid->model()->rowCount(), 2);
        QVERIFY(!notDone->isHidden());
        QCOMPARE(t.fx.dialogs.texts(), QStringList{kSomeNotFound});

        // On close the list is left for the next load, the command and the label hidden again.
        s->accept();
        // Closing closes the list's dataset but keeps the Renzoku1 rows.
        QVERIFY(!s->listTable()->isActive());
        QVERIFY(button(s.get(), "Button2")->isHidden());
        QVERIFY(notDone->isHidden());
        QCOMPARE(listed(), u"5 123450001239"_s);
    }

    void listWithEveryNumberFound()
    {
        Serial t;
        auto s = makeScreen(NotForLoan);
        s->show();
        // UTF-8 with a byte-order mark and LF line ends; a number twice is set twice.
        t.load(*s, t.listFile("\xEF\xBB\xBF" "Book_ID\n122\n122\n120"));
        // Clearing drops the load's messages so only the apply's are checked.
        t.fx.dialogs.clear();
        button(s.get(), "Button2")->click();
        // Both rows for 122 are applied without complaint. With every number matched the list
        // empties, no message appears and Label4 stays hidden.
        QCOMPARE(copies(kKintai), u"120:1 121:0 122:1 1000123:0"_s);
        QCOMPARE(listed(), QString());
        QVERIFY(t.fx.dialogs.texts().isEmpty());
        QVERIFY(s->findChild<QLabel *>(u"Label4"_s)->isHidden());
    }

    void loadingEmptiesTheList()
    {
        Serial t;
        auto s = makeScreen(Discard);
        s->show();
        t.load(*s, t.listFile("No\r\n5\r\n"));
        QCOMPARE(listed(), u"5"_s);
        // Cancelled: the previous list is gone all the same.
        button(s.get(), "Button1")->click();
        // Button1 empties Renzoku1 before the dialog. No answer is queued this time, so nothing is
        // loaded, yet the old rows and the grid are gone.
        QCOMPARE(listed(), QString());
        QCOMPARE(s->findChild<DataGrid *>(u"XDBGrid1"_s)->model()->rowCount(), 0);

        // A line that is no number is named once and passed over; the rest is loaded and applied.
        t.fx.dialogs.clear();
        t.load(*s, t.listFile("No\r\n120\r\n12a\r\n122\r\n"));
        QStringList named;
        for (const QString &text : t.fx.dialogs.texts())
            if (text.contains(u"3行目"_s))
                named << text;
        QCOMPARE(named.size(), 1);
        for (const auto &shown : std::as_const(t.fx.dialogs.shown))
            QVERIFY(shown.kind != Dialogs::Kind::Error);
        QCOMPARE(listed(), u"120 122"_s);
        QVERIFY(!button(s.get(), "Button2")->isHidden());
        button(s.get(), "Button2")->click();
        // Only 120 and 122 were listed and both take today's date. 121 keeps its own date and
        // 1000123 stays untouched.
        QCOMPARE(copies(kDiscard), u"120:1/2025-05-20 121:1/2020-01-01 122:1/2025-05-20 1000123:0/-"_s);
    }

    // A list whose quote is left open is refused as a whole: nothing listed, nothing to apply.
    void listWithAnOpenQuoteOffersNothing()
    {
        Serial t;
        auto s = makeScreen(Discard);
        s->show();
        t.load(*s, t.listFile("No\r\n120\r\n\"122\r\n121\r\n"));
        QCOMPARE(listed(), QString());
        QVERIFY(button(s.get(), "Button2")->isHidden());
        QVERIFY(t.fx.dialogs.texts().last().startsWith(u"3行目"_s));
    }

    void bookFormButtonsOpenTheScreens_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("screenClass");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("value");
        QTest::newRow("廃棄図書の連続設定") << u"Button33"_s << u"TFBook_WK6"_s << u"haiki"_s << kDiscard
                                            << u"1/2025-05-20"_s;
        QTest::newRow("禁帯図書の連続設定") << u"Button34"_s << u"TFBook_WK6"_s << u"kintai"_s << kKintai << u"1"_s;
        // The storage screen opens with no code in Edit2, so scanning 122 clears its place, hence
        // "-".
        QTest::newRow("保管場所の連続設定") << u"Button8"_s << u"TFBook_WK7"_s << QString() << kPlace << u"-"_s;
    }

    void bookFormButtonsOpenTheScreens()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, screenClass);
        QFETCH(QString, mode);
        QFETCH(QString, expr);
        QFETCH(QString, value);
        Serial t;
        TFBOOK f;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Page index 3 holds the TFBOOK_Tools page with the three buttons.
        f.PageControl1->setCurrentIndex(3);
        auto *page = f.findChild<TFBOOK_Tools *>();
        auto *b = page->findChild<QPushButton *>(buttonName);
        QVERIFY(b->isEnabled());
        // Putting the BOOK dataset on 122 lets the end check that the form's current row shows the
        // change.
        QVERIFY(DM->BOOK->locate(u"BOOK_ID"_s, 122));

        QObject *owner = nullptr;
        // The handler runs while the screen is modal. It records the owner, checks how the button
        // prepared the screen, scans 122 into the active field and accepts.
        t.fx.dialogs.onModal(screenClass, [&](QDialog *dlg) {
            owner = dlg->parent();
            if (auto *wk6 = qobject_cast<TFBook_WK6 *>(dlg)) {
                const bool discard = mode == u"haiki"_s;
                // QCOMPARE returns from the function it sits in on failure, so it needs a void
                // lambda; the handler itself returns the dialog result.
                [&] {
                    QCOMPARE(wk6->Edit3->text(), mode);
                    QCOMPARE(wk6->Panel1->isVisible(), discard);
                    QCOMPARE(wk6->Panel2->isVisible(), !discard);
                }();
                enter(discard ? wk6->Edit1 : wk6->Edit2, u"122"_s);
            } else {
                enter(static_cast<TFBook_WK7 *>(dlg)->Edit1, u"122"_s);
            }
            dlg->accept();
            return dlg->result();
        });
        b->click();
        // Exactly one modal is shown, of the expected class, and its parent is the book form.
        QCOMPARE(t.fx.dialogs.modalsShown, QStringList{screenClass});
        QCOMPARE(owner, &f);
        // Section 2 is the third copy in number order, which is 122.
        QCOMPARE(copies(expr).section(u' ', 2, 2), u"122:"_s + value);
        // The book form shows the change at once.
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toInt(), 122);
        // Picks the field that the row's expression reads.
        const QVariant shown = DM->BOOK->value(expr == kPlace ? u"HKN_ID"_s
                                               : expr == kKintai ? u"kintaiF"_s
                                                                 : u"haikiF"_s);
        // The value is reduced to the same '-', '1' or '0' form. left(1) compares only the flag of
        // "1/2025-05-20".
        QCOMPARE(shown.isNull() ? u"-"_s : shown.toBool() ? u"1"_s : u"0"_s, value.left(1));
    }
};

LBX_TEST(TestSerialSetting);
#include "TestSerialSetting.moc"
