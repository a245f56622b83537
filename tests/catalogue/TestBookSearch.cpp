// The book search: each search kind, the list with its marks, the detail page, the printed list,
// the export, the web page and the refused reservations.
#include "Fixture.h"
#include "PdfTools.h"
#include "SheetTools.h"
#include "ShellRecorder.h"
#include "TestRunner.h"

#include "catalogue/U_Fkensaku.h"
#include "circulation/U_Fyoyaku.h"
#include "core/U_DM.h"
#include "core/U_Lookup.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/GridFilterRow.h"
#include "platform/ReportPreview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kNoHit = u"検索の結果、該当する図書はありません。\r\n\n検索方法などを変えてみてください。"_s;
const QString kBadIsbn = u"ISBNコードが不正です。"_s;

// Inserts one Book row built from the given columns. The four flags default to 0, so a copy is
// neither lent, reserved, not for loan nor discarded unless the caller sets them.
// QVariantMap::insert(map) replaces keys that are already present, so the caller's values override
// the defaults.
void book(qint64 id, const QVariantMap &columns)
{
    QVariantMap all{{u"kashidashiF"_s, 0}, {u"yoyakuF"_s, 0}, {u"kintaiF"_s, 0}, {u"haikiF"_s, 0}};
    all.insert(columns);
    // BOOK_ID leads, and names, marks and values grow in step, so the nth placeholder binds the
    // nth value. Column order follows the map's sorted keys, which is harmless because names and
    // values come from the same pass.
    QStringList names{u"BOOK_ID"_s};
    QStringList marks{u"?"_s};
    QVariantList values{id};
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        names << it.key();
        marks << u"?"_s;
        values << it.value();
    }
    DM->FDConnectionMain.exec(u"INSERT INTO Book (%1) VALUES (%2)"_s.arg(names.join(u','), marks.join(u',')), values);
}

// Copies that each search kind tells apart.
void catalogue()
{
    // Copy 1 is the only fully described record. The detail page, the printed list, the export and
    // RakutenButton all read its fields, and it is the only copy with a URL.
    book(1, {{u"syomei2"_s, u"坊っちゃん"_s}, {u"cyosya1"_s, u"夏目漱石"_s}, {u"key1"_s, u"ﾎﾞｯﾁｬﾝ"_s},
             {u"key2"_s, u"ﾅﾂﾒｿｳｾｷ"_s}, {u"tourokubi"_s, u"2025-04-01"_s}, {u"syuppansya"_s, u"新潮社"_s},
             {u"HKN_ID"_s, 1}, {u"seikyu"_s, u"913-ナ-1"_s}, {u"kakaku"_s, 1200}, {u"ookisa"_s, u"16cm"_s},
             {u"pageSuu"_s, u"318p"_s}, {u"syuppannen"_s, u"2003.3"_s}, {u"ISBN"_s, u"978410101001"_s},
             {u"URL"_s, u"https://books.example.jp/rb/1/"_s}});
    // Copy 2 is the only copy with a series title and a contents entry (kenmei1), so free-word
    // hits on those columns can only be copy 2.
    book(2, {{u"syomei1"_s, u"世界の童話"_s}, {u"syomei2"_s, u"赤ずきん"_s}, {u"cyosya1"_s, u"グリム"_s},
             {u"kenmei1"_s, u"森のおおかみの話"_s}});
    // Copies 3 and 6 differ only in the character after "100". A search for "100%" that returns 3
    // alone shows the percent sign is matched literally, not as a wildcard.
    book(3, {{u"syomei2"_s, u"100%の恋"_s}, {u"cyosya1"_s, u"村上春樹"_s}});
    // Both apostrophes in one row, so a search for a lone apostrophe must find copy 4 and nothing
    // else.
    book(4, {{u"syomei2"_s, u"Rock'n Roll"_s}, {u"cyosya1"_s, u"O'Brien"_s}});
    book(5, {{u"syomei2"_s, u"こころ"_s}, {u"cyosya1"_s, u"夏目漱石"_s}, {u"key1"_s, u"ｺｺﾛ"_s},
             {u"key2"_s, u"ﾅﾂﾒｿｳｾｷ"_s}});
    book(6, {{u"syomei2"_s, u"100円の恋"_s}});
    // Copies 7 and 8 differ only where 8 has a letter and 7 has an underscore. Finding 7 alone
    // proves the underscore is not a one-character wildcard.
    book(7, {{u"syomei2"_s, u"a_b"_s}});
    book(8, {{u"syomei2"_s, u"axb"_s}});
    // Copy 10 has an author reading but no title reading. That is why it appears for an author
    // reading searched on Edit3 but drops out of "both empty" and of Enter in the empty title
    // field.
    book(10, {{u"syomei2"_s, u"評伝"_s}, {u"key2"_s, u"ﾅﾂﾒｿｳｾｷ"_s}});
    // Mixed-case Latin title, author and publisher, for the case-insensitive searches.
    book(11, {{u"syomei2"_s, u"Harry Potter"_s}, {u"cyosya1"_s, u"J.K. Rowling"_s}, {u"syuppansya"_s, u"静山社"_s}});
    // Copies 12 and 13 store a 12- and a 13-digit ISBN. The ISBNLength setting decides which one a
    // full 13-digit entry can reach.
    book(12, {{u"syomei2"_s, u"十二桁の本"_s}, {u"ISBN"_s, u"978400310101"_s}});
    book(13, {{u"syomei2"_s, u"十三桁の本"_s}, {u"ISBN"_s, u"9784003101039"_s}});
    // Copies 345 and 5678 are the targets of the number search: plain, zero-padded, hyphenated and
    // over-long entries.
    book(345, {{u"syomei2"_s, u"番号の本"_s}});
    book(5678, {{u"syomei2"_s, u"ハイフンの本"_s}});
}

// The per-test harness. The constructor opens the databases and loads the catalogue before any
// form exists, and open() then creates the form. Each test builds its own Search.
struct Search
{
    Fixture fx;
    // f is null until open(). cell, listed, rowOf and select all dereference it, so call them only
    // after open().
    std::unique_ptr<TFkensaku> f;
    Search()
    {
        fx.openDatabases();
        catalogue();
    }
    // Replaces any earlier form with a fresh one. It waits for activation because the focus checks
    // and key clicks need an active window. On timeout it only warns, so the test goes on and
    // fails later on the focus comparison.
    TFkensaku &open()
    {
        f = std::make_unique<TFkensaku>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the search form did not become active");
        return *f;
    }
    // QTest::keyClicks knows only ASCII: a key event carrying the text stands for the input method.
    void type(QLineEdit *e, const QString &text)
    {
        // Focusing and clearing first makes the sent text replace whatever the field held. An
        // empty text therefore only clears the field.
        e->setFocus();
        e->clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(e, &press);
    }
    // Return goes to the same field that was typed into, so the search tied to that field runs.
    void typeAndEnter(QLineEdit *e, const QString &text)
    {
        type(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Columns are found by field name through dataModel()->columnOf, so the tests do not depend on
    // the grid's column order. The value is the display text of model(), with dates already
    // formatted.
    QString cell(int row, const QString &field) const
    {
        const QAbstractItemModel *m = f->DBGrid1->model();
        return m->index(row, f->DBGrid1->dataModel()->columnOf(field)).data().toString();
    }
    // The book numbers the list shows, in ascending order.
    QString listed() const
    {
        QList<qint64> ids;
        for (int r = 0; r < f->DBGrid1->model()->rowCount(); ++r)
            ids << cell(r, u"BOOK_ID"_s).toLongLong();
        std::sort(ids.begin(), ids.end());
        QStringList out;
        for (qint64 id : ids)
            out << QString::number(id);
        return out.join(u',');
    }
    // Returns the first row holding the book number, or -1 when the list lacks it.
    int rowOf(qint64 id) const
    {
        for (int r = 0; r < f->DBGrid1->model()->rowCount(); ++r)
            if (cell(r, u"BOOK_ID"_s).toLongLong() == id)
                return r;
        return -1;
    }
    // Makes the copy's row current on column 0. For a missing copy, rowOf gives -1, which yields
    // an invalid index.
    void select(qint64 id)
    {
        f->DBGrid1->setCurrentIndex(f->DBGrid1->model()->index(rowOf(id), 0));
    }
};

} // namespace

class TestBookSearch : public QObject
{
    Q_OBJECT
private slots:
    // The starting state: the free-word kind with focus in Edit1, the list page shown, no query
    // opened, no rows, the three commands disabled, RakutenButton hidden, and panel Pa up while Pd
    // is hidden.
    void opensEmptyOnTheFreeWordSearch()
    {
        Search s;
        TFkensaku &f = s.open();
        QCOMPARE(f.windowTitle(), u"図書検索"_s);
        QCOMPARE(f.searchKind(), TFkensaku::FreeWord);
        QCOMPARE(QApplication::focusWidget(), f.Edit1);
        QCOMPARE(f.PageControl1->currentIndex(), 0);
        QVERIFY(!f.Query1->isActive());
        QCOMPARE(f.DBGrid1->model()->rowCount(), 0);
        for (QPushButton *b : {f.PrintButton, f.ExcelButton, f.YoyakuButton})
            QVERIFY(!b->isEnabled());
        QVERIFY(f.RakutenButton->isHidden());
        QVERIFY(!f.findChild<QWidget *>(u"Pa"_s)->isHidden());
        QVERIFY(f.findChild<QWidget *>(u"Pd"_s)->isHidden());
    }

    // Each kind paired with the one panel it shows and the field that takes focus. An empty focus
    // means the title-author-publisher kind leaves focus off every line edit.
    void choosingAKindShowsItsPanel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("focus");
        QTest::newRow("readings") << int(TFkensaku::Reading) << u"Pb"_s << u"Edit2"_s;
        QTest::newRow("number") << int(TFkensaku::Number) << u"Pc1"_s << u"Edit5"_s;
        QTest::newRow("ISBN") << int(TFkensaku::Isbn) << u"Pc2"_s << u"Edit6"_s;
        QTest::newRow("title author publisher") << int(TFkensaku::TitleAuthorPublisher) << u"Pd"_s << QString();
        QTest::newRow("free words") << int(TFkensaku::FreeWord) << u"Pa"_s << u"Edit1"_s;
    }
    void choosingAKindShowsItsPanel()
    {
        QFETCH(int, kind);
        QFETCH(QString, panel);
        QFETCH(QString, focus);
        Search s;
        TFkensaku &f = s.open();
        // Focus starts on the radio group, so the later check sees where the form moved focus, not
        // where it already was.
        f.findChild<QWidget *>(u"RadioGroup1"_s)->setFocus();
        // Radio items are found by the group name suffixed with the kind's integer value.
        auto *item = f.findChild<QAbstractButton *>(u"RadioGroup1_%1"_s.arg(kind));
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2)); // on the round button
        QCOMPARE(f.searchKind(), TFkensaku::Kind(kind));
        // Exactly one of the five panels is visible: the one for the chosen kind.
        for (const QString &p : {u"Pa"_s, u"Pb"_s, u"Pc1"_s, u"Pc2"_s, u"Pd"_s})
            QCOMPARE(f.findChild<QWidget *>(p)->isHidden(), p != panel);
        if (!focus.isEmpty())
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        else
            QVERIFY(!QApplication::focusWidget()->inherits("QLineEdit"));
    }

    // Free-word rows show how the entry is split. Half- and full-width blanks separate words, and
    // only the first two words count: "夏目 こころ 坊っちゃん" gives 5, because the third word would exclude
    // it. A double blank leaves an empty second word: "こころ  坊っちゃん" still gives 5. Number rows keep
    // only ASCII digits and read the last nine: "99000005678" becomes 000005678, which is 5678.
    // Full-width digits vanish entirely, so that entry finds nothing.
    void oneFieldSearch_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("noHit");
        const int words = TFkensaku::FreeWord;
        const int number = TFkensaku::Number;
        QTest::newRow("free words: author") << words << u"夏目"_s << u"1,5"_s << false;
        QTest::newRow("free words: contents") << words << u"おおかみ"_s << u"2"_s << false;
        QTest::newRow("free words: reading") << words << u"ﾎﾞｯﾁｬﾝ"_s << u"1"_s << false;
        QTest::newRow("free words: series title and author") << words << u"童話 グリム"_s << u"2"_s << false;
        QTest::newRow("free words: full-width blank") << words << u"夏目　こころ"_s << u"5"_s << false;
        QTest::newRow("free words: third word ignored") << words << u"夏目 こころ 坊っちゃん"_s << u"5"_s << false;
        QTest::newRow("free words: leading blank") << words << u" こころ"_s << u"5"_s << false;
        QTest::newRow("free words: two blanks") << words << u"こころ  坊っちゃん"_s << u"5"_s << false;
        QTest::newRow("free words: latin letters ignore case") << words << u"harry"_s << u"11"_s << false;
        QTest::newRow("free words: percent sign") << words << u"100%"_s << u"3"_s << false;
        QTest::newRow("free words: underscore") << words << u"a_b"_s << u"7"_s << false;
        QTest::newRow("free words: apostrophe") << words << u"O'Brien"_s << u"4"_s << false;
        QTest::newRow("free words: apostrophe alone") << words << u"'"_s << u"4"_s << false;
        // Only a real search that finds nothing shows the message. The blank-only free-word entry
        // and the empty number entry list nothing and stay silent.
        QTest::newRow("free words: nothing found") << words << u"存在しない"_s << QString() << true;
        QTest::newRow("free words: blanks only") << words << u"　 "_s << QString() << false;
        QTest::newRow("number: plain") << number << u"345"_s << u"345"_s << false;
        QTest::newRow("number: leading zeros") << number << u"0000345"_s << u"345"_s << false;
        QTest::newRow("number: eleven digits: the last nine") << number << u"99000005678"_s << u"5678"_s << false;
        QTest::newRow("number: hyphen dropped") << number << u"56-78"_s << u"5678"_s << false;
        QTest::newRow("number: full-width digits dropped") << number << u"３４５"_s << QString() << true;
        QTest::newRow("number: no digit") << number << u"abc"_s << QString() << true;
        QTest::newRow("number: not registered") << number << u"999"_s << QString() << true;
        QTest::newRow("number: empty") << number << QString() << QString() << false;
    }
    void oneFieldSearch()
    {
        QFETCH(int, kind);
        QFETCH(QString, entry);
        QFETCH(QString, rows);
        QFETCH(bool, noHit);
        Search s;
        TFkensaku &f = s.open();
        f.setSearchKind(TFkensaku::Kind(kind));
        // Number entries go into Edit5; every other kind in this table types into Edit1.
        s.typeAndEnter(kind == TFkensaku::Number ? f.Edit5 : f.Edit1, entry);
        QCOMPARE(s.listed(), rows);
        QCOMPARE(s.fx.dialogs.texts(), noHit ? QStringList{kNoHit} : QStringList());
        // On a fresh form the print command is enabled exactly when the search found rows.
        QCOMPARE(f.PrintButton->isEnabled(), !rows.isEmpty());
        // The busy cursor from the search must be gone again, whatever the outcome.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // An entry that is empty after trimming never opens the query.
        if (entry.trimmed().isEmpty())
            QVERIFY(!f.Query1->isActive());
    }

    // Edit2 holds the title reading and Edit3 the author reading, matched against key1 and key2.
    // The field column names where Return is pressed. Example: "ﾅﾂﾒ" alone with Enter in Edit3
    // gives 1,5,10, while the same author with Enter in the empty Edit2 drops 10, which has no
    // title reading.
    void readings_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("rows");
        QTest::newRow("title alone") << u"Edit2"_s << u"ｺｺ"_s << QString() << u"5"_s;
        QTest::newRow("author alone") << u"Edit3"_s << QString() << u"ﾅﾂﾒ"_s << u"1,5,10"_s;
        QTest::newRow("both, Enter in title") << u"Edit2"_s << u"ﾎﾞ"_s << u"ﾅﾂﾒ"_s << u"1"_s;
        QTest::newRow("both, Enter in author") << u"Edit3"_s << u"ﾎﾞ"_s << u"ﾅﾂﾒ"_s << u"1"_s;
        // Enter in the other, empty field tests both readings: a missing one fails.
        QTest::newRow("title, Enter in empty author") << u"Edit3"_s << u"ｺｺ"_s << QString() << u"5"_s;
        QTest::newRow("author, Enter in empty title") << u"Edit2"_s << QString() << u"ﾅﾂﾒ"_s << u"1,5"_s;
        QTest::newRow("both empty: every copy with both readings") << u"Edit2"_s << QString() << QString() << u"1,5"_s;
        QTest::newRow("nothing found") << u"Edit2"_s << u"ｺｺ"_s << u"ﾎﾞ"_s << QString();
        // A lone percent sign in the author reading finds nothing, so it is not treated as a
        // wildcard here either.
        QTest::newRow("percent sign") << u"Edit3"_s << QString() << u"%"_s << QString();
    }
    void readings()
    {
        QFETCH(QString, field);
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(QString, rows);
        Search s;
        TFkensaku &f = s.open();
        f.setSearchKind(TFkensaku::Reading);
        // Both fields are filled before any Return. An empty QString in the data just clears the
        // field.
        s.type(f.Edit2, title);
        s.type(f.Edit3, author);
        QTest::keyClick(field == u"Edit2"_s ? f.Edit2 : f.Edit3, Qt::Key_Return);
        QCOMPARE(s.listed(), rows);
        // Unlike the empty entries of oneFieldSearch, every empty result of this kind shows the
        // no-hit message.
        QCOMPARE(s.fx.dialogs.texts(), rows.isEmpty() ? QStringList{kNoHit} : QStringList());
    }

    // isbnLength sets how many leading digits are compared, after hyphens are stripped. With 12,
    // "978-4-00-310101-2" compares 978400310101 and finds copy 12. The same length turns copy 13's
    // digits into 978400310103, which no copy stores, so that row finds nothing. Ten digits, a 979
    // prefix and an empty entry fail the check with kBadIsbn.
    void isbn_data()
    {
        QTest::addColumn<int>("isbnLength");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("13 digits with hyphens, first 12 compared")
            << 12 << u"978-4-00-310101-2"_s << u"12"_s << QString();
        QTest::newRow("12 digits") << 12 << u"978400310101"_s << u"12"_s << QString();
        QTest::newRow("13 stored digits") << 13 << u"9784003101039"_s << u"13"_s << QString();
        QTest::newRow("13 stored, 12 compared") << 12 << u"9784003101039"_s << QString() << kNoHit;
        QTest::newRow("10 digits") << 12 << u"4003101012"_s << QString() << kBadIsbn;
        QTest::newRow("979") << 12 << u"9794003101012"_s << QString() << kBadIsbn;
        QTest::newRow("empty") << 12 << QString() << QString() << kBadIsbn;
    }
    void isbn()
    {
        QFETCH(int, isbnLength);
        QFETCH(QString, entry);
        QFETCH(QString, rows);
        QFETCH(QString, message);
        Search s;
        // The global is set before the form is created.
        ISBNLength = isbnLength;
        TFkensaku &f = s.open();
        f.setSearchKind(TFkensaku::Number);
        s.typeAndEnter(f.Edit5, u"345"_s); // an earlier result is replaced
        f.setSearchKind(TFkensaku::Isbn);
        s.typeAndEnter(f.Edit6, entry);
        // The expected rows exclude 345, so a failed or empty ISBN search must not leave the
        // earlier number result in the list.
        QCOMPARE(s.listed(), rows);
        QCOMPARE(s.fx.dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // REdit3 takes the title, REdit4 the author and REdit2 the publisher. Copy 11 matches "harry"
    // although its series title and subtitle are NULL, so NULL columns do not block a title match.
    // "ROWLING" finds copy 11 through its first author, regardless of case.
    void titleAuthorPublisher_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("publisher");
        QTest::addColumn<QString>("rows");
        QTest::newRow("title, series and subtitle NULL") << u"harry"_s << QString() << QString() << u"11"_s;
        QTest::newRow("series title") << u"童話"_s << QString() << QString() << u"2"_s;
        QTest::newRow("first author only") << QString() << u"ROWLING"_s << QString() << u"11"_s;
        QTest::newRow("publisher") << QString() << QString() << u"静山"_s << u"11"_s;
        // The fields combine with AND: a matching title with a non-matching publisher gives an
        // empty list.
        QTest::newRow("all must match") << u"harry"_s << QString() << u"講談社"_s << QString();
        QTest::newRow("percent sign") << u"100%"_s << QString() << QString() << u"3"_s;
        QTest::newRow("underscore") << u"_"_s << QString() << QString() << u"7"_s;
    }
    void titleAuthorPublisher()
    {
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(QString, publisher);
        QFETCH(QString, rows);
        Search s;
        TFkensaku &f = s.open();
        f.setSearchKind(TFkensaku::TitleAuthorPublisher);
        s.type(f.REdit3, title);
        s.type(f.REdit4, author);
        s.type(f.REdit2, publisher);
        // This kind is started with SearchButton, not Return.
        QTest::mouseClick(f.SearchButton, Qt::LeftButton);
        QCOMPARE(s.listed(), rows);
        // This kind says nothing when nothing is found, and enables the commands all the same.
        QVERIFY(s.fx.dialogs.texts().isEmpty());
        for (QPushButton *b : {f.PrintButton, f.ExcelButton, f.YoyakuButton})
            QVERIFY(b->isEnabled());
    }

    // With all three fields empty, the click neither opens the query, nor enables the commands,
    // nor shows a message.
    void titleAuthorPublisherAllEmptyDoesNothing()
    {
        Search s;
        TFkensaku &f = s.open();
        f.setSearchKind(TFkensaku::TitleAuthorPublisher);
        QTest::mouseClick(f.SearchButton, Qt::LeftButton);
        QVERIFY(!f.Query1->isActive());
        QVERIFY(!f.PrintButton->isEnabled());
        QVERIFY(s.fx.dialogs.texts().isEmpty());
    }

    // Once a search with hits has enabled the commands, a later no-hit search leaves them enabled.
    void commandsStayEnabledOnceEnabled()
    {
        Search s;
        TFkensaku &f = s.open();
        const QList<QPushButton *> commands{f.PrintButton, f.ExcelButton, f.YoyakuButton};
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        for (QPushButton *b : commands)
            QVERIFY(b->isEnabled());
        s.typeAndEnter(f.Edit1, u"存在しない"_s);
        QCOMPARE(s.listed(), QString());
        for (QPushButton *b : commands)
            QVERIFY(b->isEnabled());
        // On the empty list they say so instead of printing or exporting nothing.
        s.fx.dialogs.clear();
        QTest::mouseClick(f.PrintButton, Qt::LeftButton);
        QTest::mouseClick(f.ExcelButton, Qt::LeftButton);
        QTest::mouseClick(f.YoyakuButton, Qt::LeftButton);
        // Three identical messages, one per button, and no form opens for any of them.
        QCOMPARE(s.fx.dialogs.texts(), QStringList(3, u"一覧に図書がありません。"_s));
        QVERIFY(s.fx.dialogs.modalsShown.isEmpty());
    }

    // Only loans whose kashiFlg is '1' join the list. Copy 1 has two of them and so shows on two
    // rows, while copy 5's returned loan adds none, giving "1,1,5".
    void listShowsMarksAndOpenLoans()
    {
        Search s;
        Db::Connection &c = DM->FDConnectionMain;
        c.exec(u"UPDATE Book SET kashidashiF = 1 WHERE BOOK_ID = 1"_s);
        c.exec(u"UPDATE Book SET yoyakuF = 1, haikiF = 1, kintaiF = 1 WHERE BOOK_ID = 5"_s);
        const QString lend = u"INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakuyotei, kashiFlg)"
                             " VALUES (?, '000001', ?, ?, ?)"_s;
        c.exec(lend, {1, u"2025-05-01"_s, u"2025-05-15"_s, u"1"_s});
        c.exec(lend, {1, u"2025-05-02"_s, u"2025-05-16"_s, u"1"_s});
        c.exec(lend, {5, u"2025-01-01"_s, u"2025-01-15"_s, QString()}); // returned: not joined
        TFkensaku &f = s.open();
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        QCOMPARE(s.listed(), u"1,1,5"_s);

        QStringList titles;
        for (int c = 0; c < f.DBGrid1->model()->columnCount(); ++c)
            titles << f.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
        // The headers are compared as one ordered list, so this is where the display order of the
        // columns is fixed.
        QCOMPARE(titles, (QStringList{u"図書番号"_s, u"保管場所"_s, u"ラベル"_s, u"シリーズ名"_s, u"書　　名"_s,
                                      u"著者"_s, u"貸出"_s, u"予約"_s, u"貸出日"_s, u"返却予定日"_s, u"廃棄"_s,
                                      u"禁帯"_s, u"出版社"_s, u"出版年"_s, u"ISBN"_s}));

        QStringList loans;
        // Reads the three rows into '|'-joined strings, with empty cells as empty segments.
        for (int r = 0; r < 3; ++r) {
            QStringList row;
            for (const QString &field : {u"BOOK_ID"_s, u"HKN"_s, u"cyosya"_s, u"kashiF"_s, u"yoyaku"_s,
                                         u"kashidashibi"_s, u"henkyakuyotei"_s, u"haiki"_s, u"kintai"_s})
                row << s.cell(r, field);
            loans << row.join(u'|');
        }
        // Sorting removes any dependence on the order of the two copy-1 rows. Dates show with
        // slashes although they are stored with hyphens. Copy 5, which has no HKN_ID, shows an
        // empty location next to its reservation, discard and not-for-loan marks.
        loans.sort();
        QCOMPARE(loans, (QStringList{u"1|図書室|夏目漱石|貸出中||2025/05/01|2025/05/15||"_s,
                                     u"1|図書室|夏目漱石|貸出中||2025/05/02|2025/05/16||"_s,
                                     u"5||夏目漱石||予約あり|||〇|〇"_s}));
        // The footer counts grid rows, so copy 1 counts twice.
        QCOMPARE(f.DBGrid1->footerText(), u"3"_s);
    }

    // The grid's filter row narrows the current result by column. "ここ" typed in the title entry
    // leaves copy 5 alone, and the footer counts only the rows that remain.
    void filterRowNarrowsTheList()
    {
        Search s;
        TFkensaku &f = s.open();
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        auto *row = f.findChild<GridFilterRow *>(u"filterRow"_s);
        QVERIFY(row && row->isVisible());
        s.typeAndEnter(row->entry(u"syomei2"_s), u"ここ"_s);
        QCOMPARE(s.listed(), u"5"_s);
        QCOMPARE(f.DBGrid1->footerText(), u"1"_s);
        // A new search keeps the narrowing the row shows.
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        QCOMPARE(s.listed(), u"5"_s);
        QLineEdit *title = row->entry(u"syomei2"_s);
        // Select-all and Backspace empty the title entry, and Return reapplies the now empty
        // filter, so both copies come back.
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_Backspace);
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(s.listed(), u"1,5"_s);
    }

    void detailPageShowsTheRowAndMoves()
    {
        Search s;
        TFkensaku &f = s.open();
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        s.select(1);
        const QRect cell = f.DBGrid1->visualRect(f.DBGrid1->currentIndex());
        // The cell is clicked once before the double click. The double click switches to the
        // detail page, index 1.
        QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.PageControl1->currentIndex(), 1);
        auto text = [&f](const char *name) { return f.findChild<QLineEdit *>(QString::fromLatin1(name))->text(); };
        QCOMPARE(text("DBEdit1"), u"1"_s);
        // The date shows with slashes and the location shows as a name, as in the list.
        QCOMPARE(text("DBEdit2"), u"2025/04/01"_s);
        QCOMPARE(text("DBEdit5"), u"坊っちゃん"_s);
        QCOMPARE(text("DBEdit7"), u"夏目漱石"_s);
        QCOMPARE(text("DBEdit15"), u"1200"_s);
        QCOMPARE(text("DBEdit16"), u"図書室"_s);
        QVERIFY(f.findChild<QLineEdit *>(u"DBEdit5"_s)->isReadOnly());
        auto *nav = f.findChild<DataNavigator *>(u"DBNavigator1"_s);
        // Copy 5 is the only other row. Moving to whichever end lies on its side makes it current,
        // and the detail fields must follow.
        nav->click(s.rowOf(5) > s.rowOf(1) ? DataNavigator::Last : DataNavigator::First);
        QCOMPARE(text("DBEdit5"), u"こころ"_s);
    }

    // RakutenButton is hidden for a current row without a URL, such as copy 5, and shown for copy
    // 1. A click opens copy 1's URL through the shell and leaves it in LookupRecord.URL. A later
    // search with no hits hides the button again.
    void rakutenButtonFollowsTheRowsAddress()
    {
        Search s;
        ShellRecorder shell;
        TFkensaku &f = s.open();
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        s.select(5);
        QVERIFY(f.RakutenButton->isHidden());
        s.select(1);
        QVERIFY(!f.RakutenButton->isHidden());
        QTest::mouseClick(f.RakutenButton, Qt::LeftButton);
        QCOMPARE(shell.targets(Shell::Kind::OpenUrl), QStringList{u"https://books.example.jp/rb/1/"_s});
        QCOMPARE(LookupRecord.URL, u"https://books.example.jp/rb/1/"_s);
        s.typeAndEnter(f.Edit1, u"存在しない"_s);
        QVERIFY(f.RakutenButton->isHidden());
    }

    void reservationRefusedForDiscardedOrNotForLoan_data()
    {
        QTest::addColumn<bool>("haiki");
        QTest::addColumn<bool>("kintai");
        QTest::addColumn<QStringList>("messages");
        // When both flags are set, both refusals appear, the discard message first.
        const QString discarded = u"この図書は廃棄されているため、予約できません。"_s;
        const QString notForLoan = u"この図書は貸出禁止図書のため、予約できません。"_s;
        QTest::newRow("discarded") << true << false << QStringList{discarded};
        QTest::newRow("not for loan") << false << true << QStringList{notForLoan};
        QTest::newRow("both") << true << true << QStringList{discarded, notForLoan};
    }
    void reservationRefusedForDiscardedOrNotForLoan()
    {
        QFETCH(bool, haiki);
        QFETCH(bool, kintai);
        QFETCH(QStringList, messages);
        Search s;
        // The flags are set before the form opens, bound as booleans.
        DM->FDConnectionMain.exec(u"UPDATE Book SET haikiF = ?, kintaiF = ? WHERE BOOK_ID = 345"_s, {haiki, kintai});
        TFkensaku &f = s.open();
        f.setSearchKind(TFkensaku::Number);
        s.typeAndEnter(f.Edit5, u"345"_s);
        QTest::mouseClick(f.YoyakuButton, Qt::LeftButton);
        QCOMPARE(s.fx.dialogs.texts(), messages);
        // A refused copy gets messages only; the reservation form is never shown.
        QVERIFY(s.fx.dialogs.modalsShown.isEmpty());
    }

    // Member 000001 exists for the reservation to name. Copy 5 is already reserved by another
    // member id, so only copy 5 carries the reservation mark before the form opens.
    void reservationOpensTheFormAndRereadsTheList()
    {
        Search s;
        Db::Connection &c = DM->FDConnectionMain;
        c.exec(u"INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('000001', '10101', 'あおき')"_s);
        c.exec(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, yoyakuDTime) VALUES (5, 1, '000009', '2025-05-01')"_s);
        TFkensaku &f = s.open();
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        s.select(1);
        QCOMPARE(s.cell(s.rowOf(1), u"yoyaku"_s), QString());
        QStringList given;
        // The handler stands in for the modal form. It records the book number, title and ISBN the
        // form received, enters member 000001 with Return, and accepts.
        s.fx.dialogs.onModal(u"TFyoyaku"_s, [&](QDialog *dlg) {
            auto *y = qobject_cast<TFyoyaku *>(dlg);
            given << y->Edit2->text() << y->Edit3->text() << y->Edit7->text();
            // While the form is up the reservation table is open on the copy alone.
            given << QString::number(DM->YOYAKU->isActive() ? DM->YOYAKU->recordCount() : -1);
            y->Edit1->setText(u"000001"_s);
            QTest::keyClick(y->Edit1, Qt::Key_Return);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(f.YoyakuButton, Qt::LeftButton);
        QCOMPARE(s.fx.dialogs.modalsShown, QStringList{u"TFyoyaku"_s});
        QCOMPARE(given, (QStringList{u"1"_s, u"坊っちゃん"_s, u"978410101001"_s, u"0"_s}));
        QVERIFY(s.fx.dialogs.texts().contains(u"予約が完了しました。"_s));
        // The reservation table is closed again once the form returns.
        QVERIFY(!DM->YOYAKU->isActive());
        QCOMPARE(c.scalar(u"SELECT Name_ID FROM yoyaku WHERE Book_ID = 1"_s).toString(), u"000001"_s);
        // The list is read again: the copy shows its reservation, and the first row is current.
        QCOMPARE(s.listed(), u"1,5"_s);
        QCOMPARE(s.cell(s.rowOf(1), u"yoyaku"_s), u"予約あり"_s);
        // After re-reading, the first row is current rather than copy 1, which was selected
        // before.
        QCOMPARE(f.Query1->recNo(), 0);
    }

    // The header name appears in the printed title. The NDC row lets copy 1 print its class name.
    // The 25 extra copies by the same author bring the list to 27 rows, which spill onto a second
    // page.
    void printedList()
    {
        Search s;
        DM->SetHeadValue(u"meisyou"_s, u"さくら小学校"_s);
        DM->FDConnectionMain.exec(u"INSERT OR REPLACE INTO NDC (NDC_ID, NDC) VALUES (913.6, '日本の小説')"_s);
        DM->FDConnectionMain.exec(u"UPDATE Book SET NDC_ID = 913.6, syomei3 = '副題', cyosya3 = '三人目',"
                                  " cyosya4 = '四人目' WHERE BOOK_ID = 1"_s);
        for (int i = 0; i < 25; ++i)
            book(100 + i, {{u"syomei2"_s, u"全集%1"_s.arg(i)}, {u"cyosya1"_s, u"夏目漱石"_s}});
        const QString pdf = s.fx.root() + u"/list.pdf"_s;
        // The report preview is routed into this PDF instead of the screen.
        exportPreviewsTo(s.fx.dialogs, pdf);
        TFkensaku &f = s.open();
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        s.select(5);
        // Printing walks the whole list but must leave the current row where it was.
        const int before = f.Query1->recNo();
        QTest::mouseClick(f.PrintButton, Qt::LeftButton);
        QCOMPARE(f.Query1->recNo(), before);

        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "no PDF written");
        // pdftotext separates pages with form feeds.
        const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        // The title line, followed by the school name, must open the first page.
        QVERIFY(printedAt(pages.at(0), u"検索図書の一覧表さくら小学校"_s) == 0);
        for (const QString &p : pages)
            for (const QString &head : {u"登録番号"_s, u"登録日"_s, u"書籍"_s, u"著者"_s, u"NDC分類"_s, u"保管場所"_s,
                                        u"価格"_s, u"出版社"_s, u"出版年"_s, u"大きさ"_s, u"ページ数"_s, u"請求記号"_s})
                QVERIFY2(printed(p, head), qPrintable(head));
        QVERIFY(printed(pages.at(0), u"1of2"_s));
        QVERIFY(printed(pages.at(1), u"2of2"_s));
        // The row of copy 1, cell by cell (pdftotext puts cells side by side, line by line).
        for (const QString &value : {u"0000001"_s, u"2025/04/01"_s, u"坊っちゃん"_s, u"副題"_s, u"三人目四人目"_s,
                                     u"日本の小説"_s, u"図書室"_s, u"1200"_s, u"新潮社"_s, u"2003.3"_s, u"16cm"_s,
                                     u"318p"_s, u"913-ナ-1"_s, u"0000005"_s, u"0000124"_s})
            QVERIFY2(printed(text, value), qPrintable(value));
        // Copy 2 did not match the search, so it must not be printed.
        QVERIFY(!printed(text, u"0000002"_s));
    }

    void exportWritesTheListedColumns()
    {
        Search s;
        ShellRecorder shell;
        TFkensaku &f = s.open();
        f.setSearchKind(TFkensaku::Number);
        s.typeAndEnter(f.Edit5, u"1"_s);
        // The export asks for confirmation first, and the test answers yes.
        s.fx.dialogs.answerConfirm(true);
        QTest::mouseClick(f.ExcelButton, Qt::LeftButton);
        const QStringList opened = shell.targets(Shell::Kind::OpenDocument);
        QCOMPARE(opened.size(), 1);
        // The file is removed before a possible skip, so no spreadsheet is left behind.
        const QStringList texts = xlsxTexts(opened.at(0));
        QFile::remove(opened.at(0));
        if (texts.isEmpty())
            QSKIP("neither unzip nor python3 to read the spreadsheet");
        // The 15 headers come first. The single row contributes only its non-empty values, in
        // column order: number, location, label, title, author, publisher, year and ISBN.
        QCOMPARE(texts, (QStringList{u"図書番号"_s,   u"保管場所"_s, u"ラベル"_s,     u"シリーズ名"_s, u"書　　名"_s,
                                     u"著者"_s,       u"貸出"_s,     u"予約"_s,       u"貸出日"_s,     u"返却予定日"_s,
                                     u"廃棄"_s,       u"禁帯"_s,     u"出版社"_s,     u"出版年"_s,     u"ISBN"_s,
                                     u"1"_s,          u"図書室"_s,   u"913-ナ-1"_s,   u"坊っちゃん"_s, u"夏目漱石"_s,
                                     u"新潮社"_s,     u"2003.3"_s,   u"978410101001"_s}));
    }

    void databaseErrorEndsTheSearch()
    {
        Search s;
        TFkensaku &f = s.open();
        // Dropping the loan table after the form opens makes the free-word search query fail. The
        // test expects exactly one error dialog, a closed query, an empty grid and the normal
        // cursor restored.
        DM->FDConnectionMain.exec(u"DROP TABLE kashibo"_s);
        s.typeAndEnter(f.Edit1, u"夏目"_s);
        QCOMPARE(s.fx.dialogs.shown.size(), 1);
        QCOMPARE(s.fx.dialogs.shown.first().kind, Dialogs::Kind::Error);
        QVERIFY(!f.Query1->isActive());
        QCOMPARE(f.DBGrid1->model()->rowCount(), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

LBX_TEST(TestBookSearch);
#include "TestBookSearch.moc"
