// The book registers and the discarded-books register: the copies each one prints for its range,
// in order, with group and closing totals, title, range line, library name and page numbers;
// the inputs kept in the screen's row of Regist; the discarded books written as CSV.
#include "Fixture.h"
#include "PdfTools.h"
#include "TestRunner.h"

#include "circulation/U_Daicyo_HKN.h"
#include "circulation/U_Daicyo_NDC.h"
#include "circulation/U_Daicyo_NewBooks.h"
#include "circulation/U_Daicyo_Prt.h"
#include "circulation/U_Daicyo_ZGN.h"
#include "circulation/U_Daicyo_haiki.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/ReportPreview.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kLibrary = u"テストガッコウ図書館"_s;
const QString kNotNumber = u"入力したデータは数値ではありません。"_s;
const QString kRangeIncomplete = u"範囲指定が不備です。"_s;
// The string copiesPrinted returns when each of the seven fixture copies prints once, in id order.
const QString kAll = u"1234567"_s; // every copy of the fixture, by its last digit

// One Book row for fillCatalogue; the QVariant members let a row carry a NULL flag or date, or a
// real class key such as 913.5.
struct Copy
{
    int id;
    QString registered;
    QVariant ndc, hkn, zaigen, ukeire;
    QVariant haikiF, haikiDate;
};

// Masters with names of our own, and copies that try the edges: a time of day on a registration
// or discard date, an empty discard flag, codes without a master row, a real class key.
void fillCatalogue()
{
    Db::Connection &c = DM->FDConnectionMain;
    c.runScript(u"DELETE FROM NDC; DELETE FROM HKN; DELETE FROM ZAIGEN; DELETE FROM UKEIRE;"
                "INSERT INTO NDC VALUES (210, 'ニホンシ'); INSERT INTO NDC VALUES (913, 'ショウセツ');"
                "INSERT INTO NDC VALUES (913.5, 'ブンコ');"
                "INSERT INTO HKN VALUES (1, 'ヘヤA'); INSERT INTO HKN VALUES (2, 'ショコB');"
                "INSERT INTO ZAIGEN VALUES (1, 'ヒンA'); INSERT INTO ZAIGEN VALUES (2, 'キフB');"
                "INSERT INTO UKEIRE VALUES (1, 'ショテンA'); INSERT INTO UKEIRE VALUES (2, 'ショテンB')"_s);
    // A default QVariant binds as SQL NULL: no discard date, or an empty discard flag on copy 3.
    const QVariant none;
    // Edges by id: 2 is registered at 10:30 and discarded; 3 has a NULL flag; 4 uses codes 999 and
    // 9 that have no master row; 5 is registered the day before April; 6 has a discard date but
    // flag 0; 7 is flagged with an afternoon discard date on the last day of April.
    const QList<Copy> copies{
        {1, u"2025-04-01"_s, 913, 1, 1, 1, 0, none},
        {2, u"2025-04-10 10:30:00.000"_s, 210, 2, 2, 2, 1, u"2025-05-01"_s},
        {3, u"2025-04-10"_s, 913.5, 1, 2, 1, none, none},
        {4, u"2025-05-02"_s, 999, 9, 1, 9, 0, none},
        {5, u"2025-03-31"_s, 210, 2, 1, 1, 1, none},
        {6, u"2025-04-20"_s, 913, 2, 9, 2, 0, u"2025-04-15"_s},
        {7, u"2025-04-30"_s, 210, 1, 2, 1, 1, u"2025-04-30 15:00:00.000"_s},
    };
    // Prepared once and run once per copy. The title "タイトル0<id>" is what copiesPrinted looks for,
    // and the price 1000 + id makes copy 2 print as 1002円.
    QSqlQuery q = c.prepare(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei1, syomei2, cyosya1, kakaku, kenmei1,"
                            " NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, haikiF, haiki_date)"
                            " VALUES (?, ?, 'シリーズ', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (const Copy &b : copies)
        Db::execPrepared(q, {b.id, b.registered, u"タイトル0%1"_s.arg(b.id), u"チョシャ%1"_s.arg(b.id),
                             1000 + b.id, u"ナイヨウ%1"_s.arg(b.id), b.ndc, b.hkn, b.zaigen, b.ukeire, b.haikiF,
                             b.haikiDate});
    // The library name that every register is expected to print under its title.
    DM->SetHeadValue(u"meisyou"_s, kLibrary);
}

// Writes a whole Regist row on the HM connection. Each list must hold exactly two values, so that
// the ID plus the four pairs fill the nine placeholders in order.
void setRegist(int id, const QVariantList &p1p2, const QVariantList &s1s2, const QVariantList &d1d2,
               const QVariantList &p3p4)
{
    DM->FDConnectionHM.exec(u"INSERT INTO Regist (ID, P1, P2, S1, S2, D1, D2, P3, P4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                            QVariantList{id} + p1p2 + s1s2 + d1d2 + p3p4);
}

// Gives the eight inputs P1 to P4 in column order, or an empty list when the screen has no row for
// this id.
QVariantList registRow(int id)
{
    QSqlQuery q = DM->FDConnectionHM.exec(u"SELECT P1, P2, S1, S2, D1, D2, P3, P4 FROM Regist WHERE ID = ?"_s, {id});
    QVariantList out;
    if (q.next())
        for (int i = 0; i < 8; ++i)
            out << q.value(i);
    return out;
}

// Any name not matched here, "NewBooks" included, gives the new-books screen.
std::unique_ptr<TDaicyoForm> makeForm(const QString &name)
{
    if (name == u"Prt"_s)
        return std::make_unique<TDaicyo_Prt>();
    if (name == u"NDC"_s)
        return std::make_unique<TDaicyo_NDC>();
    if (name == u"HKN"_s)
        return std::make_unique<TDaicyo_HKN>();
    if (name == u"ZGN"_s)
        return std::make_unique<TDaicyo_ZGN>();
    return std::make_unique<TDaicyo_NewBooks>();
}

// The databases of a fresh fixture on a fixed day.
struct Setup
{
    Fixture fx;
    // The clock is set after the databases open. 2025-05-20 10:00 is the "today" that first-use
    // screens fill in.
    explicit Setup(bool withCatalogue = true)
    {
        fx.openDatabases();
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        if (withCatalogue)
            fillCatalogue();
    }
};

// One row per screen named, in a column "form".
void addForms(const QStringList &names)
{
    // Each row is named after its form; newRow takes a C string, hence the Latin-1 conversion.
    QTest::addColumn<QString>("form");
    for (const QString &n : names)
        QTest::newRow(n.toLatin1().constData()) << n;
}

// Only warns when the window never becomes active. Later focus checks and key clicks then fail on
// their own.
template <class Form>
void showActive(Form &f)
{
    f.show();
    f.activateWindow();
    if (!QTest::qWaitForWindowActive(&f))
        qWarning("the register screen did not become active");
}

// A register screen shown on a fresh fixture, its Regist row set beforehand when inputs are given
// (P1, P2, S1, S2, D1, D2, P3, P4).
struct Screen
{
    Setup setup;
    std::unique_ptr<TDaicyoForm> f;
    // setup is declared first, so the fixture and its databases exist before the form is made. The
    // inputs are written before show so the shown screen starts from them instead of from a
    // first-use row.
    Screen(const QString &form, bool catalogue, const QVariantList &inputs = {}) : setup(catalogue), f(makeForm(form))
    {
        if (!inputs.isEmpty())
            setRegist(f->def().registId, inputs.mid(0, 2), inputs.mid(2, 2), inputs.mid(4, 2), inputs.mid(6, 2));
        showActive(*f);
    }
    Fixture &fx() { return setup.fx; }
};

// selectAll before typing replaces the old text, so typing "12" over "1" leaves "12", not "112".
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Runs the screen's command and returns the text of the PDF the preview exported; empty when
// no preview was shown.
QString runToPdf(Fixture &fx, QPushButton *run)
{
    // The old file is removed first, so a PDF left by an earlier run can't pass for this run's
    // preview.
    const QString pdf = fx.root() + u"/register.pdf"_s;
    QFile::remove(pdf);
    exportPreviewsTo(fx.dialogs, pdf);
    run->click();
    return QFile::exists(pdf) ? pdfText(pdf) : QString();
}

// The copies printed, by the last digit of their titles, in the order printed.
QString copiesPrinted(const QString &text)
{
    QString out;
    // Only one digit is captured, which is enough for copies 1 to 7. The ホン titles of the paging
    // test never match.
    QRegularExpressionMatchIterator it = QRegularExpression(u"タイトル0(\\d)"_s).globalMatch(pdfCompact(text));
    while (it.hasNext())
        out += it.next().captured(1);
    return out;
}

// The totals printed, in order, as "合計3" and "総合計6".
QStringList totalsPrinted(const QString &text)
{
    QStringList out;
    // Each piece goes through pdfPattern so that extracted spacing doesn't matter. "総合計 6 冊" gives
    // "総合計6", and "合計 3 冊" gives "合計3".
    const QString pattern = u"(%1)?%2(\\d+)%3"_s.arg(pdfPattern(u"総"_s), pdfPattern(u"合計"_s), pdfPattern(u"冊"_s));
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(pdfCompact(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out << (m.captured(1).isEmpty() ? u"合計"_s : u"総合計"_s) + m.captured(2);
    }
    return out;
}

// Returns null when the form has no radio button of that object name.
QRadioButton *radio(QWidget *form, const char *name) { return form->findChild<QRadioButton *>(QString::fromLatin1(name)); }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so the BOM check fails instead of the read.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestRegisters : public QObject
{
    Q_OBJECT
private slots:
    // P1 chooses numbers (0) or period (1). P2 = 1 leaves out discarded copies and those with an
    // empty flag. P3 and P4 bound the group codes.
    void reportListsTheRangeInOrderWithTotals_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QVariantList>("inputs"); // P1, P2, S1, S2, D1, D2, P3, P4; empty: first use
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("rangeLine");
        const QVariant none;
        QTest::newRow("book register, first use: every number")
            << u"Prt"_s << QVariantList{} << kAll << QStringList{u"合計7"_s} << u"図　書　台　帳（登録番号指定）"_s
            << u"図書番号 1 ～　9999999"_s;
        // In numbers 2 to 4, copy 2 is flagged and copy 3 has a NULL flag, so only copy 4 remains.
        QTest::newRow("book register, numbers, discarded and empty flags left out")
            << u"Prt"_s << QVariantList{0, 1, u"2"_s, u"4"_s, none, none, none, none} << u"4"_s
            << QStringList{u"合計1"_s} << u"図　書　台　帳（登録番号指定）"_s << u"図書番号 2 ～　4"_s;
        // The period takes copies 1, 3 and 2, including 2 at 10:30 on the last day, in
        // date-and-time order: 3 at midnight comes before 2. Copy 5 of 03-31 stays out.
        QTest::newRow("book register, period: last day whole, by date")
            << u"Prt"_s << QVariantList{1, 0, none, none, u"2025-04-01"_s, u"2025-04-10"_s, none, none} << u"132"_s
            << QStringList{u"合計3"_s} << u"図　書　台　帳（登録期間指定）"_s << u"期間 2025/04/01 ～　2025/04/10"_s;
        // Nothing matches, but the register still prints with 合計0 and the range exactly as
        // entered.
        QTest::newRow("book register, first number above the last")
            << u"Prt"_s << QVariantList{0, 0, u"5"_s, u"2"_s, none, none, none, none} << QString()
            << QStringList{u"合計0"_s} << u"図　書　台　帳（登録番号指定）"_s << u"図書番号 5 ～　2"_s;
        // Codes 200 to 914 give groups 210 (copies 2, 5, 7), 913 (1, 6) and 913.5 (3), hence
        // "257163" and totals 3, 2, 1, then 6. Copy 4's 999 lies outside.
        QTest::newRow("by class: real keys inside the codes, no master row left out")
            << u"NDC"_s << QVariantList{0, 0, u"1"_s, u"9999999"_s, none, none, 200, 914} << u"257163"_s
            << QStringList{u"合計3"_s, u"合計2"_s, u"合計1"_s, u"総合計6"_s} << u"ＮＤＣ分類別の図書台帳（登録番号指定）"_s
            << u"図書番号 1 ～　9999999"_s;
        // In April: copy 2 (flag 1), copy 3 (NULL flag) and copy 7 (flag 1) drop out. Place 1
        // keeps copy 1 and place 2 keeps copy 6.
        QTest::newRow("by place, period, discarded left out")
            << u"HKN"_s << QVariantList{1, 1, none, none, u"2025-04-01"_s, u"2025-04-30"_s, 1, 2} << u"16"_s
            << QStringList{u"合計1"_s, u"合計1"_s, u"総合計2"_s} << u"保管場所別の図書台帳（登録期間指定）"_s
            << u"期間 2025/04/01 ～　2025/04/30"_s;
        // Fund 1 holds copies 1, 4 and 5. P2 = 0 keeps them all in one group of three.
        QTest::newRow("by fund, one code")
            << u"ZGN"_s << QVariantList{0, 0, u"1"_s, u"9999999"_s, none, none, 1, 1} << u"145"_s
            << QStringList{u"合計3"_s, u"総合計3"_s} << u"財源別の図書台帳（登録番号指定）"_s << u"図書番号 1 ～　9999999"_s;
        // Registered in April: copies 1, 3, 2, 6 and 7 by date and time. Copy 4 (May) and copy 5
        // (March) fall outside.
        QTest::newRow("new books: discarded included")
            << u"NewBooks"_s << QVariantList{none, none, none, none, u"2025-04-01"_s, u"2025-04-30"_s, none, none}
            << u"13267"_s << QStringList{u"合計5"_s} << u"新 着 図 書 一 覧"_s << u"期間 2025/04/01 ～　2025/04/30"_s;
    }

    void reportListsTheRangeInOrderWithTotals()
    {
        QFETCH(QString, form);
        QFETCH(QVariantList, inputs);
        QFETCH(QString, copies);
        QFETCH(QStringList, totals);
        QFETCH(QString, title);
        QFETCH(QString, rangeLine);
        Screen s(form, true, inputs);
        Fixture &fx = s.fx();
        auto &f = s.f;
        const QString text = runToPdf(fx, f->Button1);
        // On failure, shows the messages raised instead of a preview.
        QVERIFY2(!text.isEmpty(), qPrintable(fx.dialogs.texts().join(u'\n')));
        QCOMPARE(copiesPrinted(text), copies);
        QCOMPARE(totalsPrinted(text), totals);
        QVERIFY2(printed(text, title), qPrintable(text));
        QVERIFY(printed(text, rangeLine));
        QVERIFY(printed(text, kLibrary));
        // Every case fits on a single page.
        QVERIFY(printed(text, u"1 of 1"_s));
        // Running leaves the inputs as they were.
        f->reject();
        const auto texts = [](const QVariantList &values) {
            QStringList out;
            for (const QVariant &v : values)
                out << v.toString();
            return out;
        };
        // Only P1 to S2 are compared, as text, so that a stored 0 and a typed "0" count as equal.
        if (!inputs.isEmpty())
            QCOMPARE(texts(registRow(f->def().registId).mid(0, 4)), texts(inputs.mid(0, 4)));
    }

    // Searching or copying the PDF gives the characters printed: every text of a register with
    // kanji that the fonts share with radicals, a middle dot and a full-width tilde.
    void pdfTextGivesBackWhatIsPrinted()
    {
        // The header and the book are changed after the screen is shown and before the run, so the
        // report must read them when it runs.
        Screen s(u"NDC"_s, true, {0, 0, u"1"_s, u"9999999"_s, QVariant(), QVariant(), 200, 914});
        DM->SetHeadValue(u"meisyou"_s, u"市立さくら小学校"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET syomei2 = '大きな木・小さな石', cyosya1 = 'ミヒャエル・エンデ',"
                                  " syomei1 = '日本の文学～入門' WHERE BOOK_ID = 1"_s);
        const QString pdf = s.fx().root() + u"/register.pdf"_s;
        QStringList missing;
        exportPreviewsCheckingText(s.fx().dialogs, pdf, &missing);
        s.f->Button1->click();
        QVERIFY(QFile::exists(pdf));
        // Raw, uncompacted text, so each string must come back as one run of characters.
        const QString raw = pdfRawText(pdf);
        for (const QString &t : {u"市立さくら小学校"_s, u"大きな木・小さな石"_s, u"ミヒャエル・エンデ"_s})
            QVERIFY2(raw.contains(t), qPrintable(t));
        // Lists any printed text that the export check could not find again.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    void groupsAndTotalsStayWithTheirRows_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QList<int>>("groups"); // copies of the first and second code of the range
        QTest::addColumn<QString>("lastHeading");
        QTest::addColumn<int>("pages");
        // 22.1 mm of title, 22 mm of class heading and column headings, 14 rows of 15 mm and the
        // class total of 8 mm leave 262.1 mm: the next heading would fit above the page footer
        // (286 mm) but not with its first row.
        QTest::newRow("by class: a heading at the foot of a page") << u"NDC"_s << QList<int>{14, 2}
                                                                 << u"913 ショウセツ"_s << 2;
        // One group of 15 copies ends at 277.1 mm: its total and the closing total fit on the page.
        QTest::newRow("by place: fifteen copies on one page") << u"HKN"_s << QList<int>{15, 0} << u"1 ヘヤA"_s << 1;
        // Same layout as the place register: fifteen copies of fund 1 and nothing in a second
        // fund.
        QTest::newRow("by fund: fifteen copies on one page") << u"ZGN"_s << QList<int>{15, 0} << u"1 ヒンA"_s << 1;
    }

    void groupsAndTotalsStayWithTheirRows()
    {
        QFETCH(QString, form);
        QFETCH(QList<int>, groups);
        QFETCH(QString, lastHeading);
        QFETCH(int, pages);
        // fillCatalogue is called again for the masters and library name. The fixture's copies are
        // then deleted, so only the generated ones print.
        Setup setup(false);
        fillCatalogue();
        Db::Connection &c = DM->FDConnectionMain;
        c.exec(u"DELETE FROM Book"_s);
        // For NDC, the range 200 to 999 spans both 210 and 913. The other registers use codes 1 to
        // 2.
        const int codes[2][3] = {{210, 1, 1}, {913, 2, 2}}; // NDC, HKN, ZAIGEN of each group
        // Copies are numbered from 101 with titles ホン101 onward, so the first copy of each group
        // is ホン<100 + 1 + copies before it>.
        int id = 100;
        for (int g = 0; g < 2; ++g)
            for (int k = 0; k < groups[g]; ++k) {
                ++id;
                c.exec(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei2, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, haikiF)"
                       " VALUES (?, '2025-04-01', ?, ?, ?, ?, 1, 0)"_s,
                       {id, u"ホン%1"_s.arg(id), codes[g][0], codes[g][1], codes[g][2]});
            }
        const int total = groups[0] + groups[1];
        std::unique_ptr<TDaicyoForm> f = makeForm(form);
        const bool ndc = form == u"NDC"_s;
        // Numbers 1 to 9999999 with discarded copies included (P2 = 0).
        setRegist(f->def().registId, {0, 0}, {u"1"_s, u"9999999"_s}, {QVariant(), QVariant()},
                  {ndc ? 200 : 1, ndc ? 999 : 2});
        showActive(*f);
        const QString text = runToPdf(setup.fx, f->Button1);
        const QStringList pageTexts = pdfTextPages(text);
        QCOMPARE(pageTexts.size(), pages);
        // The footer of the last page carries the page count, as in "2 of 2".
        QVERIFY(printed(pageTexts.last(), u"%1 of %1"_s.arg(pages)));

        // Every group heading shares its page with the group's first copy.
        id = 100;
        // Only the second group's heading is checked on the page that holds that group's first
        // copy.
        for (int g = 0; g < 2; ++g) {
            if (groups[g] == 0)
                continue;
            const QString first = u"ホン%1"_s.arg(id + 1);
            id += groups[g];
            for (const QString &page : pageTexts) {
                if (!printed(page, first))
                    continue;
                const QString heading = g == 0 ? QString() : lastHeading;
                if (!heading.isEmpty())
                    QVERIFY2(printed(page, heading), qPrintable(page));
            }
        }
        // With the heading-at-the-foot case, the second heading must not stay behind on page 1
        // without its rows.
        if (groups[1] > 0)
            QVERIFY2(!printed(pageTexts.first(), lastHeading), qPrintable(pageTexts.first()));
        // The closing total stands on the page of the last copy.
        QVERIFY(printed(pageTexts.last(), u"ホン%1"_s.arg(100 + total)));
        QVERIFY(printed(pageTexts.last(), u"総合計 %1 冊"_s.arg(total)));
    }

    void rowsPrintTheirFields()
    {
        Setup setup;
        Fixture &fx = setup.fx;
        // Regist row 35 is the book register's, matching the TDaicyo_Prt built next.
        setRegist(35, {0, 0}, {u"1"_s, u"9999999"_s}, {QVariant(), QVariant()}, {QVariant(), QVariant()});
        TDaicyo_Prt f;
        showActive(f);
        const QString text = runToPdf(fx, f.Button1);
        // Copy 2's fields: its author, NDC 210, place 2, fund 2 and supplier 2 names, price 1002円,
        // registration 2025/04/10 with the time of day dropped, and discard date 2025/05/01.
        for (const QString &s : {u"シリーズ"_s, u"チョシャ2"_s, u"ニホンシ"_s, u"ショコB"_s, u"キフB"_s, u"ショテンB"_s,
                                 u"1002円"_s, u"2025/04/10"_s, u"2025/05/01"_s, u"登録番号"_s, u"廃 棄 日"_s})
            QVERIFY2(printed(text, s), qPrintable(s));
        // A discard date prints wherever there is one, also on a copy not flagged.
        QVERIFY(printed(text, u"2025/04/15"_s));
        // Closed before the class register opens on the same fixture.
        f.reject();

        // The class register heads each group with its code and name, over the headings.
        TDaicyo_NDC n;
        // Codes 913 to 914 take both 913 and the real key 913.5, each group headed with its code
        // and name.
        setRegist(33, {0, 0}, {u"1"_s, u"9999999"_s}, {QVariant(), QVariant()}, {913, 914});
        showActive(n);
        const QString groups = runToPdf(fx, n.Button1);
        QVERIFY(printed(groups, u"913 ショウセツ"_s));
        QVERIFY(printed(groups, u"913.5 ブンコ"_s));
        QVERIFY(printed(groups, u"書　　名"_s));
    }

    void newRowsAndInputsRemembered_data() { addForms({u"Prt"_s, u"NDC"_s, u"HKN"_s, u"ZGN"_s, u"NewBooks"_s}); }

    void newRowsAndInputsRemembered()
    {
        QFETCH(QString, form);
        // No catalogue and no inputs, so the screen starts from its first-use row.
        Screen s(form, false);
        Fixture &fx = s.fx();
        auto &f = s.f;
        const int id = f->def().registId;
        const bool grouped = f->def().group != Daicyo::Group::None;
        // First use: today, and the design numbers in the book register only.
        QCOMPARE(f->DateEdit1->date(), QDate(2025, 5, 20));
        QCOMPARE(f->DateEdit2->date(), QDate(2025, 5, 20));
        // The first-use row is written on show. The book register stores D1 with a time of day;
        // the others store the date alone.
        const QVariantList fresh = registRow(id);
        QCOMPARE(fresh.size(), 8);
        if (form == u"Prt"_s) {
            QCOMPARE(f->REdit1->text(), u"1"_s);
            QCOMPARE(f->REdit2->text(), u"9999999"_s);
            QCOMPARE(fresh.at(4).toString(), u"2025-05-20 10:00:00.000"_s);
        } else {
            QCOMPARE(f->REdit1->text(), QString());
            QCOMPARE(fresh.at(4).toString(), u"2025-05-20"_s);
        }
        // Panel1 and Panel2 hold the two kinds of range. The new-books screen shows only Panel2
        // and has no range-kind choice.
        QCOMPARE(f->Panel1->isVisible(), form != u"NewBooks"_s);
        QCOMPARE(f->Panel2->isVisible(), form == u"NewBooks"_s);
        QCOMPARE(f->RadioGroup1->isVisible(), form != u"NewBooks"_s);
        QCOMPARE(f->Edit1->isVisible(), grouped);

        // Typed, then closed: the next opening shows the same.
        if (form != u"NewBooks"_s) {
            type(f->REdit1, u"12"_s);
            type(f->REdit2, u"345"_s);
            // RadioGroup1_1 switches to the period range and RadioGroup2_1 picks discarded choice
            // 1; both are read back at 438 and 439.
            radio(f.get(), "RadioGroup1_1")->click();
            QVERIFY(!f->Panel1->isVisible());
            QVERIFY(f->Panel2->isVisible());
            radio(f.get(), "RadioGroup2_1")->click();
        }
        if (grouped) {
            type(f->Edit1, u"1"_s);
            type(f->Edit2, u"2"_s);
        }
        f->DateEdit1->setDate(QDate(2024, 4, 1));
        f->DateEdit2->setDate(QDate(2025, 3, 31));
        // Cancelling must close Regist and still store what was typed.
        f->findChild<QPushButton *>(u"CancelButton"_s)->click();
        QVERIFY(!DM->RegistTB->isActive());

        auto again = makeForm(form);
        showActive(*again);
        QCOMPARE(again->DateEdit1->date(), QDate(2024, 4, 1));
        QCOMPARE(again->DateEdit2->date(), QDate(2025, 3, 31));
        if (form != u"NewBooks"_s) {
            QCOMPARE(again->rangeKind(), 1);
            QCOMPARE(again->discardedChoice(), 1);
            QVERIFY(again->Panel2->isVisible());
            QCOMPARE(again->REdit1->text(), u"12"_s);
            QCOMPARE(again->REdit2->text(), u"345"_s);
        }
        if (grouped) {
            QCOMPARE(again->Edit1->text(), u"1"_s);
            QCOMPARE(again->Edit2->text(), u"2"_s);
            // The typed codes come back as the integers 1 and 2 in P3 and P4.
            QCOMPARE(registRow(id).mid(6), (QVariantList{1, 2}));
        }
        again->reject();
        // No message at any step of first use, typing, cancelling or reopening.
        QVERIFY(fx.dialogs.texts().isEmpty());
    }

    void emptyCodeRangeRunsNothing_data() { addForms({u"NDC"_s, u"HKN"_s, u"ZGN"_s}); }

    void emptyCodeRangeRunsNothing()
    {
        QFETCH(QString, form);
        Screen s(form, false);
        Fixture &fx = s.fx();
        auto &f = s.f;
        // Only the first code is given, so the range is incomplete: the screen shows one message
        // and no preview.
        type(f->Edit1, u"1"_s);
        QCOMPARE(runToPdf(fx, f->Button1), QString());
        QCOMPARE(fx.dialogs.texts(), QStringList{kRangeIncomplete});
        QVERIFY(fx.dialogs.modalsShown.isEmpty());
    }

    void bookNumberThatIsNoNumberCountsAsZero()
    {
        Screen s(u"Prt"_s, true);
        Fixture &fx = s.fx();
        TDaicyoForm &f = *s.f;
        // Leaving the edit raises the not-a-number message but keeps the text. The run then reads
        // it as 0, so numbers 0 to 5 print copies 1 to 5, and the range line shows "abc" as typed.
        type(f.REdit1, u"abc"_s);
        f.REdit2->setFocus();
        QCOMPARE(fx.dialogs.texts(), QStringList{kNotNumber});
        QCOMPARE(f.REdit1->text(), u"abc"_s);
        type(f.REdit2, u"5"_s);
        const QString text = runToPdf(fx, f.Button1);
        QCOMPARE(copiesPrinted(text), u"12345"_s);
        QVERIFY(printed(text, u"図書番号 abc ～ 5"_s));
    }

    void enterInTheFirstCode_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("movesOn");
        QTest::newRow("by class") << u"NDC"_s << true;
        // Enter leaves focus in the first code on the place screen only.
        QTest::newRow("by place") << u"HKN"_s << false;
        QTest::newRow("by fund") << u"ZGN"_s << true;
    }

    void enterInTheFirstCode()
    {
        QFETCH(QString, form);
        QFETCH(bool, movesOn);
        Screen s(form, false);
        Fixture &fx = s.fx();
        auto &f = s.f;
        type(f->Edit1, u"1"_s);
        QTest::keyClick(f->Edit1, Qt::Key_Return);
        QCOMPARE(f->Edit2->hasFocus(), movesOn);
        // Enter must neither close the screen nor open a modal dialog.
        QVERIFY(f->isVisible());
        QVERIFY(fx.dialogs.modalsShown.isEmpty());
    }

    void codeAndNameListFollowEachOther()
    {
        Screen s(u"NDC"_s, true);
        TDaicyoForm &f = *s.f;
        // Leaving the code edit selects the matching name, 913 → ショウセツ.
        type(f.Edit1, u"913"_s);
        f.Edit2->setFocus();
        QCOMPARE(f.DBLookupComboBox1->currentText(), u"ショウセツ"_s);
        const int i = f.DBLookupComboBox2->findText(u"ニホンシ"_s);
        QVERIFY(i >= 0);
        f.DBLookupComboBox2->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // signal is emitted as a pick from the list would send it.
        emit f.DBLookupComboBox2->activated(i);
        QCOMPARE(f.Edit2->text(), u"210"_s);
    }

    void discardedRegisterPreview()
    {
        Setup setup;
        Fixture &fx = setup.fx;
        // Row 31 gives only the period, leaving the output choice empty.
        DM->FDConnectionHM.exec(u"INSERT INTO Regist (ID, D1, D2) VALUES (31, '2025-04-01', '2025-05-31')"_s);
        TDaicyo_haiki f;
        showActive(f);
        QCOMPARE(f.output(), -1);
        QCOMPARE(runToPdf(fx, f.Button1), QString()); // no output chosen: nothing happens
        QVERIFY(fx.dialogs.shown.isEmpty());

        // RadioGroup1_0 chooses the preview.
        radio(&f, "RadioGroup1_0")->click();
        const QString text = runToPdf(fx, f.Button1);
        // Only flagged copies with a date in the period, the one of the last day's afternoon too.
        QCOMPARE(copiesPrinted(text), u"72"_s);
        QCOMPARE(totalsPrinted(text), QStringList{u"合計2"_s});
        QVERIFY(printed(text, u"廃 棄 図 書 一 覧"_s));
        QVERIFY(printed(text, u"期間 2025/04/01 ～　2025/05/31"_s));
        QVERIFY(printed(text, kLibrary));
        QVERIFY(printed(text, u"2025/05/01"_s));

        // The changed date is stored on closing, but the output choice is not: it comes back as
        // -1.
        f.DateEdit1->setDate(QDate(2025, 4, 30));
        f.reject();
        TDaicyo_haiki again;
        showActive(again);
        QCOMPARE(again.DateEdit1->date(), QDate(2025, 4, 30));
        QCOMPARE(again.DateEdit2->date(), QDate(2025, 5, 31));
        QCOMPARE(again.output(), -1);
    }

    void discardedRegisterCsv_data()
    {
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("firstValues");
        // April 1 to May 31 gives the discarded copies 7 and 2, in that order.
        QTest::newRow("period") << QDate(2025, 5, 31) << QStringList{u"7"_s, u"2"_s};
        // A start after the end gives only the header line.
        QTest::newRow("first date after the last") << QDate(2025, 3, 1) << QStringList{};
    }

    void discardedRegisterCsv()
    {
        QFETCH(QDate, to);
        QFETCH(QStringList, firstValues);
        Setup setup;
        Fixture &fx = setup.fx;
        TDaicyo_haiki f;
        showActive(f);
        f.DateEdit1->setDate(QDate(2025, 4, 1));
        f.DateEdit2->setDate(to);
        radio(&f, "RadioGroup1_1")->click();

        // The first run gets no file name, and nothing is written.
        fx.dialogs.answerFile(QString()); // cancelled: nothing written
        f.Button1->click();
        const QString file = fx.root() + u"/haiki.CSV"_s;
        fx.dialogs.answerFile(file);
        f.Button1->click();
        QVERIFY2(QFile::exists(file), qPrintable(fx.dialogs.texts().join(u'\n')));
        QCOMPARE(fx.dialogs.texts(), (QStringList{u"CSV出力"_s, u"CSV出力"_s}));

        QByteArray bytes = readFile(file);
        // The file starts with the UTF-8 byte order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Lines end in CRLF. Empty parts are skipped, so a final line break adds no line.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QStringList columns;
        // Every Book column, then count, then each master's key and name, all double-quoted.
        for (const char *c : {"BOOK_ID", "tourokubi", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3",
                              "cyosya4", "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "biko",
                              "kenmei1", "NDC_ID", "HKN_ID", "ZAIGEN_ID", "UKEIRE_ID", "kashidashiF", "yoyakuF",
                              "kintaiF", "heikaF", "tenkenF", "haikiF", "key1", "key2", "ISBN", "yobi1_ID", "yobi2_ID",
                              "yobi3_ID", "yobi4_ID", "yobi5_ID", "haiki_date", "URL", "sakujoF", "count", "NDC_ID_1",
                              "NDC", "HKN_ID_1", "HKN", "ZAIGEN_ID_1", "ZAIGEN", "UKEIRE_ID_1", "UKEIRE"})
            columns << u'"' + QString::fromLatin1(c) + u'"';
        QCOMPARE(lines.value(0), columns.join(u','));
        QCOMPARE(lines.size(), firstValues.size() + 1);
        for (int i = 0; i < firstValues.size(); ++i) {
            // The book number comes first and unquoted; both copies 7 and 2 belong to NDC 210,
            // ニホンシ.
            QCOMPARE(lines.at(i + 1).section(u',', 0, 0), firstValues.at(i));
            QVERIFY(lines.at(i + 1).contains(u"\"ニホンシ\""_s));
        }
    }
};

LBX_TEST(TestRegisters);
#include "TestRegisters.moc"
