// The lending records: the file with its search, editing, deletes and printed list, the purge,
// the double-loan check and the readjustment of the values derived from the records.
#include "DamagedRecord.h"
#include "Fixture.h"
#include "PdfTools.h"
#include "ShellRecorder.h"
#include "TestRunner.h"

#include "circulation/U_Cyosei.h"
#include "circulation/U_kashibo.h"
#include "circulation/U_kashiboDEL.h"
#include "circulation/U_kashibo_chk.h"
#include "circulation/U_koushin3.h"
#include "core/U_DM.h"
#include "app/U_Main.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/ReportPreview.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The tests that set the clock set it to this day at 10:00. The period-delete dialog is expected
// to open with both dates on it, and the printed heading shows it as 2025/05/20.
const QDate kToday(2025, 5, 20);

// Runs on the main connection with positional parameters. It seeds the file and makes writes
// behind the open forms' backs.
void exec(const QString &sql, const QVariantList &params = {}) { DM->FDConnectionMain.exec(sql, params); }
// Returns the first column of the first row as text, because the tests compare plain strings; a
// count such as mihenkyakuSU comes back as "1".
QString one(const QString &sql, const QVariantList &params = {})
{
    return DM->FDConnectionMain.scalar(sql, params).toString();
}

// Copies, users and fourteen lending records (AutoID 1 to 14). Copy 99 and user 100009 no longer
// exist; copy 15 is lent twice; the stored flags and counts do not agree with the records.
void seed()
{
    // Every seed row goes in under one transaction, committed at the end of seed().
    Db::Transaction tr(DM->FDConnectionMain);
    // Each row is BOOK_ID, title, ISBN, kashidashiF and yoyakuF; the call mark and yobi1_ID are
    // the same for all. The flags disagree with the records below: 12 is marked lent with no open
    // loan, 15 is unmarked though lent twice, 18 has no lent flag at all, and 13 is marked
    // reserved though the only reservation names 12.
    const QVariantList books[] = {
        {12, u"ぐりとぐら"_s, u"978483400082"_s, 1, 0}, {13, u"ぐりとぐら"_s, u"978483400082"_s, 1, 1},
        {15, u"はらぺこあおむし"_s, u"978403328010"_s, 0, 1}, {16, u"エルマーのぼうけん"_s, u"978483400013"_s, 0, 0},
        {17, u"モモ"_s, u"978400114127"_s, 0, 0},          {18, u"かいけつゾロリ"_s, u"978459103054"_s, QVariant(), 0},
    };
    for (const QVariantList &b : books)
        exec(u"INSERT INTO Book (BOOK_ID, syomei2, ISBN, kashidashiF, yoyakuF, seikyu, yobi1_ID) VALUES (?, ?, ?, ?, ?, '913-ア', 9)"_s,
             b);
    // Each row is NAME_ID, pupil number, name and the stored count of open loans. The stored
    // counts 0, 3, empty and 5 differ from the 2, 1, 1 and 0 that the open loans below give.
    const QVariantList users[] = {
        {u"100001"_s, u"10101"_s, u"山田花子"_s, 0}, {u"100002"_s, u"10102"_s, u"佐藤一郎"_s, 3},
        {u"100003"_s, u"10201"_s, u"鈴木次郎"_s, QVariant()}, {u"100004"_s, u"10202"_s, u"田中三郎"_s, 5},
    };
    for (const QVariantList &u : users)
        exec(u"INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (?, ?, ?, ?)"_s, u);
    // Each row is copy, user, lending date, return date and kashiFlg, where '1' marks an open
    // loan. The open loans are records 2, 7, 11, 13 and 14, so copy 15 is open twice (11 and 14)
    // and copy 12 not at all. Record 4 has a NULL flag rather than an empty one.
    const QVariantList loans[] = {
        {15, u"100002"_s, u"2024-04-01"_s, u"2024-04-05"_s, u""_s},   // 1
        {16, u"100001"_s, u"2024-04-02"_s, QVariant(), u"1"_s},       // 2
        {17, u"100001"_s, u"2024-03-20"_s, u"2024-04-01"_s, u""_s},   // 3
        {12, u"100003"_s, u"2024-04-10"_s, u"2024-04-30"_s, QVariant()}, // 4 no flag at all
        {99, u"100002"_s, u"2024-05-01"_s, u"2024-05-02"_s, u""_s},   // 5 copy deleted
        {13, u"100009"_s, u"2024-04-15"_s, u"2024-04-20"_s, u""_s},   // 6 user deleted
        {18, u"100009"_s, u"2024-05-10"_s, QVariant(), u"1"_s},       // 7 user deleted, on loan
        {12, u"100001"_s, u"1989-12-31"_s, u"1990-01-05"_s, u""_s},   // 8
        {13, u"100002"_s, u"1990-01-01"_s, u"1990-01-02"_s, u""_s},   // 9
        {17, u"100003"_s, u"2024-04-25"_s, u"2024-04-30"_s, u""_s},   // 10
        {15, u"100003"_s, u"2024-05-12"_s, QVariant(), u"1"_s},       // 11
        {16, u"100003"_s, u"2024-03-01"_s, u"2024-03-08"_s, u""_s},   // 12
        {17, u"100001"_s, u"2024-05-13"_s, QVariant(), u"1"_s},       // 13
        {15, u"100002"_s, u"2024-05-14"_s, QVariant(), u"1"_s},       // 14
    };
    for (const QVariantList &l : loans) {
        // The pupil number at lending time, as the counter writes it; user 100002 has been
        // renumbered since, and 100009 deleted.
        const QString user = l.at(1).toString();
        const QString seito = user == u"100009"_s ? u"99999"_s
            : user == u"100002"_s                 ? u"00000"_s
                                                  : one(u"SELECT seito_No FROM Name WHERE NAME_ID = ?"_s, {user});
        // The lending date is bound twice: once as itself and once through date(?, '+7 days') as
        // the due date. For example, record 2, lent 2024-04-02, is due 2024-04-09, which is what
        // the grid shows for it.
        exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakuyotei, henkyakubi, kashiFlg, seitoNo)"
             " VALUES (?, ?, ?, date(?, '+7 days'), ?, ?, ?)"_s,
             {l.at(0), l.at(1), l.at(2), l.at(2), l.at(3), l.at(4), seito});
    }
    // This is the only reservation: copy 12 for user 100004, filed under the ISBN that copy 13
    // shares. The readjustment test expects 12 to end up reserved and 13 not.
    exec(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, ISBN_ID) VALUES (12, 1, '100004', '978483400082')"_s);
    tr.commit();
}

// Returns the AutoIDs now in the file, in AutoID order and joined by commas, so tests can compare
// it with an expected string after deletes and purges.
QString remaining() { return one(u"SELECT group_concat(AutoID) FROM (SELECT AutoID FROM kashibo ORDER BY AutoID)"_s); }

// The records of a list, by AutoID, in its order.
QString listed(DataSet *list)
{
    QStringList ids;
    const int key = list->findField(u"autoID"_s);
    for (int pos = 0; pos < list->recordCount(); ++pos)
        ids << list->valueAt(pos, key).toString();
    return ids.join(u',');
}

QPushButton *button(QWidget *form, const QString &name) { return form->findChild<QPushButton *>(name); }

// Sets up one seeded file with the lending-record form open and active on it. The clock is set
// before the file is opened and seeded, so dates the form starts from come from kToday.
struct LendingFile
{
    Fixture fx;
    std::unique_ptr<Tkashibo> form;
    LendingFile()
    {
        Clock::set(QDateTime(kToday, QTime(10, 0)));
        fx.openDatabases();
        seed();
        form = std::make_unique<Tkashibo>();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the lending-record file did not become active");
    }
    // Closes the form only if it is still showing, because several tests close it themselves
    // through its buttons.
    ~LendingFile()
    {
        if (form && form->isVisible())
            form->reject();
    }
    DataSet *list() const { return form->Query1; }
    QAbstractItemModel *model() const { return form->DBGrid1->model(); }
    // Treats the data set's position as the grid's row. It returns -1 when the record is not
    // listed, so cell() then reads an invalid index and gets an empty string.
    int rowOf(int autoId) const
    {
        const int key = list()->findField(u"autoID"_s);
        for (int pos = 0; pos < list()->recordCount(); ++pos)
            if (list()->valueAt(pos, key).toInt() == autoId)
                return pos;
        return -1;
    }
    // Reads what the grid displays, so dates come back formatted as 2024/04/09, not as stored.
    QString cell(int autoId, const QString &field) const
    {
        const int c = form->DBGrid1->dataModel()->columnOf(field);
        return model()->index(rowOf(autoId), c).data().toString();
    }
    // Focus goes to the edit first so that Return reaches it; the search runs on that Return.
    void searchFor(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Opens a cell of the grid and types over its value; false when no editor opened.
    [[nodiscard]] bool typeInto(int autoId, const QString &field, const QString &text, bool enter = true)
    {
        DataGrid *grid = form->DBGrid1;
        const QModelIndex i = model()->index(rowOf(autoId), grid->dataModel()->columnOf(field));
        grid->setFocus();
        grid->setCurrentIndex(i);
        grid->edit(i);
        QLineEdit *editor = nullptr;
        for (auto *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        if (!editor)
            return false;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        if (enter)
            QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }
};

// By the users' pupil numbers (records of a deleted user first), then by record number.
const QString kAllByPupilNumber = u"6,7,2,3,8,13,1,5,9,14,4,10,11,12"_s;

} // namespace

class TestLendingRecords : public QObject
{
    Q_OBJECT
private slots:
    // Checks the first view of the file: its title, the maximized window, the whole list in
    // pupil-number order, ten column titles and 14 in the footer. Browsing alone leaves changeMark
    // off.
    void listShowsEveryRecordWithItsCopyAndUser()
    {
        LendingFile t;
        QCOMPARE(t.form->windowTitle(), u"貸出簿ファイル"_s);
        QVERIFY(t.form->windowState() & Qt::WindowMaximized);
        QCOMPARE(listed(t.list()), kAllByPupilNumber);
        QStringList titles;
        for (int c = 0; c < t.model()->columnCount(); ++c)
            titles << t.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{u"図書番号"_s, u"書名"_s, u"固定番号"_s, u"氏名"_s, u"貸出中"_s, u"貸出日"_s,
                                      u"返却日"_s, u"返却予定日"_s, u"請求記号"_s, u"請求ラベル"_s}));
        QCOMPARE(t.form->DBGrid1->footerText(), u"14"_s);
        QCOMPARE(t.cell(2, u"BOOK_ID"_s), u"16"_s);
        QCOMPARE(t.cell(2, u"syomei2"_s), u"エルマーのぼうけん"_s);
        QCOMPARE(t.cell(2, u"NAME"_s), u"山田花子"_s);
        QCOMPARE(t.cell(2, u"kashiFlg"_s), u"1"_s);
        // Record 2 was lent on 2024-04-02 and is due seven days later.
        QCOMPARE(t.cell(2, u"henkyakuyotei"_s), u"2024/04/09"_s);
        QCOMPARE(t.cell(2, u"seikyu"_s), u"913-ア"_s);
        // A copy that no longer exists shows no number or title; a user who no longer exists no name.
        QCOMPARE(t.cell(5, u"BOOK_ID"_s) + t.cell(5, u"syomei2"_s), QString());
        QCOMPARE(t.cell(6, u"NAME_ID"_s), u"100009"_s);
        QCOMPARE(t.cell(6, u"NAME"_s), QString());
        QVERIFY(!t.form->changeMark());
    }

    // The list follows the users' numbers as they stand, before a readjustment copies them into
    // the records and after the users are renumbered again.
    void listFollowsTheUsersCurrentNumbers()
    {
        Fixture fx;
        fx.openDatabases();
        seed();
        // Each call builds a new form, so the list is read afresh from the file every time.
        const auto listedNow = [] {
            Tkashibo form;
            form.show();
            const QString ids = listed(form.Query1);
            form.reject();
            return ids;
        };
        QCOMPARE(listedNow(), kAllByPupilNumber);
        // The readjustment writes the users' current numbers into the records. The order must stay
        // the same, since it already followed those numbers.
        ReadjustLendingRecords(DM->FDConnectionMain);
        QCOMPARE(listedNow(), kAllByPupilNumber);
        // A new school year: 100003 now comes first, 100001 last.
        exec(u"UPDATE Name SET seito_No = CASE NAME_ID WHEN '100003' THEN '10001' WHEN '100001' THEN '10301'"
             " ELSE seito_No END"_s);
        // After the renumbering, the deleted user's 6 and 7 still lead. Then come 100003 (10001),
        // 100002 (10102) and 100001 (10301) last, even though the readjustment just wrote 10101
        // into 100001's records.
        QCOMPARE(listedNow(), u"6,7,4,10,11,12,1,5,9,14,2,3,8,13"_s);
    }

    // Another PC lends, and deletes records, while the list stands open with its first screen
    // read: the records listed after that screen are those there now, each once, in order, and
    // the list and its count end with the last of them.
    void listReadInPartsAmidAnotherPcsWrites()
    {
        Clock::set(QDateTime(kToday, QTime(10, 0)));
        Fixture fx;
        fx.openDatabases();
        seed();
        // 600 more records (AutoID 15 to 614) spread over the four users and the deleted one.
        const QStringList users{u"100001"_s, u"100002"_s, u"100003"_s, u"100004"_s, u"100009"_s};
        // Inserts i from 15 to 614, with copy 12 + i % 6 and the user chosen by i % 5. For
        // example, i = 15 gives copy 15 and user 100001, and i = 19 gives copy 13 and the deleted
        // 100009.
        exec(u"WITH RECURSIVE n(i) AS (SELECT 15 UNION ALL SELECT i + 1 FROM n WHERE i < 614)"
             " INSERT INTO kashibo (AutoID, BOOK_ID, NAME_ID, kashidashibi, kashiFlg)"
             " SELECT i, 12 + i % 6, CASE i % 5 WHEN 0 THEN '100001' WHEN 1 THEN '100002' WHEN 2 THEN '100003'"
             " WHEN 3 THEN '100004' ELSE '100009' END, '2024-06-01', '' FROM n"_s);
        // Maps each user to their current pupil number. The deleted user's number is empty, and an
        // empty string sorts before every number.
        const QHash<QString, QString> number{{u"100001"_s, u"10101"_s}, {u"100002"_s, u"10102"_s},
                                             {u"100003"_s, u"10201"_s}, {u"100004"_s, u"10202"_s},
                                             {u"100009"_s, QString()}};
        QList<QPair<QString, int>> records; // (pupil number, AutoID)
        const QStringList seedUsers{u"100002"_s, u"100001"_s, u"100001"_s, u"100003"_s, u"100002"_s,
                                    u"100009"_s, u"100009"_s, u"100001"_s, u"100002"_s, u"100003"_s,
                                    u"100003"_s, u"100003"_s, u"100001"_s, u"100002"_s};
        // seedUsers holds the users of records 1 to 14 in the same order as loans in seed().
        for (int id = 1; id <= 14; ++id)
            records.append({number.value(seedUsers.at(id - 1)), id});
        for (int id = 15; id <= 614; ++id)
            records.append({number.value(users.at(id % 5)), id});
        // Models the list's order: pupil number first, then AutoID.
        const auto before = [](const QPair<QString, int> &a, const QPair<QString, int> &b) {
            return a.first != b.first ? a.first < b.first : a.second < b.second; // no number first
        };
        std::sort(records.begin(), records.end(), before);

        Tkashibo form;
        form.show();
        DataSet *list = form.Query1;
        QCOMPARE(form.DBGrid1->footerText(), u"614"_s);
        // Checks the first screen, positions 0 to 255, against the model before the other process
        // writes anything; the footer already counts all 614 records.
        QCOMPARE(list->valueAt(255, list->findField(u"autoID"_s)).toInt(), records.at(255).second);

        // The other PC: two records of the deleted user (they sort among the first) and one of the
        // user with the highest number; a record of the first screen deleted, and two after it.
        QProcess shell;
        // The sqlite3 shell writes to the same file as a second process and waits up to 5 s on a
        // lock. Records 700 and 702 belong to 100009 and would sort inside the first screen.
        // Record 701 belongs to 100004, whose 10202 sorts last. The deletes remove records[3] from
        // the first screen and records[400] and the last record from beyond it.
        shell.start(u"sqlite3"_s, {u"-cmd"_s, u".timeout 5000"_s, fx.mainPath(), u""
                                                   "INSERT INTO kashibo (AutoID, BOOK_ID, NAME_ID, kashiFlg) VALUES (700, 12, '100009', '1');"
                                                   "INSERT INTO kashibo (AutoID, BOOK_ID, NAME_ID, kashiFlg) VALUES (702, 14, '100009', '1');"
                                                   "INSERT INTO kashibo (AutoID, BOOK_ID, NAME_ID, kashiFlg) VALUES (701, 13, '100004', '1');"
                                                   "DELETE FROM kashibo WHERE AutoID IN (%1, %2, %3);"_s
                                                       .arg(records.at(3).second)
                                                       .arg(records.at(400).second)
                                                       .arg(records.last().second)});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);

        // The first 256 stay as they were read, including records[3] even though it was deleted;
        // 700 and 702 would fall among them and are not expected. The rest is what the file now
        // holds: without the two later deletes, with 701 added, and sorted the same way.
        QStringList expected;
        for (int i = 0; i < 256; ++i)
            expected << QString::number(records.at(i).second);
        QList<QPair<QString, int>> later = records.mid(256);
        later.removeOne(records.at(400));
        later.removeOne(records.last());
        later.append({u"10202"_s, 701});
        std::sort(later.begin(), later.end(), before);
        for (const auto &r : std::as_const(later))
            expected << QString::number(r.second);

        // Scrolled through to the end, as the librarian does.
        form.DBGrid1->scrollToBottom();
        QStringList shown;
        const int key = list->findField(u"autoID"_s);
        for (int pos = 0; pos < list->recordCount(); ++pos)
            shown << list->valueAt(pos, key).toString();
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
        // Lets queued events run before the footer and the row count are compared with the final
        // list.
        QCoreApplication::processEvents();
        QCOMPARE(form.DBGrid1->footerText(), QString::number(expected.size()));
        QCOMPARE(form.DBGrid1->model()->rowCount(), int(expected.size()));
        form.reject();
    }

    // The printout reads the records afresh in one go: what another PC changed since the list
    // was read is printed as it now stands.
    void printedListReadsTheRecordsAsTheyStand()
    {
        LendingFile t;
        QProcess shell;
        // Behind the open form, record 2 gets a new lending date and record 3 is deleted.
        shell.start(u"sqlite3"_s, {u"-cmd"_s, u".timeout 5000"_s, t.fx.mainPath(), u""
                                                     "UPDATE kashibo SET kashidashibi = '2024-06-03' WHERE AutoID = 2;"
                                                     "DELETE FROM kashibo WHERE AutoID = 3;"_s});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        const QString pdf = t.fx.root() + u"/kashibo.pdf"_s;
        exportPreviewsTo(t.fx.dialogs, pdf);
        button(t.form.get(), u"Button3"_s)->click();
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "no PDF written");
        // The printout shows record 2 with 2024/06/03 and no line for record 3. Afterwards the
        // list holds 13 records, one fewer than when it opened.
        QVERIFY(printed(text, u"0000016 エルマーのぼうけん 100001 山田花子 1 2024/06/03"_s));
        QVERIFY(!printed(text, u"0000017 モモ 100001 山田花子 2024/03/20"_s));
        QCOMPARE(t.list()->recordCount(), 13);
    }

    void searches_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("onLoanOnly");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("allRecords"); // after "しない": the same search without the choice
        const QString none;
        // Records of one user share one pupil number, so they come in AutoID order.
        QTest::newRow("user, open and finished") << u"Edit2"_s << u"100001"_s << false << u"2,3,8,13"_s << none << none;
        QTest::newRow("empty user field lists all") << u"Edit2"_s << none << false << kAllByPupilNumber << none << none;
        QTest::newRow("unknown user") << u"Edit2"_s << u"999999"_s << false << none << none << none;
        // Copy 15 is in records 1 and 14 (100002, 10102) and record 11 (100003, 10201), which
        // gives 1, 14, 11.
        QTest::newRow("book") << u"Edit1"_s << u"15"_s << false << u"1,14,11"_s << none << none;
        QTest::newRow("deleted copy") << u"Edit1"_s << u"99"_s << false << none << none << none;
        // A copy number that is not a number is refused with a message, and the list stays whole.
        QTest::newRow("book number not a number")
            << u"Edit1"_s << u"12a"_s << false << kAllByPupilNumber << u"図書番号は数字で入力してください。"_s << none;
        // These are the open loans in list order: 7 of the user without a number, then 2 and 13
        // (10101), 14 (10102) and 11 (10201).
        QTest::newRow("on loan only, all") << u"Edit1"_s << none << true << u"7,2,13,14,11"_s << none << kAllByPupilNumber;
        // The on-loan choice stays in force for the user search, so the finished records 3 and 8
        // drop out.
        QTest::newRow("on loan only, then a user")
            << u"Edit2"_s << u"100001"_s << true << u"2,13"_s << none << u"2,3,8,13"_s;
    }
    void searches()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(bool, onLoanOnly);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        QFETCH(QString, allRecords);
        LendingFile t;
        if (onLoanOnly) {
            // RadioGroup1_0 is the on-loan choice. The list is checked right after the click,
            // before any search.
            t.form->findChild<QRadioButton *>(u"RadioGroup1_0"_s)->click();
            QCOMPARE(listed(t.list()), u"7,2,13,14,11"_s);
        }
        t.searchFor(t.form->findChild<QLineEdit *>(edit), text);
        QCOMPARE(listed(t.list()), expected);
        QCOMPARE(t.fx.dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Enter is the search's, not the dialog's default button.
        QVERIFY(t.fx.dialogs.modalsShown.isEmpty());
        QVERIFY(t.form->isVisible());
        if (onLoanOnly) {
            // RadioGroup1_1 turns the choice off, and the same search then lists all its records
            // again.
            t.form->findChild<QRadioButton *>(u"RadioGroup1_1"_s)->click();
            QCOMPARE(listed(t.list()), allRecords);
        }
    }

    void filterRowNarrowsTheListAcrossSearches()
    {
        LendingFile t;
        // This is the grid's filter row for NAME_ID, applied by Return.
        auto *entry = t.form->findChild<QLineEdit *>(u"filter_NAME_ID"_s);
        QVERIFY(entry);
        entry->setFocus();
        QTest::keyClicks(entry, u"100001"_s);
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(listed(t.list()), u"2,3,8,13"_s);
        // Copy 17 is in records 3, 10 and 13. The NAME_ID filter still holds after the search, so
        // record 10 of 100003 is left out.
        t.searchFor(t.form->Edit1, u"17"_s);
        QCOMPARE(listed(t.list()), u"3,13"_s);
    }

    void closingAfterAChangeOpensTheReadjustment_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("readjust");
        // Only an edit or a delete sets changeMark and opens TCyosei on close; browsing and a new
        // record do not.
        QTest::newRow("browsing only") << u"browse"_s << false;
        QTest::newRow("return date edited") << u"edit"_s << true;
        QTest::newRow("record deleted") << u"delete"_s << true;
        QTest::newRow("record added") << u"add"_s << false;
    }
    void closingAfterAChangeOpensTheReadjustment()
    {
        QFETCH(QString, change);
        QFETCH(bool, readjust);
        LendingFile t;
        if (change == u"browse"_s) {
            // Moving to the last record and back counts only as browsing.
            t.form->DBNavigator1->click(DataNavigator::Last);
            t.form->DBNavigator1->click(DataNavigator::First);
        } else if (change == u"edit"_s) {
            QVERIFY(t.typeInto(2, u"henkyakubi"_s, u"2024/04/09"_s));
            t.form->DBGrid1->setCurrentIndex(t.model()->index(0, 0)); // leaving the row writes it
            // The date is stored as 2024-04-09 but shown as 2024/04/09.
            QCOMPARE(one(u"SELECT henkyakubi FROM kashibo WHERE AutoID = 2"_s), u"2024-04-09"_s);
            QCOMPARE(t.cell(2, u"henkyakubi"_s), u"2024/04/09"_s);
        } else if (change == u"delete"_s) {
            t.form->DBGrid1->setCurrentIndex(t.model()->index(t.rowOf(5), 0));
            // The confirm answer is set before the click that asks the question.
            t.fx.dialogs.answerConfirm(true);
            t.form->DBNavigator1->click(DataNavigator::Delete);
            QCOMPARE(t.fx.dialogs.lastText(), u"レコードを削除しますか？"_s);
            // Record 5 is gone from the file at once, and the footer counts 13.
            QCOMPARE(remaining(), u"1,2,3,4,6,7,8,9,10,11,12,13,14"_s);
            QCOMPARE(t.form->DBGrid1->footerText(), u"13"_s);
        } else {
            // The new record is filled in but not posted here; the check after closing finds it
            // written as AutoID 15.
            t.form->DBNavigator1->click(DataNavigator::Insert);
            t.list()->setValue(u"BOOK_ID"_s, 17);
            t.list()->setValue(u"NAME_ID"_s, u"100004"_s);
        }
        QVERIFY(t.fx.dialogs.modalsShown.isEmpty());
        QCOMPARE(t.form->changeMark(), readjust);
        // Closing shuts the data set. TCyosei opens as a modal only when changeMark was on.
        button(t.form.get(), u"CloseButton"_s)->click();
        QVERIFY(!t.form->isVisible());
        QVERIFY(!t.list()->isActive());
        QCOMPARE(t.fx.dialogs.modalsShown, readjust ? QStringList{u"TCyosei"_s} : QStringList());
        if (change == u"add"_s)
            QCOMPARE(one(u"SELECT BOOK_ID || ' ' || NAME_ID FROM kashibo WHERE AutoID = 15"_s), u"17 100004"_s);
    }

    void editedNumbersShowTheirCopyAndUser()
    {
        LendingFile t;
        // Both cells of record 3 are written when the row is left. The looked-up cells then show
        // copy 18's title and user 100004's name.
        QVERIFY(t.typeInto(3, u"BOOK_ID"_s, u"18"_s));
        QVERIFY(t.typeInto(3, u"NAME_ID"_s, u"100004"_s));
        t.form->DBGrid1->setCurrentIndex(t.model()->index(0, 0));
        QCOMPARE(one(u"SELECT BOOK_ID || ' ' || NAME_ID FROM kashibo WHERE AutoID = 3"_s), u"18 100004"_s);
        QCOMPARE(t.cell(3, u"syomei2"_s), u"かいけつゾロリ"_s);
        QCOMPARE(t.cell(3, u"NAME"_s), u"田中三郎"_s);
        // The copy's and the user's cells are not edited here.
        const QModelIndex title = t.model()->index(t.rowOf(3), 1);
        QVERIFY(!(t.model()->flags(title) & Qt::ItemIsEditable));
    }

    void orphanDelete_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("expected");
        // Record 6 is the only finished record of the deleted user 100009. Record 7 is still on
        // loan and stays, and record 5 stays too because its user exists, even though its copy is
        // gone.
        QTest::newRow("yes: finished records of deleted users go") << true << u"1,2,3,4,5,7,8,9,10,11,12,13,14"_s;
        QTest::newRow("no") << false << u"1,2,3,4,5,6,7,8,9,10,11,12,13,14"_s;
    }
    void orphanDelete()
    {
        QFETCH(bool, yes);
        QFETCH(QString, expected);
        LendingFile t;
        // The list is left on its last record, so recNo 0 after a yes shows it back on its first
        // record.
        t.form->DBNavigator1->click(DataNavigator::Last);
        t.fx.dialogs.answerConfirm(yes);
        // Button4 states what it will delete and asks once; the answer set just above decides.
        button(t.form.get(), u"Button4"_s)->click();
        QCOMPARE(t.fx.dialogs.texts(), QStringList{u"利用者のいない貸出簿データを削除します。"_s});
        QCOMPARE(remaining(), expected);
        QCOMPARE(t.list()->recordCount(), expected.count(u',') + 1);
        if (yes)
            QCOMPARE(t.list()->recNo(), 0);
        QVERIFY(!t.form->changeMark());
    }

    void periodDelete_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("expected");
        // By lending date within April, records 1, 6 and 10 go. Record 2 (on loan) stays, and so
        // does record 4, lent on 04/10 with no kashiFlg.
        QTest::newRow("by lending date")
            << 0 << true << u"貸出日 2024/04/01～2024/04/30までのデータを削除します。"_s << u"2,3,4,5,7,8,9,11,12,13,14"_s;
        // By return date within April, records 1, 3, 6 and 10 go. Record 4, returned on 04/30 but
        // with no kashiFlg, stays.
        QTest::newRow("by return date")
            << 1 << true << u"返却日 2024/04/01～2024/04/30までのデータを削除します。"_s << u"2,4,5,7,8,9,11,12,13,14"_s;
        QTest::newRow("answered no")
            << 1 << false << u"返却日 2024/04/01～2024/04/30までのデータを削除します。"_s
            << u"1,2,3,4,5,6,7,8,9,10,11,12,13,14"_s;
    }
    void periodDelete()
    {
        QFETCH(int, choice);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QString, expected);
        LendingFile t;
        QString title;
        QDate shownFrom, shownTo;
        int result = -1;
        // The dialog is driven from inside: its default dates are noted, the choice and range are
        // set, the confirm answer is set, and Button1 is clicked. The dialog's result then becomes
        // the modal's result.
        t.fx.dialogs.onModal(u"TkashiboDEL"_s, [&](QDialog *d) {
            auto *dlg = qobject_cast<TkashiboDEL *>(d);
            title = dlg->windowTitle();
            shownFrom = dlg->DateEdit1->date();
            shownTo = dlg->DateEdit2->date();
            dlg->setChoice(choice);
            dlg->DateEdit1->setDate(QDate(2024, 4, 1));
            dlg->DateEdit2->setDate(QDate(2024, 4, 30));
            t.fx.dialogs.answerConfirm(yes);
            button(dlg, u"Button1"_s)->click();
            result = dlg->result();
            return result;
        });
        button(t.form.get(), u"Button1"_s)->click();
        QCOMPARE(title, u"期日の範囲"_s);
        // Both dates open on today's date.
        QCOMPARE(shownFrom, kToday);
        QCOMPARE(shownTo, kToday);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{question});
        // The dialog ends accepted whether the delete question was answered yes or no.
        QCOMPARE(result, int(QDialog::Accepted));
        // The chosen range is left in RengeFrom and RengeTo as slash-formatted dates.
        QCOMPARE(RengeFrom + RengeTo, u"2024/04/012024/04/30"_s);
        QCOMPARE(remaining(), expected);
        QCOMPARE(t.list()->recordCount(), expected.count(u',') + 1); // the list is read again
        QVERIFY(!t.form->changeMark());
    }

    void printedListHoldsTheRowsAsListed()
    {
        LendingFile t;
        // Only 100001's records are listed, so only theirs may be printed.
        t.searchFor(t.form->Edit2, u"100001"_s);
        const QString pdf = t.fx.root() + u"/kashibo.pdf"_s;
        exportPreviewsTo(t.fx.dialogs, pdf);
        QCOMPARE(button(t.form.get(), u"Button3"_s)->text(), u"印刷"_s);
        button(t.form.get(), u"Button3"_s)->click();
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "no PDF written");
        // The heading with today's date comes first in the PDF text.
        QCOMPARE(printedAt(text, u"図書の貸出簿一覧 2025/05/20"_s), 0);
        QVERIFY(printed(text, u"図書番号 図書名 個人番号 氏名 貸出中 貸出日 返却日 返却予定日"_s));
        // Copy numbers are printed padded to seven digits. Record 2 has no return date, so its due
        // date follows its lending date directly.
        QVERIFY(printed(text, u"0000016 エルマーのぼうけん 100001 山田花子 1 2024/04/02 2024/04/09"_s));
        // Record 3 was lent on 03/20, returned on 04/01 and due on 03/27.
        QVERIFY(printed(text, u"0000017 モモ 100001 山田花子 2024/03/20 2024/04/01 2024/03/27"_s));
        QVERIFY(printed(text, u"0000012 ぐりとぐら"_s));
        QVERIFY(!printed(text, u"佐藤"_s));
        QVERIFY(pdfCompact(text).endsWith(u"1"_s));
        // After printing, the list stands on its first record.
        QCOMPARE(t.list()->recNo(), 0);
    }

    void purge_data()
    {
        QTest::addColumn<QDate>("upTo"); // invalid: left as the form shows it
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("expected");
        // Left at 1990/01/01, the purge takes records 8 and 9, lent on 1989-12-31 and 1990-01-01;
        // every later record stays.
        QTest::newRow("date left at 1990/01/01") << QDate() << true << u"1,2,3,4,5,6,7,10,11,12,13,14"_s;
        // Up to today, every record not on loan goes, including 4 with its NULL flag and 5 and 6
        // of the deleted copy and user. The open loans 2, 7, 11, 13 and 14 stay.
        QTest::newRow("today: every finished record") << kToday << true << u"2,7,11,13,14"_s;
        QTest::newRow("answered no") << kToday << false << u"1,2,3,4,5,6,7,8,9,10,11,12,13,14"_s;
    }
    void purge()
    {
        QFETCH(QDate, upTo);
        QFETCH(bool, yes);
        QFETCH(QString, expected);
        Fixture fx;
        Clock::set(QDateTime(kToday, QTime(10, 0)));
        fx.openDatabases();
        seed();
        Tkoushin3 form;
        form.show();
        // The purge form has no title and opens with its date on 1990/01/01.
        QCOMPARE(form.windowTitle(), QString());
        QCOMPARE(form.DateEdit1->date(), QDate(1990, 1, 1));
        if (upTo.isValid())
            form.DateEdit1->setDate(upTo);
        fx.dialogs.answerConfirm(yes);
        button(&form, u"Button1"_s)->click();
        QCOMPARE(fx.dialogs.texts(), QStringList{u"実行してもいいですか。"_s});
        QCOMPARE(remaining(), expected);
        // After a yes, the readjustment opens as a modal; after a no, nothing further opens.
        QCOMPARE(fx.dialogs.modalsShown, yes ? QStringList{u"TCyosei"_s} : QStringList());
        // Either answer closes the form as accepted.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    // A record that cannot be read ends the purge: it is told once with its cause, nothing is
    // deleted, and the readjustment, which would follow a purge that did not happen, is not opened.
    void damagedRecordStopsThePurge()
    {
        Fixture fx;
        Clock::set(QDateTime(kToday, QTime(10, 0)));
        fx.openDatabases();
        seed();
        const QString before = remaining();
        // The main connection is closed while the file itself is damaged; the form then works on
        // the damaged file.
        DM->FDConnectionMain.close();
        QString why;
        // Record 9 is damaged, and a purge up to today would delete it.
        QVERIFY2(damageRecord(fx.mainPath(), u"kashibo"_s, 9, &why), qPrintable(why));
        Tkoushin3 form;
        form.show();
        form.DateEdit1->setDate(kToday);
        fx.dialogs.answerConfirm(true);
        button(&form, u"Button1"_s)->click();
        QCOMPARE(fx.dialogs.modalsShown, QStringList());
        // Two messages appear: the purge's question, then the error.
        QCOMPARE(fx.dialogs.shown.size(), 2);
        QCOMPARE(fx.dialogs.shown.last().kind, Dialogs::Kind::Error);
        const QString said = fx.dialogs.lastText();
        QVERIFY2(said.startsWith(u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                                 "\n\n詳細: "_s),
                 qPrintable(said));
        // No transaction is left open, and every record is still in the file.
        QVERIFY(!DM->FDConnectionMain.inTransaction());
        QCOMPARE(remaining(), before);
        QVERIFY(!form.isVisible());
    }

    void doubleLoanCheck_data()
    {
        QTest::addColumn<bool>("doubleLoan");
        QTest::newRow("copy 15 lent twice") << true;
        QTest::newRow("no double loans") << false;
    }
    void doubleLoanCheck()
    {
        QFETCH(bool, doubleLoan);
        Fixture fx;
        fx.openDatabases();
        seed();
        // Clearing record 14's flag leaves copy 15 with only record 11 open, so no copy is lent
        // twice.
        if (!doubleLoan)
            exec(u"UPDATE kashibo SET kashiFlg = '' WHERE AutoID = 14"_s);
        TMain main;
        QStringList rows, titles;
        QString caption;
        // The check's list is read inside the modal handler, while its form is still open.
        fx.dialogs.onModal(u"Tkashibo_chk"_s, [&](QDialog *d) {
            auto *form = qobject_cast<Tkashibo_chk *>(d);
            caption = form->windowTitle();
            QAbstractItemModel *m = form->DBGrid1->model();
            for (int c = 0; c < m->columnCount(); ++c)
                titles << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                rows << cells.join(u'|');
            }
            return int(QDialog::Accepted);
        });
        main.findChild<QPushButton *>(u"KashiboChkButton"_s)->click();
        if (doubleLoan) {
            QCOMPARE(fx.dialogs.modalsShown, QStringList{u"Tkashibo_chk"_s});
            QCOMPARE(caption, u"kashibo_chk"_s);
            QCOMPARE(titles, (QStringList{u"件数"_s, u"図書番号"_s, u"書名"_s}));
            // The check shows one row: copy 15 with two open loans.
            QCOMPARE(rows, QStringList{u"2|15|はらぺこあおむし"_s});
            QVERIFY(fx.dialogs.texts().isEmpty());
        } else {
            QVERIFY(fx.dialogs.modalsShown.isEmpty());
            QCOMPARE(fx.dialogs.texts(), QStringList{u"点検の結果問題ありません。"_s});
        }
        // No check form remains as a child of the main window after the run.
        QVERIFY(main.findChildren<Tkashibo_chk *>().isEmpty());
    }

    void readjustment_data()
    {
        QTest::addColumn<bool>("run");
        QTest::newRow("run") << true;
        QTest::newRow("cancelled") << false;
    }
    void readjustment()
    {
        QFETCH(bool, run);
        // Notes whether the transaction is still open when the end message comes: it must not be,
        // or every other PC's lend fails while the message waits.
        struct Watch : ScriptedDialogs
        {
            bool openAtMessage = false;
            void information(QWidget *p, const QString &text, const QString &caption) override
            {
                openAtMessage = DM->FDConnectionMain.inTransaction();
                ScriptedDialogs::information(p, text, caption);
            }
        };
        Fixture fx;
        fx.openDatabases();
        seed();
        // The messages below are read from this object, not from fx.dialogs.
        Watch dialogs;
        // Builds three strings: each copy as id:lent-flag reserved-flag with '-' for NULL, each
        // user's stored count, and the records' seitoNo in AutoID order.
        const auto state = [] {
            return QStringList{
                one(u"SELECT group_concat(v) FROM (SELECT BOOK_ID || ':' || ifnull(kashidashiF, '-') || ifnull(yoyakuF, '-')"
                    " AS v FROM Book ORDER BY BOOK_ID)"_s),
                one(u"SELECT group_concat(v) FROM (SELECT NAME_ID || ':' || ifnull(mihenkyakuSU, '-') AS v FROM Name"
                    " ORDER BY NAME_ID)"_s),
                one(u"SELECT group_concat(seitoNo) FROM (SELECT seitoNo FROM kashibo ORDER BY AutoID)"_s)};
        };
        // Before the run the copies read 12:10, 13:11, 15:01, 16:00, 17:00 and 18:-0, with counts
        // 0, 3, - and 5. The run must give 12:01 (no open loan, reserved), 13:00, 15:10 to 17:10,
        // 18:10 (through record 7), counts 2, 1, 1 and 0, and 10102 in place of record 1's 00000.
        const QStringList before = state();
        TCyosei form;
        form.show();
        QCOMPARE(form.windowTitle(), u"Cyosei"_s);
        // Button1 runs the readjustment; CancelButton closes the form without changing anything.
        button(&form, run ? u"Button1"_s : u"CancelButton"_s)->click();
        QVERIFY(!form.isVisible());
        if (!run) {
            QCOMPARE(state(), before);
            QVERIFY(dialogs.texts().isEmpty());
            return;
        }
        // The end message text ends with a space.
        QCOMPARE(dialogs.texts(), QStringList{u"貸出簿調整が終わりました。 "_s});
        // The transaction must already be closed when the end message shows.
        QVERIFY(!dialogs.openAtMessage);
        QVERIFY(!DM->FDConnectionMain.inTransaction());
        // On loan: 15, 16 and 17, and 18 whose borrower no longer exists; reserved: 12 only, not 13
        // of the same ISBN. Counts on loan whatever was stored; pupil numbers from the users, those
        // of deleted users kept.
        QCOMPARE(state(), (QStringList{u"12:01,13:00,15:10,16:10,17:10,18:10"_s, u"100001:2,100002:1,100003:1,100004:0"_s,
                                       u"10102,10101,10101,10201,10102,99999,99999,10101,10102,10201,10201,10201,10101,10102"_s}));
    }

    // Another PC's counter lends while the readjustment holds the file: it waits for the
    // readjustment's commit and goes through.
    void counterOfAnotherPcWaitsForTheReadjustment()
    {
        Fixture fx;
        fx.openDatabases();
        seed();
        Db::Connection &c = DM->FDConnectionMain;
        QProcess other;
        {
            Db::Transaction tr(c);
            ReadjustLendingRecords(c);
            // LBX_COUNTER_PC lends copy 12 to 100004 from another process on the same data folder
            // while this connection holds the transaction.
            other.start(QStringLiteral(LBX_COUNTER_PC), {u"lend"_s, fx.dataDir, u"100004"_s, u"12"_s});
            QVERIFY(other.waitForStarted());
            QVERIFY(!other.waitForFinished(1500)); // it meets the held file and waits
            tr.commit();
        }
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), u"lent 1 refused 0"_s);
        QVERIFY(!other.readAllStandardError().contains("locked"));
        QCOMPARE(one(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = 12 AND NAME_ID = '100004' AND kashiFlg = '1'"_s),
                 u"1"_s);
        // The count is 1: the readjustment's 0 for 100004 plus this loan.
        QCOMPARE(one(u"SELECT mihenkyakuSU FROM Name WHERE NAME_ID = '100004'"_s), u"1"_s);
    }

    // A record that cannot be read, met at a later row of a read whose first rows are fine: on
    // opening, and past the first part of the list when it is printed or exported, which read
    // every record again. The list reads a user's records together, one user after another; the
    // damaged record is the third user's. It is told once with its cause, not taken for the end
    // of the records: nothing is printed or exported, the wait cursor is back, and the file
    // still closes.
    void damagedRecordIsTold_data()
    {
        QTest::addColumn<QString>("action"); // open, print, export
        QTest::addColumn<int>("more");       // records more of the first user, listed before the others
        QTest::addColumn<QString>("message"); // how the error begins
        const QString damaged = u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"_s;
        // On opening the list steps over it: its other records are listed, and the list says so.
        QTest::newRow("opening") << u"open"_s << 0 << u"一覧の一部の行を読み込めませんでした。\n"_s + damaged;
        QTest::newRow("印刷: a record past the first part") << u"print"_s << 300 << damaged;
        QTest::newRow("Excel: a record past the first part")
            << u"export"_s << 300 << u"Excelに出力するファイルを書き出せませんでした。\r\n"_s + damaged;
    }
    void damagedRecordIsTold()
    {
        QFETCH(QString, action);
        QFETCH(int, more);
        QFETCH(QString, message);
        Fixture fx;
        Clock::set(QDateTime(kToday, QTime(10, 0)));
        fx.openDatabases();
        seed();
        // With more = 300 the bound is 314, so records 15 to 314 all belong to 100001, giving that
        // user 304 records. Damaged record 11 of 100003 then comes after 312 others: 6 and 7, the
        // 304 of 100001, the four of 100002, then 4 and 10.
        if (more > 0)
            exec(u"WITH RECURSIVE n(i) AS (SELECT 15 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                 " INSERT INTO kashibo (AutoID, BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakubi, kashiFlg)"
                 " SELECT i, 16, '100001', '10101', '2024-06-01', '2024-06-08', '' FROM n"_s,
                 {14 + more});
        const QString before = remaining();
        DM->FDConnectionMain.close();
        QString why;
        QVERIFY2(damageRecord(fx.mainPath(), u"kashibo"_s, 11, &why), qPrintable(why)); // of user 100003
        // shell.calls must stay empty, meaning nothing was handed to the shell to open.
        ShellRecorder shell;
        const QString pdf = fx.root() + u"/kashibo.pdf"_s;
        exportPreviewsTo(fx.dialogs, pdf);
        // Only error messages are counted, so the export's confirm question is not one of them.
        const auto errors = [&fx] {
            QStringList e;
            for (const auto &s : fx.dialogs.shown)
                if (s.kind == Dialogs::Kind::Error)
                    e << s.text;
            return e;
        };

        Tkashibo form;
        form.show();
        // When the damaged record lies past the first part, opening the list raises no error.
        if (action != u"open"_s)
            QCOMPARE(errors(), QStringList()); // the first part of the list reads as usual
        if (action == u"print"_s) {
            button(&form, u"Button3"_s)->click();
        } else if (action == u"export"_s) {
            fx.dialogs.answerConfirm(true);
            button(&form, u"Button2"_s)->click();
        }

        // The error may come after the click returns, so the test waits for it.
        QTRY_COMPARE(errors().size(), 1);
        const QStringList said = errors();
        QVERIFY2(said.first().startsWith(message), qPrintable(said.first()));
        QVERIFY2(said.first().contains(u"\n\n詳細: "_s), qPrintable(said.first()));
        // The wait cursor is gone, no PDF or Documents file was written, and nothing was opened.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(shell.calls.isEmpty());
        QCOMPARE(QDir(fx.homeDir + u"/Documents"_s).entryList(QDir::Files), QStringList());
        form.reject();
        QVERIFY(!form.isVisible());
        // Closing the form tells nothing more, and no record was lost.
        QCOMPARE(errors().size(), 1);
        QCOMPARE(remaining(), before);
    }

    // A lending record that cannot be read stops the readjustment before anything stays written,
    // and the librarian reads the cause in Japanese.
    void damagedRecordStopsTheReadjustment()
    {
        Fixture fx;
        fx.openDatabases();
        seed();
        // Reads the copies' flags and the users' stored counts, joined into one string to compare
        // before and after.
        const auto state = []() -> QString {
            return one(u"SELECT group_concat(kashidashiF || yoyakuF) FROM Book"_s)
                + one(u"SELECT group_concat(ifnull(mihenkyakuSU, '-')) FROM Name"_s);
        };
        const QString before = state();
        DM->FDConnectionMain.close();
        QString why;
        // Damages lending record 5.
        QVERIFY2(damageRecord(fx.mainPath(), u"kashibo"_s, 5, &why), qPrintable(why));
        TCyosei form;
        form.show();
        button(&form, u"Button1"_s)->click();
        // Exactly one message appears, an error, starting with the readjustment's own sentence and
        // followed by the damage text.
        QCOMPARE(fx.dialogs.shown.size(), 1);
        QCOMPARE(fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        const QString said = fx.dialogs.shown.first().text;
        QVERIFY2(said.startsWith(u"貸出簿調整が出来ませんでした。データは調整前の状態のままです。\n\n"
                                 "データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                                 "\n\n詳細: database disk image is malformed"_s),
                 qPrintable(said));
        // Nothing stays open or written: no transaction, and the flags and counts are as before.
        QVERIFY(!DM->FDConnectionMain.inTransaction());
        QCOMPARE(state(), before);
        QVERIFY(form.isVisible());
        form.reject();
    }

    void failedReadjustmentLeavesEverythingAsItWas()
    {
        Fixture fx;
        fx.openDatabases();
        seed();
        exec(u"DROP TABLE yoyaku"_s); // the last step fails
        // Reads the flags, the counts and the records' seitoNo, which the readjustment test sees
        // it rewrite; all must be unchanged after the failure.
        const QString before = one(u"SELECT group_concat(kashidashiF || yoyakuF) FROM Book"_s)
            + one(u"SELECT group_concat(ifnull(mihenkyakuSU, '-')) FROM Name"_s)
            + one(u"SELECT group_concat(seitoNo) FROM kashibo"_s);
        TCyosei form;
        form.show();
        button(&form, u"Button1"_s)->click();
        QCOMPARE(fx.dialogs.shown.size(), 1);
        QCOMPARE(fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        QVERIFY(fx.dialogs.shown.first().text.startsWith(u"貸出簿調整が出来ませんでした。"_s));
        QVERIFY(!DM->FDConnectionMain.inTransaction());
        QCOMPARE(one(u"SELECT group_concat(kashidashiF || yoyakuF) FROM Book"_s)
                     + one(u"SELECT group_concat(ifnull(mihenkyakuSU, '-')) FROM Name"_s)
                     + one(u"SELECT group_concat(seitoNo) FROM kashibo"_s),
                 before);
        // On failure the form stays open.
        QVERIFY(form.isVisible());
        form.reject();
    }
};

LBX_TEST(TestLendingRecords);
#include "TestLendingRecords.moc"
