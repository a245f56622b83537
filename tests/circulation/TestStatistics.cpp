// The lending ranking and the registration statistics by fiscal year and by fund: the tables
// they fill from a small catalogue, the periods they keep, and the reports they print.
#include "DamagedRecord.h"
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "circulation/U_Syukei01.h"
#include "circulation/U_Syukei04.h"
#include "circulation/U_Syukei04B.h"
#include "circulation/U_Syukei05.h"
#include "circulation/U_Syukei05B.h"
#include "core/U_DM.h"
#include "platform/ReportPreview.h"

#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Written into the settings row as the library name. Each report's text must start with its title
// immediately followed by this name.
const QString kLibrary = u"みどり小学校"_s;

// Catalogue connection holding Book, kashibo, NDC and ZAIGEN. The work table WTBL, the settings
// row head and the stored inputs in Regist live on FDConnectionHM.
Db::Connection &mainDb() { return DM->FDConnectionMain; }

// A copy of the catalogue; a NULL registration date is written as NULL.
void book(int id, const QString &registered, const QVariant &ndc, const QVariant &fund = {},
          const QVariant &price = {}, const QVariant &discarded = 0)
{
    // discarded defaults to 0. The tests pass 1 or NULL for copies the statistics must leave out,
    // as the gauge maximum of 9 for 11 copies in yearCounts shows.
    mainDb().exec(u"INSERT INTO Book (BOOK_ID, tourokubi, NDC_ID, ZAIGEN_ID, kakaku, haikiF) VALUES (?,?,?,?,?,?)"_s,
                  {id, registered.isEmpty() ? QVariant() : QVariant(registered), ndc, fund, price, discarded});
}

void titled(int id, const QString &title, const QString &call)
{
    // Only the title and call number matter to the ranking; every copy gets the same registration
    // date and is not discarded.
    mainDb().exec(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei2, seikyu, haikiF) VALUES (?, '2020-04-01', ?, ?, 0)"_s,
                  {id, title, call});
}

void loan(int bookId, const QString &lent, const QVariant &returned = {})
{
    // Every loan goes to user 000001. A NULL return date stands for a copy still out; the ranking
    // below counts loans by lending date whether returned or not.
    mainDb().exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakubi) VALUES (?, '000001', ?, ?)"_s,
                  {bookId, lent, returned});
}

void classes(const QList<QPair<double, QString>> &rows)
{
    // The master is cleared first, so each test sees only the classes it lists.
    mainDb().exec(u"DELETE FROM NDC"_s);
    for (const auto &[id, name] : rows)
        mainDb().exec(u"INSERT INTO NDC (NDC_ID, NDC) VALUES (?, ?)"_s, {id, name});
}

void funds(const QStringList &names)
{
    // Funds get IDs 1, 2, … in list order, and an empty name still gets its ID and row.
    mainDb().exec(u"DELETE FROM ZAIGEN"_s);
    for (int i = 0; i < names.size(); ++i)
        mainDb().exec(u"INSERT INTO ZAIGEN (ZAIGEN_ID, ZAIGEN) VALUES (?, ?)"_s, {i + 1, names.at(i)});
}

// The rows of the work table: "key|name|k01,..,k10|goukei|kubun", NULL cells empty.
QStringList workTable()
{
    QStringList out;
    // Ordered by class number, so the unclassified row -1 comes first.
    QSqlQuery q = DM->FDConnectionHM.exec(u"SELECT * FROM WTBL ORDER BY NDC_ID"_s);
    while (q.next()) {
        QStringList cells;
        // Columns 2 to 11 are k01 to k10, column 12 the total and column 13 the group. toString
        // turns NULL into an empty cell, so "2,,,,,,,,," means 2 in k01 and nothing elsewhere.
        for (int c = 2; c < 12; ++c)
            cells << q.value(c).toString();
        out << QStringList{q.value(0).toString(), q.value(1).toString(), cells.join(u','), q.value(12).toString(),
                           q.value(13).toString()}
                   .join(u'|');
    }
    return out;
}

QString regist(int id, const QString &column)
{
    // Each screen keeps its inputs in one Regist row: 21 for the ranking, 41 shared by both fund
    // screens.
    return DM->FDConnectionHM.scalar(u"SELECT %1 FROM Regist WHERE ID = ?"_s.arg(column), {id}).toString();
}

// A fixture with the settings row filled: library name, school year 2024, seed period April 2024.
struct Library
{
    Fixture fx;
    QString pdf;

    Library()
    {
        fx.openDatabases();
        DM->FDConnectionHM.exec(u"UPDATE head SET meisyou = ?, nendo = 2024, date1 = '2024-04-01', date2 = '2024-04-30'"_s,
                                {kLibrary});
        pdf = fx.root() + u"/report.pdf"_s;
        const QString file = pdf;
        // Every preview opened during the fixture's life is exported to report.pdf.
        exportPreviewsTo(fx.dialogs, file);
    }

    // Clicks the run button of a shown screen; the text of the report it previewed, empty for none.
    QString run(QDialog &form)
    {
        // The old file is removed, so a screen that previews nothing gives an empty string instead
        // of the previous report.
        QFile::remove(pdf);
        form.findChild<QPushButton *>(u"Button1"_s)->click();
        return QFile::exists(pdf) ? pdfText(pdf) : QString();
    }
};

// The detail rows of a printed ranking as "count|title", in print order.
QStringList rankingRows(const QString &text)
{
    QStringList rows;
    static const QRegularExpression blanks(u"\\s+"_s);
    for (const QString &line : text.split(u'\n')) {
        const QStringList t = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        bool number = false;
        // The comma operator runs toInt first and then tests its flag, so only lines starting with
        // an integer count. In "3 E-ナ ぐりとぐら" the title is the third token; a row with fewer
        // tokens, such as the deleted copy's, keeps an empty title.
        if (!t.isEmpty() && (t.first().toInt(&number), number))
            rows << t.first() + u'|' + (t.size() >= 3 ? t.at(2) : QString());
    }
    return rows;
}

// Ties may come in any order: compares the counts in order and the rows as a set.
void compareRanking(const QStringList &printed, QStringList expected)
{
    // For printed counts 3,2,2,1 the order must match exactly, while the two rows with count 2 may
    // come either way round.
    QStringList counts, want;
    for (const QString &r : printed)
        counts << r.section(u'|', 0, 0);
    for (const QString &r : std::as_const(expected))
        want << r.section(u'|', 0, 0);
    QCOMPARE(counts, want);
    QStringList sorted = printed;
    sorted.sort();
    expected.sort();
    QCOMPARE(sorted, expected);
}

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT
private slots:
    void yearCounts_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("lines"); // in the report, blanks removed
        // Choice 0 folds class 999, which has no master row, into -1 未分類 with the copy lacking a
        // class; choice 1 gives 999 its own row with a blank name. The last column is the hundreds
        // digit of the class: 9 for 913 and 914, 0 for 13 and -1.
        QTest::newRow("unclassified row") << 0
            << QStringList{u"-1|未分類|2,,,,,,,,,|2|0"_s, u"13|図書館|,,,,,,,,1,1|2|0"_s,
                           u"913|日本文学|1,1,,,,,,,,2|4|9"_s, u"914|随筆評論|1,,,,,,,,,|1|9"_s}
            << QStringList{u"-001未分類22"_s, u"013図書館112"_s, u"合計20000000114"_s, u"913日本文学1124"_s,
                           u"合計21000000025"_s, u"総合計41000000139"_s};
        // Detail lines leave empty years out, while totals print zeros. The group-0 total
        // 合計20000000114 reads 2 for 2024, seven zeros, 1 for 2016, 1 for the earlier years and 4
        // in all.
        QTest::newRow("own class, blank name") << 1
            << QStringList{u"-1|未分類|1,,,,,,,,,|1|0"_s, u"13|図書館|,,,,,,,,1,1|2|0"_s,
                           u"913|日本文学|1,1,,,,,,,,2|4|9"_s, u"914|随筆評論|1,,,,,,,,,|1|9"_s,
                           u"999||1,,,,,,,,,|1|9"_s}
            << QStringList{u"-001未分類11"_s, u"99911"_s, u"合計31000000026"_s};
    }
    void yearCounts()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, lines);
        Library lib;
        classes({{13, u"図書館"_s}, {913, u"日本文学"_s}, {914.5, u"随筆評論"_s}});
        book(1, u"2024-03-31"_s, 913);   // fiscal year 2023
        book(2, u"2024-04-01"_s, 913);   // 2024
        book(3, u"2015-06-01"_s, 913);   // 2015: the earlier years
        book(4, u"2016-04-01"_s, 13);    // 2016, the oldest single year
        book(5, u"2025-04-01"_s, 13);    // later than the school year: the earlier years too
        book(6, QString(), 913);          // no date: 1899
        book(7, u"2024-05-01"_s, 999);   // a class without a master row
        book(8, u"2024-05-01"_s, QVariant());
        book(9, u"2024-05-01"_s, 913, {}, {}, 1);
        book(10, u"2024-05-01"_s, 913, {}, {}, QVariant());
        book(11, u"2024-05-01"_s, 914.5); // a half goes to the even class
        // What another screen left in the work table goes.
        DM->FDConnectionHM.exec(u"CREATE TABLE WTBL (f1 TEXT)"_s);
        DM->FDConnectionHM.exec(u"INSERT INTO WTBL VALUES ('old')"_s);

        TSyukei04 form;
        form.show();
        QCOMPARE(form.windowTitle(), u"年度別登録図書集計（冊数）"_s);
        QVERIFY(workTable().isEmpty());
        form.setRadioGroup1Index(choice);
        const QString text = lib.run(form);

        QCOMPARE(workTable(), rows);
        QCOMPARE(form.Gauge1->maximum(), 9); // the copies not discarded
        QCOMPARE(form.Gauge1->value(), 9);
        // A successful run closes the screen with Accepted, unlike the ranking screen, which stays
        // open.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // printedAt returning 0 places the report title and library name at the very start of the
        // text.
        QVERIFY2(printedAt(text, u"登録年度別集計（冊数）"_s + kLibrary) == 0, qPrintable(text));
        QVERIFY(printed(text, u"NDC中分類2024年度2023年度2022年度2021年度2020年度2019年度2018年度2017年度2016年度"
                           "2015年度以前合計"_s));
        for (const QString &p : lines)
            QVERIFY2(printed(text, p), qPrintable(p + u'\n' + text));
    }

    void yearAmounts()
    {
        Library lib;
        classes({{0, u"総記"_s}, {913, u"日本文学"_s}});
        // 1234.9 is summed as 1234: the work table and printout show whole amounts with the
        // fraction cut off, not rounded.
        book(1, u"2024-04-01"_s, 913, {}, 1234.9);
        book(2, u"2024-03-31"_s, 913, {}, 500);
        book(3, u"2019-04-01"_s, 913, {}, 3000);  // 2019: the earlier years
        book(4, u"2015-06-01"_s, 913, {}, 2000);
        book(5, u"2024-05-01"_s, 913, {}, QVariant()); // no price adds nothing
        book(6, u"2020-04-01"_s, 0, {}, 50);
        book(7, u"2024-05-01"_s, QVariant(), {}, 100); // no class: the row of class 0
        book(8, u"2024-05-01"_s, 913, {}, 9999, 1);

        TSyukei04B form;
        form.show();
        QCOMPARE(form.windowTitle(), u"年度別登録図書集計（金額）"_s);
        const QString text = lib.run(form);

        // Here k01 to k05 hold 2024 down to 2020 and k10 holds 2019 and earlier. So 913 has 1234
        // in 2024, 500 in 2023 and 3000 + 2000 = 5000 in the earlier years, 6734 in all.
        QCOMPARE(workTable(), (QStringList{u"0|総記|100,,,,50,,,,,|150|0"_s, u"913|日本文学|1234,500,,,,,,,,5000|6734|9"_s}));
        QVERIFY2(printedAt(text, u"登録年度別集計（金額）"_s + kLibrary) == 0, qPrintable(text));
        QVERIFY(printed(text, u"NDC中分類2024年度2023年度2022年度2021年度2020年度2019年度以前合計"_s));
        // Row cells with separators and blank for nothing; the earlier years in plain digits.
        QVERIFY2(printed(text, u"000総記10050150"_s), qPrintable(text));
        QVERIFY(printed(text, u"913日本文学1,23450050006,734"_s));
        QVERIFY(printed(text, u"合計100000500150"_s));
        QVERIFY(printed(text, u"合計1,2345000005,0006,734"_s));
        // The grand total adds both groups: 1234 + 100 = 1,334 for 2024, 50 for 2020, and 6734 +
        // 150 = 6,884 overall.
        QVERIFY(printed(text, u"総合計1,33450000505,0006,884"_s));
    }

    void fundTally_data()
    {
        QTest::addColumn<bool>("amounts");
        QTest::addColumn<QStringList>("fundNames");
        QTest::addColumn<QString>("headings");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("lines");
        // Columns k01 to k05 follow fund IDs 1 to 5, and k06 gathers the other funds. With three
        // funds, copies of funds 5, 6 and 9 go to k06, giving 913 the counts 1,2,1 and 3, with a
        // total of 7.
        const QStringList three{u"一般"_s, u"備品"_s, u"寄贈"_s};
        const QStringList eight{u"一般"_s, u"備品"_s, QString(), u"図書費"_s, u"PTA"_s, u"六"_s, u"七"_s, u"八"_s};
        // Copies of class 913 with funds 1, 2, 2, 3, 5, 6 and 9 (no master row), and one without class or fund.
        QTest::newRow("counts, three funds") << false << three << u"一般備品寄贈その他の財源合計"_s
            << QStringList{u"0||,,,,,1,,,,|1|0"_s, u"913|日本文学|1,2,1,,,3,,,,|7|9"_s}
            << QStringList{u"011"_s, u"913日本文学12137"_s, u"総合計1210048"_s};
        // Amounts use the same columns. 1000.5 becomes 1000, fund 2 gives 200 + 200 = 400, and the
        // other column gathers 4 + 5000 + 60 = 5064. The copy without class or fund adds 7 to the
        // class-0 row.
        QTest::newRow("amounts, three funds") << true << three << u"一般備品寄贈その他の財源合計"_s
            << QStringList{u"0||,,,,,7,,,,|7|0"_s, u"913|日本文学|1000,400,30,,,5064,,,,|6494|9"_s}
            << QStringList{u"077"_s, u"913日本文学1,000400305,0646,494"_s, u"総合計1,00040030005,0716,501"_s};
        // With eight funds, fund 5 (PTA) has its own column, k05. Fund 3, which has no name, falls
        // to k06 together with funds 6 and 9, so 913 reads 1,2,,,1,3. Funds 6 to 8 have names but
        // no column of their own.
        QTest::newRow("counts, eight funds, one unnamed") << false << eight << u"一般備品図書費PTAその他の財源合計"_s
            << QStringList{u"0||,,,,,1,,,,|1|0"_s, u"913|日本文学|1,2,,,1,3,,,,|7|9"_s}
            << QStringList{u"913日本文学12137"_s, u"総合計1200148"_s};
    }
    void fundTally()
    {
        QFETCH(bool, amounts);
        QFETCH(QStringList, fundNames);
        QFETCH(QString, headings);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, lines);
        Library lib;
        classes({{0, u"総記"_s}, {913, u"日本文学"_s}});
        funds(fundNames);
        book(1, u"2024-04-10"_s, 913, 1, 1000.5);
        book(2, u"2024-04-10"_s, 913, 2, 200);
        book(3, u"2024-04-10"_s, 913, 2, 200);
        book(4, u"2024-04-10"_s, 913, 3, 30);
        book(5, u"2024-04-10"_s, 913, 5, 4);
        book(6, u"2024-04-10"_s, 913, 6, 5000);
        book(7, u"2024-04-10"_s, 913, 9, 60);
        book(8, u"2024-04-10"_s, QVariant(), QVariant(), 7);
        book(9, u"2024-04-10"_s, 913, 1, 100, 1);
        book(10, u"2024-04-10"_s, 913, 1, 100, QVariant());

        // The amounts screen is held through the counts screen's type; every member the test
        // reaches is used the same way for both.
        std::unique_ptr<TSyukei05> form = amounts ? std::make_unique<TSyukei05B>() : std::make_unique<TSyukei05>();
        form->show();
        const QString text = lib.run(*form);

        QCOMPARE(workTable(), rows);
        // Ten copies less the two discarded ones (haikiF 1 and NULL).
        QCOMPARE(form->Gauge1->maximum(), 8);
        const QString title = amounts ? u"財源別登録図書集計（金額）"_s : u"財源別登録図書集計（冊数）"_s;
        QCOMPARE(form->windowTitle(), title);
        // The report must open with the title, library name, class heading and this row's fund
        // headings, in that order.
        QVERIFY2(printedAt(text, title + kLibrary + u"NDC中分類"_s + headings) == 0, qPrintable(text));
        for (const QString &p : lines)
            QVERIFY2(printed(text, p), qPrintable(p + u'\n' + text));
    }

    void fundPeriodIsSharedAndLimitsTheCopies()
    {
        Library lib;
        classes({{913, u"日本文学"_s}});
        funds({u"一般"_s});
        // The copies fall on the day before, the first day, the last day and the day after the
        // seed period. Only the middle two are counted, so both ends of the period are inclusive.
        book(1, u"2024-03-31"_s, 913, 1, 100);
        book(2, u"2024-04-01"_s, 913, 1, 100);
        book(3, u"2024-04-30"_s, 913, 1, 100);
        book(4, u"2024-05-01"_s, 913, 1, 100);
        {
            // The first opening takes the seed period of the settings row.
            TSyukei05 counts;
            counts.show();
            QCOMPARE(counts.DateEdit1->date(), QDate(2024, 4, 1));
            QCOMPARE(counts.DateEdit2->date(), QDate(2024, 4, 30));
            lib.run(counts);
            QCOMPARE(workTable(), QStringList{u"913|日本文学|2,,,,,,,,,|2|9"_s});
            counts.DateEdit1->setDate(QDate(2024, 5, 1));
        }
        // The run closed the screen and stored its period before the date was changed.
        QCOMPARE(regist(41, u"D1"_s), u"2024-04-01"_s);
        {
            TSyukei05B amounts;
            amounts.show();
            // The amounts screen opens with the start date the counts screen stored, since both
            // read Regist row 41.
            QCOMPARE(amounts.DateEdit1->date(), QDate(2024, 4, 1));
            // A start after the end leaves no copy in range: the work table stays empty and the
            // report prints only zero totals.
            amounts.DateEdit1->setDate(QDate(2024, 5, 1));
            const QString text = lib.run(amounts);
            QVERIFY(workTable().isEmpty());
            QVERIFY2(printed(text, u"その他の財源合計総合計0000000"_s), qPrintable(text));
            QVERIFY(!text.contains(u"日本文学"_s));
        }
        QCOMPARE(regist(41, u"D1"_s), u"2024-05-01"_s);
        QCOMPARE(regist(41, u"D2"_s), u"2024-04-30"_s);
        TSyukei05 again;
        again.show();
        // A fresh counts screen takes the start date the amounts screen stored.
        QCOMPARE(again.DateEdit1->date(), QDate(2024, 5, 1));
        again.reject();
    }

    void ranking_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("rows");
        // Only titles lent at least threshold times are listed. A threshold above the largest
        // count, 3, leaves no row, but a report is still printed.
        QTest::newRow("every title") << 1
            << QStringList{u"3|ぐりとぐら"_s, u"2|100万回生きたねこ"_s, u"2|"_s, u"1|からすのパンやさん"_s};
        QTest::newRow("twice or more") << 2 << QStringList{u"3|ぐりとぐら"_s, u"2|100万回生きたねこ"_s, u"2|"_s};
        QTest::newRow("above the largest") << 4 << QStringList();
    }
    void ranking()
    {
        QFETCH(int, threshold);
        QFETCH(QStringList, rows);
        Library lib;
        titled(1, u"ぐりとぐら"_s, u"E-ナ"_s);
        titled(2, u"ぐりとぐら"_s, u"E-ナ2"_s);
        titled(3, u"100万回生きたねこ"_s, u"E-サ"_s);
        titled(4, u"からすのパンやさん"_s, u"E-カ"_s);
        // Loans in April 2024 by lending date: ぐりとぐら 3 across copies 1 and 2, 100万回生きたねこ 2 (its
        // May loan falls outside), the deleted copy 99 2 under an empty title, and からすのパンやさん 1
        // (its March loan falls outside).
        loan(1, u"2024-04-01"_s, u"2024-04-08"_s);
        loan(1, u"2024-04-10"_s);
        loan(2, u"2024-04-30"_s);
        loan(3, u"2024-04-05"_s, u"2024-04-06"_s);
        loan(3, u"2024-04-06"_s);
        loan(99, u"2024-04-07"_s); // a copy deleted since
        loan(99, u"2024-04-08"_s);
        loan(4, u"2024-04-09"_s);
        loan(4, u"2024-03-31"_s);
        loan(3, u"2024-05-01"_s);

        Tsyukei01 form;
        form.show();
        QCOMPARE(form.windowTitle(), u"貸出ランキング集計"_s);
        // On this screen the second radio group is hidden and the count starts at 1.
        QVERIFY(form.RadioGroup2->isHidden());
        QCOMPARE(form.SpinEdit1->value(), 1);
        form.SpinEdit1->setValue(threshold);
        const QString text = lib.run(form);

        QVERIFY2(!text.isEmpty(), "no report");
        QVERIFY2(printedAt(text, u"貸出図書ランキング（書名別）"_s + kLibrary + u"期間 2024/04/01 ～　2024/04/30 貸出数請求記号書　　名"_s) == 0,
                 qPrintable(text));
        compareRanking(rankingRows(text), rows);
        // Copies of one title form one row showing one of their call numbers.
        if (!rows.isEmpty())
            QVERIFY(printed(text, u"3E-ナぐりとぐら"_s) || printed(text, u"3E-ナ2ぐりとぐら"_s));
        QVERIFY(form.isVisible()); // the ranking screen stays open for another run
        QVERIFY(form.Button1->isEnabled());
        form.reject();
        // Closing stores the inputs in Regist row 21: the threshold in P1, 0 in P3 and the period
        // end in D2.
        QCOMPARE(regist(21, u"P1"_s), QString::number(threshold));
        QCOMPARE(regist(21, u"P3"_s), u"0"_s);
        QCOMPARE(regist(21, u"D2"_s), u"2024-04-30"_s);
    }

    void rankingKeepsItsInputs()
    {
        Library lib;
        // Stored inputs outside what the screen keeps: P1 of -3 and P3 of 1.
        DM->FDConnectionHM.exec(u"INSERT INTO Regist (ID, D1, D2, P1, P3) VALUES (21, '2023-04-01', '2024-03-31', -3, 1)"_s);
        Tsyukei01 form;
        form.show();
        QCOMPARE(form.DateEdit1->date(), QDate(2023, 4, 1));
        QCOMPARE(form.DateEdit2->date(), QDate(2024, 3, 31));
        // The stored -3 is shown as 1, and that 1 is what closing writes back, while P3 goes back
        // to 0.
        QCOMPARE(form.SpinEdit1->value(), 1);
        form.DateEdit2->setDate(QDate(2024, 4, 2));
        // An end date changed without a run is still stored when the screen is cancelled.
        form.reject();
        QCOMPARE(regist(21, u"D1"_s), u"2023-04-01"_s);
        QCOMPARE(regist(21, u"D2"_s), u"2024-04-02"_s);
        QCOMPARE(regist(21, u"P1"_s), u"1"_s);
        QCOMPARE(regist(21, u"P3"_s), u"0"_s);
    }

    void rankingRefusesACountThatIsNoNumber()
    {
        Library lib;
        Tsyukei01 form;
        form.show();
        // The text goes into the spin box's editor and the click handler is called directly. The
        // screen must then say that '-' is not a valid integer, open no preview and leave the
        // button enabled.
        form.SpinEdit1->findChild<QLineEdit *>()->setText(u"-"_s);
        form.Button1Click();
        QCOMPARE(lib.fx.dialogs.texts(), QStringList{u"'-' は有効な整数値ではありません。"_s});
        QVERIFY(!lib.fx.dialogs.modalsShown.contains(u"Report::ReportPreview"_s));
        QVERIFY(form.Button1->isEnabled());
        form.reject();
    }

    // A fund record that cannot be read is a failure of the pass, not the end of the funds: no
    // report of the funds before it, nothing in the work table, and the cause in Japanese.
    void damagedFundStopsThePass()
    {
        Library lib;
        classes({{913, u"日本文学"_s}});
        funds({u"一般"_s, u"備品"_s, u"寄贈"_s, u"図書費"_s});
        book(1, u"2024-04-10"_s, 913, 1, 100);
        book(2, u"2024-04-10"_s, 913, 3, 100);
        TSyukei05 form;
        form.show();
        // Every data set on the main connection, and then the connection itself, is closed before
        // the file is damaged; the run then has to read ZAIGEN again and meets the damaged record.
        for (DataSet *ds : DM->findChildren<DataSet *>())
            if (ds->connection() == &mainDb())
                ds->close();
        mainDb().close();
        QString why;
        QVERIFY2(damageRecord(lib.fx.mainPath(), u"ZAIGEN"_s, 3, &why), qPrintable(why));

        const QString text = lib.run(form);

        QVERIFY(text.isEmpty());
        // Only one dialog is shown, the error, with no report preview before it.
        QCOMPARE(lib.fx.dialogs.shown.size(), 1);
        QCOMPARE(lib.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(lib.fx.dialogs.lastText(), u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                                            "\n\n詳細: database disk image is malformed"_s);
        QVERIFY(workTable().isEmpty());
        // No transaction on the work database is left open after the failure.
        QVERIFY(!DM->FDConnectionHM.inTransaction());
        QVERIFY(form.isVisible());
        form.reject();
    }

    void failedPassLeavesNothingOpen()
    {
        Library lib;
        book(1, u"2024-04-01"_s, 913);
        TSyukei04 form;
        form.show();
        // Renaming Book under the open screen makes the pass fail on its catalogue query.
        mainDb().exec(u"ALTER TABLE Book RENAME TO Book_gone"_s);
        const QString text = lib.run(form);
        QVERIFY(text.isEmpty());
        QCOMPARE(lib.fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        QVERIFY(!DM->FDConnectionHM.inTransaction());
        QVERIFY(workTable().isEmpty());
        QVERIFY(form.isVisible());
        // After the failure the screen is still open and its run button is enabled for another
        // try.
        QVERIFY(form.Button1->isEnabled());
        form.reject();
    }
};

LBX_TEST(TestStatistics);
#include "TestStatistics.moc"
