// The book form's list page: selections and searches, flags changed in place, the jump to the
// record page, the column dialog and the spreadsheet export.
#include "DamagedRecord.h"
#include "Fixture.h"
#include "ShellRecorder.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_List.h"
#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the single value of a query on the main connection.
QVariant one(const QString &sql) { return DM->FDConnectionMain.scalar(sql); }

// The text expected for a damaged main file; each damage test appends it to the message of the
// action that failed.
const QString kDamaged = u"データファイルが壊れています。最後に取ったバックアップから戻すか、「データテーブルの修復」を実行してください。"
                         "\n\n詳細: database disk image is malformed"_s;

// id, series, title, subtitle, ISBN, not for loan, discarded, on loan, reserved
struct Copy
{
    int id;
    QString series, title, subtitle, isbn;
    int kintai, haiki, kashidashi, yoyaku;
};

// The flags and words behind the selection rows: discarded 1, 2 and 6; not for loan 3; on loan 4;
// reserved 5; まんが in the series of 1, the subtitle of 2 and the title of 4.
const QList<Copy> kCatalogue{
    {1, u"学習まんが"_s, u"日本の歴史"_s, {}, u"9784001234567"_s, 0, 1, 0, 0},
    {2, {}, u"宇宙"_s, u"まんがで読む"_s, u"9784012345678"_s, 0, 1, 0, 0},
    {3, {}, u"星の王子さま"_s, {}, u"978405123456"_s, 1, 0, 0, 0},
    {4, {}, u"まんが入門"_s, {}, u"9784101092058"_s, 0, 0, 1, 0},
    {5, {}, u"100%ジュース"_s, {}, u"4001"_s, 0, 0, 0, 1},
    {6, {}, u"100円ショップ"_s, {}, {}, 0, 1, 0, 0},
    {7, {}, u"A_B"_s, {}, {}, 0, 0, 0, 0},
    {8, {}, u"AxB"_s, {}, {}, 0, 0, 0, 0},
    {9, {}, u"Don't panic"_s, {}, {}, 0, 0, 0, 0},
};

struct Page
{
    Fixture fx;
    std::unique_ptr<TFBOOK> f;
    TFBOOKListPage *list = nullptr;

    Page()
    {
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        fx.openDatabases();
        // Empty series, subtitle and ISBN are stored as NULL rather than as empty text.
        for (const Copy &c : kCatalogue)
            DM->FDConnectionMain.exec(
                u"INSERT INTO Book (BOOK_ID, syomei1, syomei2, syomei3, ISBN, kintaiF, haikiF, kashidashiF, yoyakuF,"
                " heikaF, tenkenF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"_s,
                {c.id, c.series.isEmpty() ? QVariant() : QVariant(c.series), c.title,
                 c.subtitle.isEmpty() ? QVariant() : QVariant(c.subtitle), c.isbn.isEmpty() ? QVariant() : QVariant(c.isbn),
                 c.kintai, c.haiki, c.kashidashi, c.yoyaku});
        // The discarded copies get a discard date, so "undiscard, no" can see it kept and
        // "undiscard, yes" see it cleared.
        DM->FDConnectionMain.exec(u"UPDATE Book SET haiki_date = '2024-03-01' WHERE haikiF = 1"_s);
    }
    ~Page()
    {
        // An opened form is accepted before it and the fixture are destroyed.
        if (f)
            f->accept();
    }
    // The form opened, the list page selected as a user would.
    TFBOOKListPage &open()
    {
        f = std::make_unique<TFBOOK>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the book form did not become active");
        // Index 1 of PageControl1 is the list page, which is then found as the form's
        // TFBOOKListPage child.
        f->PageControl1->setCurrentIndex(1);
        list = f->findChild<TFBOOKListPage *>();
        return *list;
    }
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        // selectAll makes the new text replace the old.
        e->selectAll();
        // Key events carrying the text stand for the input method.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(e, &press);
        // Return runs the search on the text now in the field.
        QTest::keyClick(e, Qt::Key_Return);
    }
    QStringList listed() const
    {
        QStringList ids;
        // The first column of each model row, in the order the grid shows them.
        QAbstractItemModel *m = list->DBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            ids << m->index(r, 0).data().toString();
        return ids;
    }
    int column(const QString &field) const { return list->DBGrid1->dataModel()->columnOf(field); }
    void clickCell(int row, const QString &field, bool onCheck = false)
    {
        DataGrid *g = list->DBGrid1;
        const QModelIndex idx = g->model()->index(row, column(field));
        // A row out of view has no visible rectangle, so it is scrolled to first.
        g->scrollTo(idx);
        QRect r = g->visualRect(idx);
        if (onCheck) {
            QStyleOptionViewItem opt;
            opt.initFrom(g);
            opt.rect = r;
            opt.features = QStyleOptionViewItem::HasCheckIndicator;
            // With onCheck the click lands on the style's check indicator inside the cell, which
            // is what toggles a flag; otherwise it goes to the cell's centre.
            r = g->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, g);
        }
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }
};

// damageCatalogue checks that the damaged page holds more than 5 and fewer than 100 of these
// copies.
constexpr int kCopies = 3000;

// A full catalogue of kCopies copies with one damaged page of Book; lost receives its copies.
void damageCatalogue(Page &t, PageDamage damage, QList<qint64> *lost)
{
    {
        Db::Transaction tx(DM->FDConnectionMain);
        // Numbers continue after the nine copies of kCatalogue, up to kCopies.
        for (int id = int(kCatalogue.size()) + 1; id <= kCopies; ++id)
            DM->FDConnectionMain.exec(
                u"INSERT INTO Book (BOOK_ID, syomei1, syomei2, cyosya1, syuppansya, ISBN, kintaiF, haikiF,"
                " kashidashiF, yoyakuF, heikaF, tenkenF) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0)"_s,
                {id, u"かがくのとも傑作集 第%1巻"_s.arg(id % 40), u"本%1 どうぶつのくらしとしぜんのふしぎ"_s.arg(id),
                 u"著者名 %1"_s.arg(id % 97), u"福音館書店"_s, u"97848340%1"_s.arg(id, 4, 10, QChar(u'0'))});
        tx.commit();
    }
    // The connection is closed before the file's bytes are changed, so it reads the damaged page
    // afresh when next used.
    DM->FDConnectionMain.close();
    QString why;
    QVERIFY2(damageLeafPage(t.fx.mainPath(), u"Book"_s, damage, lost, &why), qPrintable(why));
    // One page lost: more than 5 and fewer than 100 copies, neither none nor most of the
    // catalogue.
    QVERIFY2(lost->size() > 5 && lost->size() < 100, qPrintable(QString::number(lost->size())));
}

} // namespace

class TestBookList : public QObject
{
    Q_OBJECT
private slots:
    void selectionsAndSearches_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("listed");
        using S = TFBOOKListPage::Selection;
        QTest::newRow("指定なし") << int(S::All) << QString() << QString() << u"1,2,3,4,5,6,7,8,9"_s;
        QTest::newRow("禁帯図書") << int(S::NotForLoan) << QString() << QString() << u"3"_s;
        QTest::newRow("廃棄図書") << int(S::Discarded) << QString() << QString() << u"1,2,6"_s;
        // Held includes the copies on loan (4), reserved (5) and not for loan (3); only the
        // discarded are left out.
        QTest::newRow("現有図書: on loan and not for loan too")
            << int(S::Held) << QString() << QString() << u"3,4,5,7,8,9"_s;
        QTest::newRow("貸出中図書") << int(S::OnLoan) << QString() << QString() << u"4"_s;
        QTest::newRow("予約中図書") << int(S::Reserved) << QString() << QString() << u"5"_s;
        QTest::newRow("title in any of the three") << int(S::All) << u"まんが"_s << QString() << u"1,2,4"_s;
        QTest::newRow("discarded with まんが") << int(S::Discarded) << u"まんが"_s << QString() << u"1,2"_s;
        // "100%" matches only copy 5: the percent sign is not a wildcard, or 100円ショップ (6) would
        // match too.
        QTest::newRow("% is a character") << int(S::All) << u"100%"_s << QString() << u"5"_s;
        // Likewise "A_B" finds copy 7 but not AxB (8).
        QTest::newRow("_ is a character") << int(S::All) << u"A_B"_s << QString() << u"7"_s;
        QTest::newRow("apostrophe") << int(S::All) << u"Don't"_s << QString() << u"9"_s;
        // A prefix of the ISBN: copy 3 has 12 digits and still matches; copy 4's 97841… does not.
        QTest::newRow("ISBN beginning, 12 or 13 stored") << int(S::All) << QString() << u"97840"_s << u"1,2,3"_s;
        QTest::newRow("ISBN and title") << int(S::All) << u"まんが"_s << u"97840"_s << u"1,2"_s;
        QTest::newRow("nothing") << int(S::Discarded) << u"100%"_s << QString() << QString();
    }
    void selectionsAndSearches()
    {
        QFETCH(int, selection);
        QFETCH(QString, title);
        QFETCH(QString, isbn);
        QFETCH(QString, listed);
        Page t;
        TFBOOKListPage &p = t.open();
        QCOMPARE(p.selection(), int(TFBOOKListPage::All));
        // The radio buttons are named RadioGroup5_ followed by the selection's number.
        p.RadioGroup5->findChild<QRadioButton *>(u"RadioGroup5_%1"_s.arg(selection))->click();
        if (!title.isEmpty())
            t.type(p.Edit5, title);
        if (!isbn.isEmpty())
            t.type(p.Edit2, isbn);
        QCOMPARE(t.listed().join(u','), listed);
        // The footer counts the rows: "1,2,6" has two commas, so 3; an empty list gives 0.
        QCOMPARE(p.DBGrid1->footerText(), QString::number(listed.isEmpty() ? 0 : listed.count(u',') + 1));
        QVERIFY(t.fx.dialogs.texts().isEmpty());

        // "選択／解除" lists every copy and keeps what was chosen and typed.
        QTest::mouseClick(p.Button27, Qt::LeftButton);
        QCOMPARE(t.listed().size(), kCatalogue.size());
        QCOMPARE(p.Edit5->text(), title);
        QCOMPARE(p.selection(), selection);
    }

    void pageSelectionReadsTheCatalogueAgain()
    {
        Page t;
        TFBOOKListPage &p = t.open();
        // Selection 2 lists the discarded copies, 1, 2 and 6.
        p.RadioGroup5->findChild<QRadioButton *>(u"RadioGroup5_2"_s)->click();
        t.f->PageControl1->setCurrentIndex(0);
        // Copy 9 is discarded while the record page is shown; coming back to the list shows it, so
        // the list is read again rather than kept.
        DM->FDConnectionMain.exec(u"UPDATE Book SET haikiF = 1 WHERE BOOK_ID = 9"_s);
        t.f->PageControl1->setCurrentIndex(1);
        QCOMPARE(t.listed(), (QStringList{u"1"_s, u"2"_s, u"6"_s, u"9"_s}));
    }

    void flagChange_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("stored"); // kintaiF|haikiF|haiki_date
        QTest::newRow("not for loan, yes") << 4 << u"kintaiF"_s << true << true << u"襟帯図書に　変更しますか。"_s
                                          << u"1|0|-"_s;
        QTest::newRow("not for loan, no") << 4 << u"kintaiF"_s << true << false << u"襟帯図書に　変更しますか。"_s
                                         << u"0|0|-"_s;
        QTest::newRow("loanable again, yes") << 3 << u"kintaiF"_s << true << true << u"襟帯設定を解除しますか。"_s
                                            << u"0|0|-"_s;
        QTest::newRow("loanable again, no") << 3 << u"kintaiF"_s << true << false << u"襟帯設定を解除しますか。"_s
                                           << u"1|0|-"_s;
        QTest::newRow("discard, yes") << 4 << u"haikiF"_s << true << true << u"廃棄図書に　変更しますか。"_s
                                     << u"0|1|2025-05-20"_s;
        QTest::newRow("discard, no") << 4 << u"haikiF"_s << true << false << u"廃棄図書に　変更しますか。"_s
                                    << u"0|0|-"_s;
        const QString undo = u"廃棄設定を解除しますか。解除する場合は廃棄日も削除されます。"_s;
        QTest::newRow("undiscard, yes") << 2 << u"haikiF"_s << true << true << undo << u"0|0|-"_s;
        QTest::newRow("undiscard, no") << 2 << u"haikiF"_s << true << false << undo << u"0|1|2024-03-01"_s;
        // With the grid read-only the click asks nothing and stores nothing.
        QTest::newRow("read-only grid") << 4 << u"haikiF"_s << false << true << QString() << u"0|0|-"_s;
    }
    void flagChange()
    {
        QFETCH(int, id);
        QFETCH(QString, field);
        QFETCH(bool, editable);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QString, stored);
        Page t;
        TFBOOKListPage &p = t.open();
        // The grey base marks the read-only grid; RadioGroup1_1 makes it editable and white.
        QCOMPARE(p.DBGrid1->palette().color(QPalette::Base), QColor(0xE7, 0xE7, 0xE7));
        if (editable) {
            p.RadioGroup1->findChild<QRadioButton *>(u"RadioGroup1_1"_s)->click();
            QCOMPARE(p.DBGrid1->palette().color(QPalette::Base), QColor(Qt::white));
        }
        t.fx.dialogs.answerConfirm(yes);
        // Rows follow the copy numbers, so copy id is row id - 1.
        t.clickCell(id - 1, field, true);
        QCOMPARE(t.fx.dialogs.texts(), question.isEmpty() ? QStringList() : QStringList{question});
        // id % 9 is never the row of id - 1: copy 4 clicks row 4, copy 3 row 3, copy 2 row 2;
        // leaving the row posts the pending change.
        t.clickCell(id % 9, u"syomei2"_s); // another row: the change is posted
        // Dates are cut to their first ten characters and a missing one shown as "-", so each row
        // reads as kintaiF|haikiF|date.
        QCOMPARE(one(u"SELECT kintaiF || '|' || haikiF || '|' || ifnull(substr(haiki_date, 1, 10), '-') FROM Book"
                     " WHERE BOOK_ID = %1"_s.arg(id))
                     .toString(),
                 stored);
    }

    void recordPageShowsTheListedCopy()
    {
        Page t;
        TFBOOKListPage &p = t.open();
        p.setEditable(true);
        t.fx.dialogs.answerConfirm(true);
        t.clickCell(6, u"kintaiF"_s, true); // copy 7 made not for loan, still pending
        QTest::mouseClick(p.Button1, Qt::LeftButton);
        QCOMPARE(t.f->PageControl1->currentIndex(), 0);
        // The record page shows copy 7 with its pending not-for-loan flag.
        QCOMPARE(DM->BOOK->value(u"BOOK_ID"_s).toInt(), 7);
        QCOMPARE(DM->BOOK->value(u"kintaiF"_s).toBool(), true);
        QCOMPARE(t.f->RDBEdit1->text(), u"7"_s);
        QVERIFY(!t.f->Panel11->isVisible()); // no page-change steps for a command's page
    }

    void hiddenColumnsAndTheirCounts()
    {
        Page t;
        TFBOOKListPage &p = t.open();
        const int kintai = t.column(u"Pkintai"_s);
        const int haiki = t.column(u"Phaiki"_s);
        // The not-for-loan and discarded columns start hidden.
        QVERIFY(p.DBGrid1->isColumnHidden(kintai) && p.DBGrid1->isColumnHidden(haiki));
        // Their headers carry counts of the listed rows: 3 discarded in all, 2 after searching まんが
        // (copies 1 and 2).
        QCOMPARE(p.DBGrid1->model()->headerData(haiki, Qt::Horizontal).toString(), u"廃棄 3"_s);
        t.type(p.Edit5, u"まんが"_s);
        QCOMPARE(p.DBGrid1->model()->headerData(haiki, Qt::Horizontal).toString(), u"廃棄 2"_s);
        // Button27 lists every copy again before the column dialog.
        QTest::mouseClick(p.Button27, Qt::LeftButton);

        t.fx.dialogs.onModal(u"GridColumnDialog"_s, [](QDialog *d) {
            auto *list = d->findChild<QListWidget *>(u"Columns"_s);
            // The handler ticks the column titled 禁帯 and accepts.
            list->findItems(u"禁帯"_s, Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
            return QDialog::Accepted;
        });
        QTest::mouseClick(p.Button5, Qt::LeftButton);
        QVERIFY(!p.DBGrid1->isColumnHidden(kintai));
        // Row 2 is copy 3, the only copy not for loan, so it alone shows text; row 3, copy 4, is
        // empty.
        QCOMPARE(p.DBGrid1->model()->index(2, kintai).data().toString(), u"襟帯"_s);
        QCOMPARE(p.DBGrid1->model()->index(3, kintai).data().toString(), QString());
    }

    void exportAndManual()
    {
        Page t;
        ShellRecorder shell;
        // The manual base is set for this test and reset at its end so later tests see the
        // defaults.
        endpoints().manualBase = u"https://maker.example/manual/"_s;
        TFBOOKListPage &p = t.open();
        t.type(p.Edit5, u"まんが"_s);
        t.fx.dialogs.answerConfirm(true);
        // The export asks first; ShellRecorder records the workbook being opened instead of
        // opening it.
        QTest::mouseClick(p.Button16, Qt::LeftButton);
        const QStringList opened = shell.targets(Shell::Kind::OpenDocument);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.at(0).endsWith(u".xlsx"_s));
        QVERIFY(QFileInfo(opened.at(0)).size() > 0);
        // The exported workbook is removed once checked.
        QFile::remove(opened.at(0));

        QTest::mouseClick(p.findChild<QPushButton *>(u"ListHelpPanel"_s), Qt::LeftButton);
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl), QStringList{u"https://maker.example/manual/book-list.pdf"_s});
        endpoints() = Endpoints();
    }

    // A copy far down the list (past the rows read first) damaged while the list is open:
    // scrolled onto, the list says so once and marks the copies it could not read; the export
    // stops there rather than write them as copies; the form goes on and closes.
    void damagedCopyScrolledIntoView()
    {
        Page t;
        ShellRecorder shell;
        {
            Db::Transaction tx(DM->FDConnectionMain);
            // 391 more copies make 400 rows; copy 300 is row 299.
            for (int id = 10; id <= 400; ++id)
                DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2, kintaiF, haikiF, kashidashiF, yoyakuF,"
                                          " heikaF, tenkenF) VALUES (?, ?, 0, 0, 0, 0, 0, 0)"_s,
                                          {id, u"本%1"_s.arg(id)});
            tx.commit();
        }
        // The rowid is read while the file is whole, since damageRecord is given it.
        const qint64 rowid = one(u"SELECT rowid FROM Book WHERE BOOK_ID = 300"_s).toLongLong();
        TFBOOKListPage &p = t.open();
        QVERIFY(t.fx.dialogs.shown.isEmpty());
        // The file's bytes change under the program, as another PC's torn write leaves them; the
        // connection reads them afresh.
        DM->FDConnectionMain.close();
        QString why;
        QVERIFY2(damageRecord(t.fx.mainPath(), u"Book"_s, rowid, &why), qPrintable(why));

        DataGrid *g = p.DBGrid1;
        QAbstractItemModel *m = g->model();
        QCOMPARE(m->rowCount(), 400);
        // Row 295 at the top brings row 299, copy 300, into view.
        g->scrollTo(m->index(295, 0), QAbstractItemView::PositionAtTop);
        // The message may follow only once the rows are read, so the count is polled.
        QTRY_COMPARE(t.fx.dialogs.shown.size(), 1);
        QCOMPARE(t.fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(t.fx.dialogs.shown.first().text, u"一覧の一部の行を読み込めませんでした。\n"_s + kDamaged);
        // Row 298, copy 299, still reads; only the damaged copy's cells show the unreadable text.
        QCOMPARE(m->index(298, t.column(u"syomei2"_s)).data().toString(), u"本299"_s);
        QCOMPARE(m->index(299, t.column(u"BOOK_ID"_s)).data().toString(), DataSetModel::unreadableText());
        QCOMPARE(m->index(299, t.column(u"syomei2"_s)).data().toString(), DataSetModel::unreadableText());
        // Scrolling to both ends and back reads the rows again, yet no second message follows.
        g->scrollToBottom();
        QTest::qWait(50);
        g->scrollToTop();
        QTest::qWait(50);
        QCOMPARE(t.fx.dialogs.shown.size(), 1);

        t.fx.dialogs.answerConfirm(true);
        QTest::mouseClick(p.Button16, Qt::LeftButton);
        // The export stops before any workbook is opened.
        QVERIFY(shell.calls.isEmpty());
        QCOMPARE(t.fx.dialogs.lastText(), u"Excelに出力するファイルを書き出せませんでした。\r\n"_s + kDamaged);
        // The wait cursor is taken down after the failure.
        QVERIFY(!QApplication::overrideCursor());

        t.f->accept();
        QVERIFY(t.f->isHidden());
        // The form closes despite the damaged rows, with three dialogs shown in all across the
        // test.
        QCOMPARE(t.fx.dialogs.shown.size(), 3);
    }

    // A damaged page among the copies of a full catalogue (a bad sector, a torn write): the form
    // opens on it, the list shows every copy it can read and marks those of the page, and it is
    // said once, in Japanese.
    void damagedPageOfCopies_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("zeroed leaf page") << int(PageDamage::Zeroed);
        QTest::newRow("random bytes in a page") << int(PageDamage::RandomBytes);
    }
    void damagedPageOfCopies()
    {
        QFETCH(int, damage);
        Page t;
        QList<qint64> lost;
        damageCatalogue(t, PageDamage(damage), &lost);
        // A failed QVERIFY inside damageCatalogue returns only from that helper, so the test
        // checks its state and stops here.
        if (QTest::currentTestFailed())
            return;

        TFBOOKListPage &p = t.open();
        QAbstractItemModel *m = p.DBGrid1->model();
        // Every copy keeps its row, whether it could be read or not.
        QCOMPARE(m->rowCount(), kCopies);
        const int id = t.column(u"BOOK_ID"_s);
        const int title = t.column(u"syomei2"_s);
        QStringList unreadable;
        for (int r = 0; r < kCopies; ++r) {
            const QString shown = m->index(r, id).data().toString();
            // lost holds copy numbers; copy r + 1 is row r.
            if (lost.contains(r + 1)) {
                QCOMPARE(shown, DataSetModel::unreadableText());
                QCOMPARE(m->index(r, title).data().toString(), DataSetModel::unreadableText());
            } else {
                QCOMPARE(shown, QString::number(r + 1));
            }
        }
        QCOMPARE(m->index(kCopies - 1, title).data().toString(), u"本3000 どうぶつのくらしとしぜんのふしぎ"_s);
        // Polled, since the message may follow the first reading of the rows.
        QTRY_COMPARE(t.fx.dialogs.texts(), QStringList{u"一覧の一部の行を読み込めませんでした。\n"_s + kDamaged});

        // The record page opens on the last copy and moves through the catalogue.
        t.f->PageControl1->setCurrentIndex(0);
        // The record page opens on the last copy, 3000, and LSosuu shows all 3000.
        QCOMPARE(t.f->RDBEdit1->text(), QString::number(kCopies));
        QCOMPARE(t.f->LSosuu->text(), QString::number(kCopies));
        t.f->accept();
        QVERIFY(t.f->isHidden());
        // The message names neither the table nor a data set.
        for (const QString &said : t.fx.dialogs.texts())
            QVERIFY2(!said.contains(u"Book"_s) && !said.contains(u"データセット"_s), qPrintable(said));
        QCOMPARE(t.fx.dialogs.texts().size(), 1);
    }

    // A visit to the list over a damaged page: searches, selections and sorts read it again and
    // again, and the rows that cannot be read are told once, as the list is first shown; the next
    // opening of the form tells them once again.
    void damagedPageToldOncePerOpening()
    {
        Page t;
        QList<qint64> lost;
        damageCatalogue(t, PageDamage::Zeroed, &lost);
        if (QTest::currentTestFailed())
            return;
        const QStringList once{u"一覧の一部の行を読み込めませんでした。\n"_s + kDamaged};
        TFBOOKListPage &p = t.open();
        QAbstractItemModel *m = p.DBGrid1->model();
        const int id = t.column(u"BOOK_ID"_s);
        const auto showLost = [&] {
            // The rows of the damaged page come into view, as scrolling down to them brings them.
            const int row = int(lost.constFirst()) - 1;
            QVERIFY(row < m->rowCount());
            t.list->DBGrid1->scrollTo(m->index(row, id));
            QCOMPARE(m->index(row, id).data().toString(), DataSetModel::unreadableText());
            // Events are processed so any message due from the reading can be shown at once.
            QCoreApplication::processEvents();
        };
        showLost();
        QTRY_COMPARE(t.fx.dialogs.texts(), once);

        QHeaderView *titles = p.DBGrid1->horizontalHeader();
        const auto sortBy = [&](const QString &field) {
            // Clicks the centre of the field's header section, which sorts by that field.
            const int x = titles->sectionViewportPosition(t.column(field)) + titles->sectionSize(t.column(field)) / 2;
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
            QCoreApplication::processEvents();
        };
        t.type(p.Edit5, u"どうぶつ"_s);
        // どうぶつ appears only in the titles of the added copies: 3000 - 9 = 2991 rows.
        QCOMPARE(m->rowCount(), kCopies - int(kCatalogue.size()));
        QCoreApplication::processEvents();
        p.RadioGroup5->findChild<QRadioButton *>(u"RadioGroup5_3"_s)->click(); // 現有図書
        QCoreApplication::processEvents();
        // Two clicks on the title sort it one way and then the other.
        sortBy(u"syomei2"_s);
        sortBy(u"syomei2"_s);
        sortBy(u"BOOK_ID"_s);
        QTest::mouseClick(p.Button27, Qt::LeftButton); // 選択／解除: every copy again
        QCOMPARE(m->rowCount(), kCopies);
        showLost();
        QTest::qWait(50);
        // After a search, a selection, three sorts and the damaged rows shown again, there is
        // still one message.
        QCOMPARE(t.fx.dialogs.texts(), once);

        // The form is closed and opened anew; showing the damaged rows again gives a second
        // message with the same text.
        t.f->accept();
        t.open();
        m = t.list->DBGrid1->model();
        showLost();
        QTRY_COMPARE(t.fx.dialogs.texts(), once + once);
    }
};

LBX_TEST(TestBookList);
#include "TestBookList.moc"
