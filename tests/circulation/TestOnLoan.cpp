// The books-on-loan list (its six orders, the printed list and the export) and the lending data
// look-up (every record with its copy and user, narrowed by book number, ISBN or pupil number).
#include "CirculationRows.h"
#include "Fixture.h"
#include "PdfTools.h"
#include "SheetTools.h"
#include "ShellRecorder.h"
#include "TestRunner.h"

#include "circulation/U_FkashidashiShiryo2.h"
#include "circulation/U_mihen2.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/GridFilterRow.h"
#include "platform/ReportPreview.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CirculationRows;

namespace {

// The dates are ISO strings; the grids and reports show them as yyyy/MM/dd. A flag of "1" marks an
// open loan, and the returned loans in seed() pass "0".
void addLoan(qint64 book, const QString &user, const QString &lent, const QString &due, const QString &flag = u"1"_s)
{
    DM->FDConnectionMain.exec(
        u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakuyotei, kashiFlg) VALUES (?, ?, ?, ?, ?)"_s,
        {book, user, lent, due, flag});
}

// Two users, four open loans (one of a user since deleted), two returned loans and a loan of a
// copy since deleted.
void seed()
{
    // One transaction holds all the seed writes, and they become visible together at commit.
    Db::Transaction tr(DM->FDConnectionMain);
    addUser(u"100001"_s, u"A-01"_s, u"山田花子"_s);
    addUser(u"100002"_s, u"A-02"_s, u"佐藤太郎"_s);
    addBook(5001, u"ぐりとぐら"_s, u"978483400082"_s);
    addBook(5002, u"はらぺこあおむし"_s, u"9784033280103"_s);
    addBook(5003, u"エルマーのぼうけん"_s, u"978483400013"_s);
    addBook(5004, u"モモ"_s, u"978400114127"_s);
    addBook(5005, u"かいけつゾロリ"_s, u"978459103054"_s);
    // Each copy's call number becomes "913-" plus its id, so 5002 gets 913-5002. The comparison
    // sets kintaiF to 1 for 5002 only.
    DM->FDConnectionMain.exec(u"UPDATE Book SET seikyu = '913-' || BOOK_ID, kintaiF = (BOOK_ID = 5002)"_s);
    addLoan(5001, u"100002"_s, u"2021-05-10"_s, u"2021-05-24"_s);
    addLoan(5002, u"100001"_s, u"2021-05-12"_s, u"2021-05-20"_s);
    addLoan(5003, u"100001"_s, u"2021-05-08"_s, u"2021-05-30"_s);
    // No user 100003 is ever added, so this open loan belongs to a user who does not exist.
    addLoan(5004, u"100003"_s, u"2021-05-11"_s, u"2021-05-25"_s);              // user deleted
    addLoan(5005, u"100001"_s, u"2021-05-01"_s, u"2021-05-15"_s, u"0"_s);      // returned
    // No copy 5009 is ever added, so this record has no book row.
    addLoan(5009, u"100002"_s, u"2021-04-01"_s, u"2021-04-15"_s, u"0"_s);      // copy deleted
    addLoan(5001, u"100001"_s, u"2021-04-01"_s, u"2021-04-15"_s, u"0"_s);      // returned
    tr.commit();
}

// kOpening is the look-up form's order on opening, by the record's book number, with 5009 last.
// kAll is the order after a search is cleared or run on an empty field: the deleted copy's record
// comes first.
const QString kOpening = u"5001,5001,5002,5003,5004,5005,5009"_s;
const QString kAll = u"5009,5001,5001,5002,5003,5004,5005"_s;

// The texts of one field's column of a grid, top to bottom, joined by commas.
QString column(DataGrid *grid, const QString &field)
{
    QStringList out;
    // The column is found by field name in the data model, while rows are read through the grid's
    // model, so a filter applied in the grid narrows what this returns.
    const int c = grid->dataModel()->columnOf(field);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, c).data().toString();
    return out.join(u',');
}

// The messages shown, leaving out the preview and the file picker of the export.
QStringList messages(const ScriptedDialogs &d)
{
    using K = Dialogs::Kind;
    QStringList out;
    // The preview and the export's file picker are other kinds of entries in `shown`, so only real
    // messages are kept.
    for (const ScriptedDialogs::Shown &m : d.shown)
        if (m.kind == K::Information || m.kind == K::Warning || m.kind == K::Error)
            out << m.text;
    return out;
}

// A form shown over the seeded data of a library named "市立図書館".
template <class Form>
struct Shown
{
    // The fixture is declared before the form, so members are destroyed in reverse order and the
    // form goes first, while the databases are still open.
    Fixture fx;
    std::unique_ptr<Form> form;

    Shown()
    {
        fx.openDatabases();
        // Reports print the library name from the head table of the HM connection, so it is set
        // before the form opens.
        DM->FDConnectionHM.exec(u"UPDATE head SET meisyou = ?"_s, {u"市立図書館"_s});
        seed();
        // The form is created after seeding so its opening query already sees the rows.
        form = std::make_unique<Form>();
        form->show();
    }
    DataGrid *grid() const { return form->DBGrid1; }

    // Exports the grid and returns the texts of the spreadsheet, or skips when it cannot be read.
    QStringList exported(QPushButton *button)
    {
        // The recorder captures the document the form asks the shell to open, instead of launching
        // it.
        ShellRecorder shell;
        // Answers yes to the "Excelに出力しますか？" confirmation.
        fx.dialogs.answerConfirm(true);
        button->click();
        const QStringList opened = shell.targets(Shell::Kind::OpenDocument);
        // A one-item list, not an empty one, is returned here, so a missing spreadsheet fails the
        // comparisons. Only an empty list from xlsxTexts makes the caller skip.
        if (opened.size() != 1)
            return {u"no spreadsheet opened"_s};
        const QStringList texts = xlsxTexts(opened.first());
        // The spreadsheet is removed after reading so later exports in the same run cannot be
        // confused with it.
        QFile::remove(opened.first());
        return texts;
    }
};

} // namespace

class TestOnLoan : public QObject
{
    Q_OBJECT
private slots:
    // 番号 is the user number. 番号昇順 gives 100001's 5003 (lent 05-08) and 5002 (05-12), then 5001,
    // then 5004. 番号降順 reverses the users but keeps lending date ascending within a user. The
    // due-date orders follow 5002 05-20, 5001 05-24, 5004 05-25, 5003 05-30.
    void onLoanListInEachOrder_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("books");
        QTest::newRow("on opening: by user, then lending date") << -1 << u"5003,5002,5001,5004"_s;
        QTest::newRow("番号昇順") << 0 << u"5003,5002,5001,5004"_s;
        QTest::newRow("番号降順") << 1 << u"5004,5001,5003,5002"_s;
        QTest::newRow("貸出日昇順") << 2 << u"5003,5001,5004,5002"_s;
        QTest::newRow("貸出日降順") << 3 << u"5002,5004,5001,5003"_s;
        QTest::newRow("返却予定日昇順") << 4 << u"5002,5001,5004,5003"_s;
        QTest::newRow("返却予定日降順") << 5 << u"5003,5004,5001,5002"_s;
    }
    void onLoanListInEachOrder()
    {
        QFETCH(int, choice);
        QFETCH(QString, books);
        Shown<Tmihen2> s;
        // On opening, no order button is checked, even though the list is already ordered by user.
        for (QRadioButton *b : s.form->RadioGroup1)
            QVERIFY(!b->isChecked());
        if (choice >= 0)
            s.form->RadioGroup1[choice]->click();
        QCOMPARE(column(s.grid(), u"BOOK_ID"_s), books);
        // The footer counts the four open loans. The returned loans and the deleted copy's loan
        // are not counted.
        QCOMPARE(s.grid()->footerText(), u"4"_s);
        // The returned loan is never listed; the deleted user's loan is, without a name.
        QVERIFY(!column(s.grid(), u"syomei2"_s).contains(u"かいけつゾロリ"_s));
        // The deleted user's row is located by the position of 5004 in this row's expected order.
        const int deleted = int(books.split(u',').indexOf(u"5004"_s));
        QCOMPARE(column(s.grid(), u"NAME"_s).split(u',').at(deleted), QString());
        QCOMPARE(column(s.grid(), u"NAME_ID"_s).split(u',').at(deleted), u"100003"_s);
    }

    void onLoanListGridColumns()
    {
        Shown<Tmihen2> s;
        QStringList titles;
        for (int c = 0; c < s.grid()->model()->columnCount(); ++c)
            titles << s.grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{u"利用者番号"_s, u"氏名"_s, u"図書番号"_s, u"請求記号"_s, u"書名"_s, u"貸出日"_s,
                                      u"返却予定日"_s}));
        // The lending dates come in the opening order and are shown with slashes.
        QCOMPARE(column(s.grid(), u"kashidashibi"_s), u"2021/05/08,2021/05/12,2021/05/10,2021/05/11"_s);
        s.form->close();
        // Closing the form deactivates its query.
        QVERIFY(!s.form->Query1->isActive());
    }

    void printedListCountsTheRowsListed_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("count");
        QTest::newRow("every open loan") << QString() << 4;
        QTest::newRow("filtered to one user") << u"100001"_s << 2;
    }
    void printedListCountsTheRowsListed()
    {
        QFETCH(QString, filter);
        QFETCH(int, count);
        Shown<Tmihen2> s;
        // Ordering by due date puts 5002 (due 2021-05-20) first, which is the row checked below.
        s.form->RadioGroup1[4]->click(); // 返却予定日昇順
        if (!filter.isEmpty()) {
            // The filter row is made of line edits named filter_ plus the field. Typing alone does
            // not narrow the list; apply() does.
            auto *entry = s.form->findChild<QLineEdit *>(u"filter_NAME_ID"_s);
            QVERIFY(entry);
            QTest::keyClicks(entry, filter);
            s.form->findChild<GridFilterRow *>()->apply();
        }
        QCOMPARE(s.grid()->model()->rowCount(), count);
        // Moving to the last record first shows that the print still covers every listed row and
        // leaves Query1 at record 0.
        s.form->Query1->last();

        const QString pdf = s.fx.root() + u"/onloan.pdf"_s;
        // The preview is answered by exporting it to this PDF instead of showing it.
        exportPreviewsTo(s.fx.dialogs, pdf);
        s.form->Button1->click();
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "no PDF written");
        QVERIFY(pdfCompact(text).startsWith(u"貸出中図書一覧表市立図書館"_s));
        QVERIFY(printed(text, u"番号 氏名 図書番号 請求記号 図書 貸出日 返却予定日"_s));
        QVERIFY(printed(text, u"100001 山田花子 5002 913-5002 はらぺこあおむし 2021/05/12 2021/05/20"_s));
        QVERIFY(printed(text, u"件数 "_s + QString::number(count)));
        // The other users' rows are printed only when no filter is applied.
        QCOMPARE(printed(text, u"100002 佐藤太郎 5001"_s), filter.isEmpty());
        QCOMPARE(printed(text, u"100003 5004 913-5004 モモ 2021/05/11 2021/05/25"_s), filter.isEmpty());
        QVERIFY(!printed(text, u"かいけつゾロリ"_s));
        QVERIFY(messages(s.fx.dialogs).isEmpty());
        QCOMPARE(s.form->Query1->recNo(), 0);
        // The head table used for the library name is closed again after printing.
        QVERIFY(!DM->Head->isActive());
    }

    void onLoanListExported()
    {
        Shown<Tmihen2> s;
        const QStringList texts = s.exported(s.form->Button2);
        if (texts.isEmpty())
            QSKIP("neither unzip nor python3 to read the spreadsheet");
        // The confirmation is the only dialog text, so the export raises no message.
        QCOMPARE(s.fx.dialogs.texts(), QStringList{u"Excelに出力しますか？"_s});
        QCOMPARE(texts.mid(0, 7), (QStringList{u"利用者番号"_s, u"氏名"_s, u"図書番号"_s, u"請求記号"_s, u"書名"_s,
                                               u"貸出日"_s, u"返却予定日"_s}));
        for (const QString &t : {u"エルマーのぼうけん"_s, u"はらぺこあおむし"_s, u"ぐりとぐら"_s, u"モモ"_s, u"100003"_s,
                                 u"2021/05/30"_s})
            QVERIFY2(texts.contains(t), qPrintable(t));
        QVERIFY(!texts.contains(u"かいけつゾロリ"_s));
    }

    // Edit1 searches by book number, Edit2 by ISBN and Edit3 by pupil number. Only exact values
    // match: "A-0" finds nothing. The match is on the copy, so 5009 finds nothing. A non-numeric
    // book number leaves the opening list and shows a message. A quote in the ISBN finds nothing
    // and shows no error.
    void lookUpSearches_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("books");
        QTest::addColumn<QString>("message");
        // A search orders by the copy's number: the record of the deleted copy comes first.
        QTest::newRow("book number") << u"Edit1"_s << u"5001"_s << u"5001,5001"_s << QString();
        QTest::newRow("book number of a deleted copy") << u"Edit1"_s << u"5009"_s << QString() << QString();
        QTest::newRow("book number not a number")
            << u"Edit1"_s << u"50a"_s << kOpening << u"図書番号は数字で入力してください。"_s;
        QTest::newRow("ISBN as stored") << u"Edit2"_s << u"978483400082"_s << u"5001,5001"_s << QString();
        QTest::newRow("ISBN of 13 digits, 12 stored") << u"Edit2"_s << u"9784834000825"_s << QString() << QString();
        QTest::newRow("ISBN with a quote") << u"Edit2"_s << u"97848'3400082"_s << QString() << QString();
        QTest::newRow("pupil number") << u"Edit3"_s << u"A-01"_s << u"5001,5002,5003,5005"_s << QString();
        QTest::newRow("pupil number with a deleted copy") << u"Edit3"_s << u"A-02"_s << u"5009,5001"_s << QString();
        QTest::newRow("pupil number, part of it") << u"Edit3"_s << u"A-0"_s << QString() << QString();
        QTest::newRow("empty field lists all") << u"Edit2"_s << QString() << kAll << QString();
    }
    void lookUpSearches()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, books);
        QFETCH(QString, message);
        Shown<TFkashidashiShiryo2> s;
        // On opening: every record, open or finished, by the record's book number; the deleted
        // copy's record shows its number with empty book columns.
        QCOMPARE(column(s.grid(), u"BOOK_ID"_s), kOpening);
        // The deleted copy's record has an empty title, hence the trailing comma.
        QCOMPARE(column(s.grid(), u"syomei2"_s),
                 u"ぐりとぐら,ぐりとぐら,はらぺこあおむし,エルマーのぼうけん,モモ,かいけつゾロリ,"_s);

        auto *field = s.form->findChild<QLineEdit *>(edit);
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(column(s.grid(), u"BOOK_ID"_s), books);
        QCOMPARE(messages(s.fx.dialogs), message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(s.form->isVisible());

        // Clearing the search lists everything in kAll's order, not kOpening's.
        s.form->Button2->click(); // 検索解除
        QCOMPARE(column(s.grid(), u"BOOK_ID"_s), kAll);
    }

    void lookUpRecordShowsItsCopyAndUser()
    {
        Shown<TFkashidashiShiryo2> s;
        // This is 5002's stored ISBN, which matches the one open loan of that copy.
        s.form->Edit2->setText(u"9784033280103"_s);
        QTest::keyClick(s.form->Edit2, Qt::Key_Return);
        QCOMPARE(s.grid()->model()->rowCount(), 1);
        for (const auto &[field, value] :
             {std::pair{u"BOOK_ID"_s, u"5002"_s}, std::pair{u"seikyu"_s, u"913-5002"_s},
              std::pair{u"NAME_ID"_s, u"100001"_s}, std::pair{u"NAME"_s, u"山田花子"_s},
              std::pair{u"kashiFlg"_s, u"1"_s}, std::pair{u"henkyakuyotei"_s, u"2021/05/20"_s}})
            QCOMPARE(column(s.grid(), field), value);
        // kintaiF is shown as a check state, not as text. It is checked because the seed marks
        // only 5002.
        const QModelIndex flag = s.grid()->model()->index(0, s.grid()->dataModel()->columnOf(u"kintaiF"_s));
        QCOMPARE(flag.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The look-up grid's first column is titled 登録番号.
        QCOMPARE(s.grid()->model()->headerData(0, Qt::Horizontal).toString(), u"登録番号"_s);

        // The export holds the listed record only, its flags as text.
        const QStringList texts = s.exported(s.form->Button1);
        if (texts.isEmpty())
            QSKIP("neither unzip nor python3 to read the spreadsheet");
        // The export uses its own headers and writes the flags as True and False.
        for (const QString &t : {u"登録番号"_s, u"請求ラベル"_s, u"固定番号"_s, u"禁貸フラグ"_s, u"はらぺこあおむし"_s,
                                 u"山田花子"_s, u"True"_s, u"False"_s})
            QVERIFY2(texts.contains(t), qPrintable(t));
        // Only the listed record is exported; other copies' titles are absent.
        QVERIFY(!texts.contains(u"ぐりとぐら"_s));
    }
};

LBX_TEST(TestOnLoan);
#include "TestOnLoan.moc"
