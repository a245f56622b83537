// The national-library title search screens: the hit list, a hit's page, and a hit taken into
// a book record or a provisional row.
#include "Fixture.h"
#include "HttpServer.h"
#include "LookupSupport.h"
#include "ShellRecorder.h"
#include "TestRunner.h"

#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_NDL_Search.h"
#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "app/U_Main.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/GridFilterRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Host passed to LookupTest::serve together with each recorded answer.
const QString kHost = u"https://ndlsearch.ndl.go.jp"_s;
// Paths of the search and detail requests on the local server.
const QString kSearch = u"/api/opensearch"_s;
const QString kDetail = u"/api/oaipmh"_s;
// Identifier of the first hit in the recorded search answer; a hit's page is
// <base>/books/<identifier>.
const QString kFirstId = u"R100000002-I000002014556"_s;
// Question asked before a hit overwrites the current record.
const QString kWarning = u"この処理を実行すると、現在のデータは変更されます。"_s;

// Recorded answers served by a local server in place of the national library.
struct Web
{
    Fixture fx;
    HttpServer server;
    // The endpoints in force before the test; the destructor puts them back so the local server's
    // address does not carry into later tests.
    Endpoints saved = endpoints();
    Web()
    {
        fx.openDatabases();
        ISBNLength = 12; // as for a catalogue that already held books
        // The look-up globals are reset so that values from an earlier test do not leak in.
        LookupSilentFlg = 0;
        LookupRecord = {};
        // National-library requests go to the local server from here on.
        endpoints().ndlBase = server.base();
        LookupTest::createBookTables();
        // Every test gets the recorded search answer; detail answers are added by the tests that
        // need them.
        LookupTest::serve(server, kSearch, u"ndl_title_hits.xml"_s, kHost);
    }
    ~Web() { endpoints() = saved; }
    // Request targets (path and query) in the order they arrived.
    QStringList targets() const
    {
        QStringList out;
        for (const auto &r : server.requests)
            out << r.target;
        return out;
    }
};

// Each helper finds a child by object name and gives null when none matches; the grid is always
// DBGrid1.
QLineEdit *edit(QWidget *form, const char *name) { return form->findChild<QLineEdit *>(QString::fromLatin1(name)); }
QPushButton *button(QWidget *form, const char *name)
{
    return form->findChild<QPushButton *>(QString::fromLatin1(name));
}
DataGrid *grid(QWidget *form) { return form->findChild<DataGrid *>(u"DBGrid1"_s); }

// Types as the input method would: QTest::keyClicks knows only ASCII.
void type(QLineEdit *e, const QString &text)
{
    e->setFocus();
    // Selecting all first makes the typed text replace whatever the field held; the whole string
    // goes in one key event.
    e->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(e, &press);
}

// Fills the title, author and publisher fields in turn, then clicks the search button.
void search(QWidget *form, const QString &title, const QString &author = {}, const QString &publisher = {})
{
    type(edit(form, "REdit1"), title);
    type(edit(form, "REdit2"), author);
    type(edit(form, "REdit3"), publisher);
    QTest::mouseClick(button(form, "SearchButton"), Qt::LeftButton);
}

// "title|author|publisher" of each grid row, as shown.
QStringList gridRows(DataGrid *g)
{
    QStringList rows;
    QAbstractItemModel *m = g->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << m->data(m->index(r, c)).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList titles(DataGrid *g)
{
    QStringList out;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        out << g->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// "list" opens TNDL_Search and any other kind opens the pick screen; the form is shown but not run
// as a modal dialog.
std::unique_ptr<TNdlTitleForm> screen(const QString &kind)
{
    std::unique_ptr<TNdlTitleForm> f;
    if (kind == u"list"_s)
        f = std::make_unique<TNDL_Search>();
    else
        f = std::make_unique<TBook_Marc_Search_NDL>();
    f->show();
    return f;
}

// Rows in the wk table of the HM database, where the hits are kept.
int wkRows() { return DM->FDConnectionHM.scalar(u"SELECT count(*) FROM wk"_s).toInt(); }

// "column=value" of one row, "column=NULL" for NULL.
QStringList rowValues(const QString &table, const QString &key, qint64 id, const QStringList &columns)
{
    QStringList out;
    for (const QString &c : columns) {
        const QVariant v = DM->FDConnectionMain.scalar(
            u"SELECT \"%1\" FROM \"%2\" WHERE \"%3\" = ?"_s.arg(c, table, key), {id});
        out << c + u'=' + (v.isNull() ? u"NULL"_s : v.toString());
    }
    return out;
}

// A copy described by an earlier look-up, with a class, a Rakuten page and a loan.
void addDescribedBook(qint64 id)
{
    DM->FDConnectionMain.exec(
        u"INSERT INTO Book (BOOK_ID, tourokubi, syomei1, syomei2, syomei3, key1, cyosya1, cyosya3, syuppansya,"
        " kakaku, NDC_ID, yobi1_ID, seikyu, biko, URL, kenmei1, ISBN, HKN_ID, kashidashiF, haikiF)"
        " VALUES (?, '2020-04-01', '古い叢書', '古い題', '古い副題', 'ﾌﾙｲ', '古い人', '消える人', '古い社', 900,"
        " 490, 4, '490-ﾌ-', '490', 'https://books.example/1', '古い紹介', '111', 2, 1, 0)"_s,
        {id});
}

// A provisional Book2 row with its own date and place, which a pick must keep.
void addProvisionalRow(qint64 id)
{
    DM->FDConnectionMain.exec(u"INSERT INTO Book2 (BOOK2_ID, tourokubi2, syomei2, cyosya2, NDC_ID, yobi1, ISBN2, HKN_ID2)"
                              " VALUES (?, '2021-05-06', '仮の題', '仮の人', 490, 4, '222', 3)"_s,
                              {id});
}

// Book 1's described fields as addDescribedBook inserts them; the failing picks expect them
// unchanged.
const QStringList kBefore{u"syomei1=古い叢書"_s, u"syomei2=古い題"_s, u"syomei3=古い副題"_s, u"key1=ﾌﾙｲ"_s,
                          u"cyosya1=古い人"_s, u"cyosya3=消える人"_s, u"syuppansya=古い社"_s, u"NDC_ID=490"_s,
                          u"yobi1_ID=4"_s, u"seikyu=490-ﾌ-"_s, u"URL=https://books.example/1"_s,
                          u"kenmei1=古い紹介"_s, u"ISBN=111"_s};
// Columns of Book 1 that a successful pick must leave alone.
const QStringList kKept{u"BOOK_ID=1"_s, u"tourokubi=2020-04-01"_s, u"HKN_ID=2"_s, u"kashidashiF=1"_s,
                        u"haikiF=0"_s};

} // namespace

class TestTitleSearch : public QObject
{
    Q_OBJECT
private slots:
    void hitList_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("target");
        // The expected request targets, percent-encoded as sent: a title-only search adds cnt=100,
        // and a search with an author adds creator and no cnt.
        const QString titleOnly = u"/api/opensearch?&title=%E9%8A%80%E6%B2%B3&cnt=100"_s;
        const QString withAuthor =
            u"/api/opensearch?&title=%E9%8A%80%E6%B2%B3&creator=%E5%AE%AE%E6%B2%A2%20%E8%B3%A2%E6%B2%BB"_s;
        QTest::newRow("list, title only: 100 hits") << u"list"_s << u"銀河"_s << QString() << titleOnly;
        QTest::newRow("list, title and author") << u"list"_s << u"銀河"_s << u"宮沢 賢治"_s << withAuthor;
        QTest::newRow("pick, title only: 100 hits") << u"pick"_s << u"銀河"_s << QString() << titleOnly;
        QTest::newRow("pick, title and author") << u"pick"_s << u"銀河"_s << u"宮沢 賢治"_s << withAuthor;
    }
    void hitList()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(QString, target);
        Web w;
        auto f = screen(kind);
        QCOMPARE(f->windowTitle(), u"書名検索（国立国会図書館）"_s);
        // Both screens share a title but state different hit limits: 200 on the list screen, 100
        // on the pick screen.
        QCOMPARE(f->findChild<QLabel *>(u"Label4"_s)->text(),
                 kind == u"list"_s ? u"最大抽出件数200件まで"_s : u"最大抽出件数100件まで"_s);
        QStringList columns{u"書名"_s, u"著者名"_s, u"出版社"_s};
        // The pick screen adds ISBN and URL columns.
        if (kind == u"pick"_s)
            columns << u"ISBN"_s << u"URL"_s;
        QCOMPARE(titles(grid(f.get())), columns);
        QCOMPARE(gridRows(grid(f.get())), QStringList());

        search(f.get(), title, author);

        // Exactly one request is made, with no error dialog.
        QCOMPARE(w.targets(), QStringList{target});
        QVERIFY(w.fx.dialogs.texts().isEmpty());
        // The hit without a title element ends the list.
        QCOMPARE(gridRows(grid(f.get())),
                 (QStringList{u"銀河鉄道の夜|宮沢, 賢治, 1896-1933|新潮社"_s, u"銀河のはなし||星の社"_s}));
        // The first hit is current after the search, and the button is usable again.
        QCOMPARE(f->hits()->recNo(), 0);
        QVERIFY(button(f.get(), "SearchButton")->isEnabled());
    }

    void failedSearchLeavesTheListEmpty()
    {
        Web w;
        // The server answers nothing under /gone, so the search fails: one message, an empty list
        // and the button enabled again.
        endpoints().ndlBase = w.server.base() + u"/gone"_s;
        auto f = screen(u"pick"_s);
        search(f.get(), u"銀河"_s);
        QCOMPARE(w.fx.dialogs.texts(), QStringList{u"国会図書館からの引当が出来ませんでした。"_s});
        QCOMPARE(gridRows(grid(f.get())), QStringList());
        QVERIFY(button(f.get(), "SearchButton")->isEnabled());
    }

    void enterMovesBetweenTheFields()
    {
        Web w;
        TNDL_Search f;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(QApplication::focusWidget(), edit(&f, "REdit1"));
        type(edit(&f, "REdit1"), u"銀河"_s);
        // Enter moves focus from title to author to publisher and back to title, without ever
        // searching.
        for (const char *next : {"REdit2", "REdit3", "REdit1"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), edit(&f, next));
        }
        QVERIFY(w.server.requests.isEmpty());
        // The search button takes focus only by click, so the Enter cycle never lands on it.
        QCOMPARE(button(&f, "SearchButton")->focusPolicy(), Qt::ClickFocus);
    }

    void openingShowsTheLastHitsOnlyOnThePickScreen_data()
    {
        QTest::addColumn<QString>("kind");
        // dropped removes wk before the screen opens.
        QTest::addColumn<bool>("dropped"); // wk missing when the screen opens
        QTest::addColumn<int>("rows");
        QTest::newRow("list screen starts empty") << u"list"_s << false << 0;
        QTest::newRow("pick screen shows the last search") << u"pick"_s << false << 2;
        QTest::newRow("pick screen without the table") << u"pick"_s << true << 0;
    }
    void openingShowsTheLastHitsOnlyOnThePickScreen()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dropped);
        QFETCH(int, rows);
        Web w;
        // NDLN2 stores the recorded search in wk, which gives two rows.
        DM->NDLN2(u"銀河"_s, {}, {});
        QCOMPARE(wkRows(), 2);
        if (dropped)
            DM->FDConnectionHM.exec(u"DROP TABLE wk"_s);
        auto f = screen(kind);
        // The list screen empties wk when it opens, the pick screen keeps the last hits, and a
        // dropped table comes back empty; in every case wk has a memo column.
        QCOMPARE(grid(f.get())->model()->rowCount(), rows);
        QCOMPARE(wkRows(), rows);
        QVERIFY(DM->FDConnectionHM.columnExists(u"wk"_s, u"memo"_s));
        f->reject();
        // Rejecting the screen closes its hits data set.
        QVERIFY(!f->hits()->isActive());
    }

    void filterRowNarrowsTheHits()
    {
        Web w;
        auto f = screen(u"list"_s);
        search(f.get(), u"銀河"_s);
        QLineEdit *filter = f->filterRow()->entry(u"syomei"_s);
        QVERIFY(filter);
        type(filter, u"はなし"_s);
        // QTRY_COMPARE retries until the filtered grid shows the one matching hit.
        QTRY_COMPARE(gridRows(grid(f.get())), QStringList{u"銀河のはなし||星の社"_s});
        type(edit(f.get(), "REdit1"), u"銀河"_s);
        // A new search keeps the filter text applied, so only the matching hit returns.
        QTest::mouseClick(button(f.get(), "SearchButton"), Qt::LeftButton); // a new search keeps the filter
        QCOMPARE(gridRows(grid(f.get())), QStringList{u"銀河のはなし||星の社"_s});
        f->filterRow()->clear();
        // Clearing the filter brings back both hits.
        QCOMPARE(grid(f.get())->model()->rowCount(), 2);
    }

    void filterCondition_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << u"syomei"_s << u"銀河"_s << u"\"syomei\" LIKE ? ESCAPE '\\'"_s << u"%銀河%"_s;
        QTest::newRow("wildcards literal") << u"ISBN"_s << u"50%_\\"_s << u"\"ISBN\" LIKE ? ESCAPE '\\'"_s
                                           << u"%50\\%\\_\\\\%"_s;
        // A quote in the text goes into the bound parameter unchanged and never into the SQL.
        QTest::newRow("quote in text") << u"cyosya"_s << u"O'Brien"_s << u"\"cyosya\" LIKE ? ESCAPE '\\'"_s
                                       << u"%O'Brien%"_s;
        // Empty text yields no condition and no parameter.
        QTest::newRow("empty: no condition") << u"syomei"_s << QString() << QString() << QString();
    }
    void filterCondition()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, condition);
        QFETCH(QString, pattern);
        QVariantList params;
        QCOMPARE(GridFilterRow::condition({{field, text}}, &params), condition);
        QCOMPARE(params, pattern.isEmpty() ? QVariantList() : QVariantList{pattern});
    }

    void bookPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("searched");
        // base replaces the endpoint after the search, so only the detail button sees it.
        QTest::addColumn<QString>("base"); // empty: the local server's
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("list screen") << u"list"_s << true << QString() << true << QString();
        QTest::newRow("pick screen") << u"pick"_s << true << QString() << true << QString();
        // A file: base is refused, and the message shows the page address that would have been
        // opened.
        QTest::newRow("not a web address") << u"list"_s << true << u"file:///srv/ndl"_s << false
                                           << u"このアドレスは開けません。\nfile:///srv/ndl/books/"_s + kFirstId;
        // Without a search there is no hit to show.
        QTest::newRow("no hit") << u"pick"_s << false << QString() << false << u"表示するためのデータがありません。"_s;
    }
    void bookPage()
    {
        QFETCH(QString, kind);
        QFETCH(bool, searched);
        QFETCH(QString, base);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        Web w;
        // Records the addresses and documents the screens would open, instead of launching them.
        ShellRecorder shell;
        auto f = screen(kind);
        if (searched)
            search(f.get(), u"銀河"_s);
        if (!base.isEmpty())
            endpoints().ndlBase = base;
        QTest::mouseClick(button(f.get(), "DetailButton"), Qt::LeftButton);
        const QString page = w.server.base() + u"/books/"_s + kFirstId;
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl), opened ? QStringList{page} : QStringList());
        QCOMPARE(w.fx.dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // The pick screen also keeps the opened page in LookupRecord.URL.
        if (kind == u"pick"_s && opened)
            QCOMPARE(LookupRecord.URL, page);
    }

    void listExportsTheGrid()
    {
        Web w;
        ShellRecorder shell;
        auto f = screen(u"list"_s);
        search(f.get(), u"銀河"_s);
        // Yes answers the export question, so one .xlsx is written and opened through the shell;
        // it is removed afterwards.
        w.fx.dialogs.answerConfirm(true);
        QTest::mouseClick(button(f.get(), "ExcelButton"), Qt::LeftButton);
        QCOMPARE(w.fx.dialogs.texts(), QStringList{u"Excelに出力しますか？"_s});
        const QStringList docs = shell.targets(Shell::Kind::OpenDocument);
        QCOMPARE(docs.size(), 1);
        QVERIFY(docs.first().endsWith(u".xlsx"_s));
        QFile::remove(docs.first());
    }

    void pick_data()
    {
        QTest::addColumn<QString>("target");   // Book or Book2
        QTest::addColumn<int>("hit");          // grid row
        QTest::addColumn<bool>("doubleClick"); // instead of "データ取得"
        // A name ending in .xml is served from the recorded answers, other text is served as is,
        // and empty leaves the detail path unserved so the request fails.
        QTest::addColumn<QString>("detail");   // answer file or text; empty: the request fails
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("messages");

        // A detail answer holding only an extent. From "80p ; 22cm" come pageSuu "80p " (the text
        // before the semicolon, trailing space kept) and ookisa 22.
        const QString plain = u"<OAI-PMH><dcterms:extent>80p ; 22cm</dcterms:extent></OAI-PMH>"_s;
        QTest::newRow("book, hit with a class")
            << u"Book"_s << 0 << false << u"ndl_detail.xml"_s
            << QStringList{u"syomei1=新潮文庫"_s, u"syomei2=銀河鉄道の夜"_s, u"syomei3=NULL"_s, u"key1=NULL"_s,
                           u"cyosya1=宮沢賢治 著"_s, u"cyosya2=天沢退二郎 編"_s, u"cyosya3=NULL"_s,
                           u"syuppansya=新潮社"_s, u"syuppannen=1989.6"_s, u"ookisa=19"_s, u"pageSuu=254p "_s,
                           u"kakaku=1650"_s, u"NDC_ID=910"_s, u"yobi1_ID=9"_s, u"seikyu=913-ミ-"_s,
                           u"biko=9136"_s, u"URL=NULL"_s, u"kenmei1=表題作ほか全六編の童話を収める。"_s,
                           u"ISBN=978410109205"_s}
            << QStringList{kWarning};
        QTest::newRow("book, hit without a class, by double click")
            << u"Book"_s << 1 << true << plain
            << QStringList{u"syomei1=NULL"_s, u"syomei2=銀河のはなし"_s, u"cyosya1=NULL"_s, u"syuppansya=星の社"_s,
                           u"ookisa=22"_s, u"pageSuu=80p "_s, u"kakaku=NULL"_s, u"NDC_ID=NULL"_s,
                           u"yobi1_ID=NULL"_s, u"seikyu=NULL"_s, u"biko=NULL"_s, u"URL=NULL"_s, u"kenmei1=NULL"_s,
                           u"ISBN=NULL"_s}
            << QStringList{kWarning};
        QTest::newRow("provisional row")
            << u"Book2"_s << 0 << false << u"ndl_detail.xml"_s
            << QStringList{u"syomei2=銀河鉄道の夜"_s, u"cyosya2=天沢退二郎 編"_s, u"NDC_ID=910"_s, u"yobi1=9"_s,
                           u"seikyu=913-ミ-"_s, u"ISBN2=978410109205"_s, u"tourokubi2=2021-05-06"_s,
                           u"HKN_ID2=3"_s}
            << QStringList{kWarning};
        // A failed detail download leaves every described field as it was, after the warning and
        // the failure message.
        QTest::newRow("detail download fails") << u"Book"_s << 0 << false << QString() << kBefore
                                               << QStringList{kWarning, u"国会図書館からの引当が出来ませんでした。"_s};
        QTest::newRow("provisional row, detail download fails")
            << u"Book2"_s << 0 << false << QString()
            << QStringList{u"syomei2=仮の題"_s, u"NDC_ID=490"_s, u"yobi1=4"_s, u"ISBN2=222"_s}
            << QStringList{kWarning, u"国会図書館からの引当が出来ませんでした。"_s};
    }
    void pick()
    {
        QFETCH(QString, target);
        QFETCH(int, hit);
        QFETCH(bool, doubleClick);
        QFETCH(QString, detail);
        QFETCH(QStringList, values);
        QFETCH(QStringList, messages);
        Web w;
        // Chooses how, or whether, the detail request is answered.
        if (detail.endsWith(u".xml"_s))
            LookupTest::serve(w.server, kDetail, detail, kHost);
        else if (!detail.isEmpty())
            w.server.route(kDetail, detail.toUtf8());
        const bool book = target == u"Book"_s;
        // Book 1 and provisional rows 7 and 8 exist in every case; Edit1 names the target table
        // and Edit2 names row 7.
        addDescribedBook(1);
        addProvisionalRow(7);
        addProvisionalRow(8);
        DataSet *ds = book ? DM->BOOK : DM->Book2;
        // The target data set is opened before the screen writes into it.
        ds->open();

        auto f = std::make_unique<TBook_Marc_Search_NDL>();
        f->Edit1->setText(target);
        f->Edit2->setText(u"7"_s);
        f->show();
        search(f.get(), u"銀河"_s);
        DataGrid *g = grid(f.get());
        const QModelIndex index = g->model()->index(hit, 0);
        // Yes is queued for the overwrite question.
        w.fx.dialogs.answerConfirm(true);
        if (doubleClick) {
            // A double click as the window system delivers it: press, release, double click.
            const QPoint at = g->visualRect(index).center();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        } else {
            g->setCurrentIndex(index);
            QTest::mouseClick(button(f.get(), "GetDataButton"), Qt::LeftButton);
        }

        QCOMPARE(w.fx.dialogs.texts(), messages);
        // The detail request names the chosen hit's identifier: row 0 is kFirstId, row 1 the other
        // hit.
        const QString id = u"R100000002-I00000"_s + (hit == 0 ? u"2014556"_s : u"4000002"_s);
        QCOMPARE(w.targets().last(),
                 u"/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:127.0.0.1:"_s + id);
        // The screen closes as accepted even when the download fails, and the data set ends in
        // Browse.
        QCOMPARE(f->result(), int(QDialog::Accepted));
        QVERIFY(!f->isVisible());
        QCOMPARE(ds->state(), DataSet::Browse);
        if (book) {
            QCOMPARE(rowValues(u"Book"_s, u"BOOK_ID"_s, 1, LookupTest::columns(values)), values);
            // The columns in kKept, such as the date, place and loan flag, are not touched.
            QCOMPARE(rowValues(u"Book"_s, u"BOOK_ID"_s, 1, LookupTest::columns(kKept)), kKept);
        } else {
            QCOMPARE(rowValues(u"Book2"_s, u"BOOK2_ID"_s, 7, LookupTest::columns(values)), values);
            // The other provisional row stays as it was, and the row's filter is off again.
            QCOMPARE(rowValues(u"Book2"_s, u"BOOK2_ID"_s, 8, {u"syomei2"_s, u"ISBN2"_s}),
                     (QStringList{u"syomei2=仮の題"_s, u"ISBN2=222"_s}));
            // Afterwards both provisional rows are visible again.
            QVERIFY(ds->filter().isEmpty());
            QCOMPARE(ds->recordCount(), 2);
        }
    }

    void pickFailures_data()
    {
        // "none" skips the search, an empty value serves a one-item answer with just a title and a
        // link to R9, and the detail answer is served in every case.
        QTest::addColumn<QString>("answerFile"); // the search answer; empty: a hit without a title element;
                                                 // "none": no search
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("closed");
        // Answering No keeps the screen open and changes nothing.
        QTest::newRow("No changes nothing") << u"ndl_title_hits.xml"_s << false << QStringList{kWarning} << false;
        QTest::newRow("no hits yet") << u"none"_s << true
                                     << QStringList{u"取得する書誌がありません。先に検索してください。"_s} << false;
        QTest::newRow("hit without a title")
            << QString() << true << QStringList{kWarning, u"図書の引当が出来ませんでした。"_s} << true;
    }
    void pickFailures()
    {
        QFETCH(QString, answerFile);
        QFETCH(bool, yes);
        QFETCH(QStringList, messages);
        QFETCH(bool, closed);
        Web w;
        if (answerFile.isEmpty())
            w.server.route(kSearch, QString(u"<rss><channel><item><title>題だけ</title><link>"_s + w.server.base()
                                            + u"/books/R9</link></item></channel></rss>"_s)
                                        .toUtf8());
        LookupTest::serve(w.server, kDetail, u"ndl_detail.xml"_s, kHost);
        addDescribedBook(1);
        DM->BOOK->open();
        TBook_Marc_Search_NDL f;
        f.Edit1->setText(u"Book"_s);
        f.show();
        if (answerFile != u"none"_s)
            search(&f, u"銀河"_s);
        w.fx.dialogs.answerConfirm(yes);
        QTest::mouseClick(button(&f, "GetDataButton"), Qt::LeftButton);
        QCOMPARE(w.fx.dialogs.texts(), messages);
        // Requests made: none without a search, one (the search) after a No, and two (search and
        // detail) after a Yes.
        QCOMPARE(w.server.requests.size(), answerFile == u"none"_s ? 0 : yes ? 2 : 1);
        QCOMPARE(f.isVisible(), !closed);
        QCOMPARE(DM->BOOK->state(), DataSet::Browse);
        // Book 1 stays in Browse with its old title and every described field unchanged.
        QCOMPARE(DM->BOOK->value(u"syomei2"_s).toString(), u"古い題"_s);
        QCOMPARE(rowValues(u"Book"_s, u"BOOK_ID"_s, 1, LookupTest::columns(kBefore)), kBefore);
    }

    void bookFormOpensThePickScreen()
    {
        Web w;
        LookupTest::serve(w.server, kDetail, u"ndl_detail.xml"_s, kHost);
        Clock::set(QDateTime(QDate(2025, 5, 20), QTime(10, 0)));
        addDescribedBook(1);
        TFBOOK book;
        book.show();
        book.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&book));
        // Button29 is disabled while browsing and is clicked only after the F1 press.
        QVERIFY(!book.Button29->isEnabled()); // the field panel is locked while browsing
        QTest::keyClick(&book, Qt::Key_F1);
        QString targetSeen;
        QWidget *owner = nullptr;
        // Runs the pick inside the modal: it records the target and the parent, searches, confirms
        // and takes data, then returns the dialog's result.
        w.fx.dialogs.onModal(u"TBook_Marc_Search_NDL"_s, [&](QDialog *d) {
            auto *pick = static_cast<TBook_Marc_Search_NDL *>(d);
            targetSeen = pick->Edit1->text();
            owner = pick->parentWidget();
            search(pick, u"銀河"_s);
            w.fx.dialogs.answerConfirm(true);
            QTest::mouseClick(button(pick, "GetDataButton"), Qt::LeftButton);
            return pick->result();
        });
        QTest::mouseClick(book.Button29, Qt::LeftButton);
        // Exactly one modal is shown, aimed at Book and owned by the book form, and no child of it
        // remains afterwards.
        QCOMPARE(w.fx.dialogs.modalsShown, QStringList{u"TBook_Marc_Search_NDL"_s});
        QCOMPARE(targetSeen, u"Book"_s);
        QCOMPARE(owner, &book);
        QVERIFY(book.findChildren<TBook_Marc_Search_NDL *>().isEmpty()); // released
        // The new title appears in the form's field and in the stored row, together with class
        // 910.
        QCOMPARE(edit(&book, "DBEdit6")->text(), u"銀河鉄道の夜"_s);
        QCOMPARE(rowValues(u"Book"_s, u"BOOK_ID"_s, 1, {u"syomei2"_s, u"NDC_ID"_s}),
                 (QStringList{u"syomei2=銀河鉄道の夜"_s, u"NDC_ID=910"_s}));
        book.accept();
    }

    void mainWindowOpensTheListScreen()
    {
        Web w;
        TMain main;
        int flag = 0;
        QWidget *owner = nullptr;
        // Records the flag and the parent the main window gives the list screen, then closes it as
        // accepted without searching.
        w.fx.dialogs.onModal(u"TNDL_Search"_s, [&](QDialog *d) {
            flag = static_cast<TNDL_Search *>(d)->NDLFlg;
            owner = d->parentWidget();
            return int(QDialog::Accepted);
        });
        main.findChild<QPushButton *>(u"NDLSearchButton"_s)->click();
        QCOMPARE(w.fx.dialogs.modalsShown, QStringList{u"TNDL_Search"_s});
        // The main window opens the list screen with NDLFlg set to 1 and itself as parent.
        QCOMPARE(flag, 1);
        QCOMPARE(owner, &main);
    }
};

LBX_TEST(TestTitleSearch);
#include "TestTitleSearch.moc"
