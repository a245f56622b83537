/*
 * Holds the book form's maintenance commands: CSV export and import, merging books from another
 * database file, the MARC and CSV load screens, deletion and other tool screens, and hidden
 * repairs revealed by double clicks. Each command that writes Book first calls closeBook, which
 * posts and closes DM->BOOK. A scope guard then runs reopenBook, so the form rereads Book on every
 * way out, including a cancel or an exception. Query2 carries the export query, CsvTB receives the
 * import, and FDTable1 (on FDConnection1, the other file) and FDTable2 (on the main connection)
 * are the source and target of a merge. Two radio pairs choose whether the contents column goes
 * into the CSV and whether a merge updates existing books.
 */
#include "catalogue/U_FBOOK_Tools.h"

#include "catalogue/Causes.h"
#include "catalogue/U_BookCsvLoad.h"
#include "catalogue/U_BookMARCLoad.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FBOOK_WK4.h"
#include "catalogue/U_FBOOK_WK6.h"
#include "catalogue/U_FBOOK_WK7.h"
#include "catalogue/U_SetRenge0.h"
#include "core/Manuals.h"
#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "ui_U_FBOOK_Tools.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

const QString kCsvFilter = u"CSVファイル (*.CSV *.csv)"_s;
// Appended to each merge error, whether a failure or refused books.
const QString kNotMerged = u"\r\n併合は取り消しました。図書データは併合前のままです。"_s;

FieldDef column(const QString &name, FieldType type, int size, const QString &label)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.label = label;
    return d;
}

// The integer of a range bound as the range dialog handed it over.
qint64 rangeBound(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are trimmed: " 100 " gives 100. Text that is not an integer throws
    // Db::Error before any query is built.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Db::Error(u"'%1' は有効な整数値ではありません。"_s.arg(text));
    return n;
}

} // namespace

TFBOOK_Tools::TFBOOK_Tools(TFBOOK *form, QWidget *sheet)
    : FBookPage(form, sheet), ui(std::make_unique<Ui::TFBOOK_Tools>())
{
    ui->setupUi(this);
    Button4 = ui->Button4;
    Button11 = ui->Button11;
    Button9 = ui->Button9;
    Button12 = ui->Button12;
    Button32 = ui->Button32;
    Button33 = ui->Button33;
    Button34 = ui->Button34;
    Button8 = ui->Button8;
    Button15 = ui->Button15;
    Button14 = ui->Button14;
    Button30 = ui->Button30;
    Button37 = ui->Button37;
    RadioGroup8 = ui->RadioGroup8;
    RadioGroup9 = ui->RadioGroup9;
    Panel5 = ui->Panel5;
    Panel10 = ui->Panel10;
    Label32 = ui->Label32;
    Label82 = ui->Label82;

    // Query2 has no table; Button11Click gives it its SQL.
    Query2 = new DataSet(&DM->FDConnectionMain, {}, this);
    Query2->setObjectName(u"Query2"_s);
    CsvTB = new DataSet(&DM->FDConnectionMain, u"BOOK"_s, this);
    CsvTB->setObjectName(u"CsvTB"_s);
    CsvTB->setIndexFieldNames(u"BOOK_ID"_s);
    // FDTable1 reads Book through FDConnection1, whose database file is set only by Button9Click.
    FDTable1 = new DataSet(&DM->FDConnection1, u"Book"_s, this);
    FDTable1->setObjectName(u"FDTable1"_s);
    FDTable2 = new DataSet(&DM->FDConnectionMain, u"Book"_s, this);
    FDTable2->setObjectName(u"FDTable2"_s);
    FDTable2->setIndexFieldNames(u"BOOK_ID"_s);

    // Wraps a member function so that its click runs under runGuarded.
    auto guarded = [this](void (TFBOOK_Tools::*fn)()) {
        return [this, fn] { runGuarded(this, [this, fn] { (this->*fn)(); }); };
    };
    connect(Button11, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button11Click));
    connect(Button4, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button4Click));
    connect(Button9, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button9Click));
    connect(Button30, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button30Click));
    connect(Button37, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button37Click));
    connect(Button12, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button12Click));
    connect(Button32, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button32Click));
    connect(Button33, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button33Click));
    connect(Button34, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button34Click));
    connect(Button8, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button8Click));
    connect(Button14, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button14Click));
    connect(Button15, &QPushButton::clicked, this, guarded(&TFBOOK_Tools::Button15Click));
    connect(ui->HelpPanel1, &QPushButton::clicked, this, [this] { OpenManual(this, u"manual_csv.pdf"_s); });
    connect(ui->HelpPanel2, &QPushButton::clicked, this, [this] { OpenManual(this, u"manual_tools.pdf"_s); });

    // The hidden commands appear on a double-click on these unlabelled spots.
    for (QWidget *w : {static_cast<QWidget *>(Label32), static_cast<QWidget *>(Panel5),
                       static_cast<QWidget *>(Panel10), static_cast<QWidget *>(Label82)})
        w->installEventFilter(this);
}

TFBOOK_Tools::~TFBOOK_Tools() = default;

// In each radio pair, the _1 button means on and the _0 button means off.
bool TFBOOK_Tools::withContents() const { return ui->RadioGroup9_1->isChecked(); }
void TFBOOK_Tools::setWithContents(bool on) { (on ? ui->RadioGroup9_1 : ui->RadioGroup9_0)->setChecked(true); }
bool TFBOOK_Tools::mergeUpdates() const { return ui->RadioGroup8_1->isChecked(); }
void TFBOOK_Tools::setMergeUpdates(bool on) { (on ? ui->RadioGroup8_1 : ui->RadioGroup8_0)->setChecked(true); }

void TFBOOK_Tools::formActivated()
{
    // With no books at all, Panel5 is shown at once, so the CSV load screen is one double click
    // away.
    if (DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book"_s).toLongLong() == 0)
        Panel5->show();
}

bool TFBOOK_Tools::eventFilter(QObject *watched, QEvent *event)
{
    // Label32 reveals Panel5, and Panel5 in turn reveals Label36 and Button14. Panel10 reveals
    // Button30 and Label82 reveals Button37. A double click that reaches this filter is consumed.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Label32)
            Panel5->show();
        else if (watched == Panel5) {
            ui->Label36->show();
            Button14->show();
        } else if (watched == Panel10)
            Button30->show();
        else if (watched == Label82)
            Button37->show();
        return true;
    }
    return FBookPage::eventFilter(watched, event);
}

// Gives the CSV column layout used for both export and import. BOOK_ID is the required key, and
// kenmei1 is always last but hidden unless withContents is true.
QVector<FieldDef> TFBOOK_Tools::BookCsvFields(bool withContents)
{
    constexpr auto S = FieldType::String;
    constexpr auto I = FieldType::Integer;
    constexpr auto R = FieldType::Float;
    constexpr auto B = FieldType::Boolean;
    constexpr auto DT = FieldType::DateTime;
    FieldDef id = column(u"BOOK_ID"_s, I, 0, u"登録番号"_s);
    id.key = true;
    id.required = true;
    QVector<FieldDef> f{id,
                        column(u"tourokubi"_s, DT, 0, u"登録日"_s),
                        column(u"syomei1"_s, S, 60, u"シリーズ名"_s),
                        column(u"syomei2"_s, S, 60, u"書名"_s),
                        column(u"syomei3"_s, S, 60, u"サブタイトル"_s)};
    // The author and spare labels take a full-width digit from this string: cyosya1 is labelled
    // 著作者 followed by １, and yobi5_ID is labelled 予備 followed by ５.
    const QString digits = u"１２３４５"_s;
    for (int i = 1; i <= 4; ++i)
        f << column(u"cyosya%1"_s.arg(i), S, 30, u"著作者"_s + digits.at(i - 1));
    f << column(u"syuppansya"_s, S, 30, u"出版社"_s) << column(u"syuppannen"_s, S, 14, u"出版年"_s)
      << column(u"ookisa"_s, S, 15, u"大きさ(Cm)"_s) << column(u"pageSuu"_s, S, 10, u"ページ数"_s)
      << column(u"kakaku"_s, R, 0, u"価格"_s) << column(u"seikyu"_s, S, 20, u"請求ラベル"_s)
      << column(u"biko"_s, S, 10, u"備考"_s) << column(u"NDC_ID"_s, R, 0, u"図書分類コード"_s)
      << column(u"HKN_ID"_s, I, 0, u"保管場所コード"_s) << column(u"ZAIGEN_ID"_s, I, 0, u"財源コード"_s)
      << column(u"UKEIRE_ID"_s, I, 0, u"受入コード"_s) << column(u"kashidashiF"_s, B, 0, u"貸出フラグ"_s)
      << column(u"yoyakuF"_s, B, 0, u"予約フラグ"_s) << column(u"kintaiF"_s, B, 0, u"禁貸フラグ"_s)
      << column(u"heikaF"_s, B, 0, u"閉架図書フラグ"_s) << column(u"tenkenF"_s, B, 0, u"点検フラグ"_s)
      << column(u"haikiF"_s, B, 0, u"廃棄フラグ"_s) << column(u"key1"_s, S, 30, u"書名フリガナ"_s)
      << column(u"key2"_s, S, 30, u"著者フリガナ"_s) << column(u"ISBN"_s, S, 15, u"ISBNコード"_s);
    for (int i = 1; i <= 5; ++i)
        f << column(u"yobi%1_ID"_s.arg(i), I, 0, u"予備"_s + digits.at(i - 1));
    f << column(u"haiki_date"_s, DT, 0, u"廃棄日"_s) << column(u"URL"_s, S, 100, u"URL"_s);
    FieldDef contents = column(u"kenmei1"_s, FieldType::Memo, 0, u"内容紹介"_s);
    contents.visible = withContents;
    f << contents;
    return f;
}

// ---- DM->BOOK around the commands that write Book -----------------------------------------

void TFBOOK_Tools::closeBook()
{
    // What the record page holds unwritten is written, not lost.
    if (DM->BOOK->isActive())
        DM->BOOK->post();
    // Posting first keeps unwritten edits on the record page from being lost when the table
    // closes.
    DM->BOOK->close();
}

void TFBOOK_Tools::reopenBook()
{
    // The book table was closed, so the form's opening steps run again. The form may have run them
    // already when it was activated while the screen was up: then its rows are read again.
    if (DM->BOOK->isActive()) {
        // The table is reread and placed on its last row.
        DM->BOOK->refresh();
        DM->BOOK->last();
    } else {
        form()->FormActivate();
    }
    // The navigator is re-enabled and the count redrawn on both paths.
    form()->DBNavigator1->setEnabled(true);
    form()->updateCount();
}

// ---- CSV ----------------------------------------------------------------------------------

void TFBOOK_Tools::Button11Click()
{
    // The guard re-enables the navigator and redraws the count on every exit, including a
    // cancelled dialog. updateCount runs under runGuarded, so a failure there cannot escape the
    // guard.
    const auto after = qScopeGuard([this] {
        form()->DBNavigator1->setEnabled(true);
        runGuarded(this, [this] { form()->updateCount(); });
    });
    SetRenge0->setWindowTitle(u"図書コード"_s);
    SetRenge0->Label3->setText(u"図書コードを指定してください。"_s);
    // Both bounds are parsed only after the dialog is accepted. If either is invalid, the export
    // stops before the file is chosen.
    if (execModal(SetRenge0) != QDialog::Accepted)
        return;
    const qint64 from = rangeBound(RengeFrom);
    const qint64 to = rangeBound(RengeTo);
    Query2->close();
    // Both bounds are inclusive and passed as bound values.
    Query2->setSql(u"Select * From BOOK\n  Where BOOK_ID>=? and BOOK_ID<=?\n  Order By Book_ID"_s, {from, to});
    QString file =
        Dialogs::instance().saveFile(this, u"CSV出力"_s, QDir::home().filePath(u"Book.CSV"_s), kCsvFilter);
    if (file.isEmpty())
        return;
    // A name without a suffix gets .CSV: Book becomes Book.CSV.
    if (QFileInfo(file).suffix().isEmpty())
        file += u".CSV"_s;
    // The field definitions are set after the SQL, so the export follows the CSV layout, with or
    // without kenmei1.
    Query2->setFieldDefs(BookCsvFields(withContents()));
    DialogProgress progress(this);
    MySQLite::QueryToCsvUtf8(*Query2, file, &progress);
}

void TFBOOK_Tools::Button4Click()
{
    // The book table is closed before the file dialog, so even a cancelled import goes through
    // reopenBook.
    closeBook();
    const auto after = qScopeGuard([this] { runGuarded(this, [this] { reopenBook(); }); });
    const QString file =
        Dialogs::instance().openFile(this, u"CSV入力"_s, QDir::home().filePath(u"Book.CSV"_s), kCsvFilter);
    if (file.isEmpty())
        return;
    // CsvTB is closed before its field definitions change.
    CsvTB->close();
    CsvTB->setFieldDefs(BookCsvFields(withContents()));
    DialogProgress progress(this);
    MySQLite::CsvToTableCached(file, *CsvTB, MySQLite::ByKey1, &progress);
}

void TFBOOK_Tools::Button14Click()
{
    closeBook();
    const auto after = qScopeGuard([this] { runGuarded(this, [this] { reopenBook(); }); });
    TBookCSVLoad screen(form());
    execModal(&screen);
}

// ---- merge --------------------------------------------------------------------------------

void TFBOOK_Tools::Button9Click()
{
    // The file is checked before DM->BOOK is closed, so a missing file leaves the form untouched.
    Dialogs &d = Dialogs::instance();
    const QString file = d.openFile(this, u"図書ﾃﾞｰﾀの併合"_s, QDir::homePath(), u"LbxKodex.db3 (*.db3)"_s);
    if (file.isEmpty())
        return;
    if (!QFileInfo(file).isFile()) {
        d.warning(this, u"ファイルがありません。\r\n"_s + file);
        return;
    }
    closeBook();
    // Whatever happens, the other file's connection is closed and the book table is reopened.
    const auto after = qScopeGuard([this] {
        DM->FDConnection1.close();
        runGuarded(this, [this] { reopenBook(); });
    });
    DM->FDConnection1.setDatabase(file);

    // All or nothing: a merge that cannot take every book leaves this catalogue as it was.
    MySQLite::CopyResult r;
    {
        // The merge runs inside one transaction on the main connection, and it is committed only
        // when r is ok. The progress dialog shares this scope and is closed before any message
        // appears.
        Db::Transaction tr(DM->FDConnectionMain);
        DialogProgress progress(this);
        r = mergeUpdates() ? MySQLite::MergeRecords(*FDTable1, *FDTable2, &progress)
                           : MySQLite::CopyNewRecords(*FDTable1, *FDTable2, &progress);
        if (r.ok()) {
            try {
                tr.commit();
            } catch (const Db::Error &e) {
                r.error = Db::causeText(e); // a failed commit has rolled back
            }
        }
    }
    // A failure is reported first, then refused book numbers, and only then the added and updated
    // counts.
    if (!r.error.isEmpty())
        d.error(this, Causes::told(u"図書データを併合できませんでした。\r\n"_s, r.error, kNotMerged));
    else if (!r.refusedKeys.isEmpty())
        d.error(this, u"併合できない図書がありました。\r\n図書番号："_s + r.refusedKeys.join(u", "_s) + kNotMerged);
    else
        d.information(this, u"図書データを併合しました。\r\n追加：%1件　更新：%2件"_s.arg(r.added).arg(r.updated));
}

// ---- tool screens -------------------------------------------------------------------------

void TFBOOK_Tools::Button15Click()
{
    closeBook();
    const auto after = qScopeGuard([this] { runGuarded(this, [this] { reopenBook(); }); });
    TBookMarcLoad screen(form());
    execModal(&screen);
}

// ---- hidden maintenance commands ------------------------------------------------------------

int TFBOOK_Tools::ConvertOldIsbns(Db::Connection &c)
{
    // Adds 978 in front of a nine-character ISBN that does not already start with 978 or 9.78; for
    // example, 412345678 becomes 978412345678. The transaction is committed, and the number of
    // changed rows is returned.
    Db::Transaction tr(c);
    const QSqlQuery q = c.exec(u"UPDATE Book SET ISBN = '978' || ISBN WHERE length(ISBN) = 9"
                               " AND substr(ISBN, 1, 3) <> '978' AND substr(ISBN, 1, 4) <> '9.78'"_s);
    const int n = q.numRowsAffected();
    tr.commit();
    return n;
}

// Checks only the final character of the stored bytes. If that character is a high surrogate (D800
// to DBFF), its bytes are chopped and true is returned. In UTF-8, ED A0 BD is cut. Any encoding
// name other than UTF-8 or UTF-16le is read as big-endian UTF-16, so D8 3D is cut there, and in
// UTF-16le the bytes 3D D8 give the unit D83D, which is cut.
bool TFBOOK_Tools::CutLeadingSurrogate(QByteArray &stored, const QString &encoding)
{
    const qsizetype n = stored.size();
    const auto at = [&stored](qsizetype i) { return uchar(stored.at(i)); };
    if (encoding.compare(u"UTF-8"_s, Qt::CaseInsensitive) == 0) {
        // U+D800..U+DBFF written as UTF-8: ED A0..AF 80..BF.
        if (n >= 3 && at(n - 3) == 0xED && (at(n - 2) & 0xF0) == 0xA0 && (at(n - 1) & 0xC0) == 0x80) {
            stored.chop(3);
            return true;
        }
        return false;
    }
    // A UTF-16 value shorter than two bytes, or of odd length, is left alone.
    if (n < 2 || n % 2)
        return false;
    const bool little = encoding.compare(u"UTF-16le"_s, Qt::CaseInsensitive) == 0;
    const char16_t unit = little ? char16_t(at(n - 2) | at(n - 1) << 8) : char16_t(at(n - 2) << 8 | at(n - 1));
    if (!QChar::isHighSurrogate(unit))
        return false;
    stored.chop(2);
    return true;
}

// Repairs the seven title and author columns of every row and returns the number of rows written.
int TFBOOK_Tools::CleanBrokenTexts(Db::Connection &c)
{
    // A half character reads back as U+FFFD from a UTF-8 file, so the stored bytes are looked at.
    const QString encoding = c.scalar(u"PRAGMA encoding"_s).toString();
    static const char *const columns[] = {"syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4"};
    QStringList reads;
    // Reading each column cast to BLOB gives the stored bytes unchanged by any text decoding.
    for (const char *col : columns)
        reads << u"CAST(%1 AS BLOB)"_s.arg(QString::fromLatin1(col));
    struct Change
    {
        QString sql;
        QVariantList values;
    };
    QList<Change> changes;
    // Read and written in one transaction: a row that cannot be read ends the pass with nothing written.
    Db::Transaction tr(c);
    // Value 0 of each row is its rowid, and the columns follow from value 1 onward.
    QSqlQuery rows = c.exec(u"SELECT rowid, "_s + reads.join(u", "_s) + u" FROM Book ORDER BY BOOK_ID"_s);
    while (Db::next(rows)) {
        QStringList sets;
        QVariantList values;
        for (int i = 0; i < int(std::size(columns)); ++i) {
            QByteArray stored = rows.value(i + 1).toByteArray();
            if (!CutLeadingSurrogate(stored, encoding))
                continue;
            // The cut bytes are written back cast to TEXT, so the column keeps text type rather
            // than becoming a blob.
            sets << QString::fromLatin1(columns[i]) + u" = CAST(? AS TEXT)"_s;
            values << stored;
        }
        if (!sets.isEmpty())
            changes.append({u"UPDATE Book SET "_s + sets.join(u", "_s) + u" WHERE rowid = ?"_s, values << rows.value(0)});
    }
    // All updates are collected before any is written, and the read query is finished first.
    rows.finish();
    int changed = 0;
    for (const Change &ch : std::as_const(changes)) {
        try {
            c.exec(ch.sql, ch.values);
            ++changed;
        } catch (const Db::Error &e) {
            // A row that cannot be written keeps its text; the others go on, unless the
            // transaction itself is gone.
            if (e.endsOperation())
                throw;
        }
    }
    tr.commit();
    return changed;
}

// Returns false only when the question is declined; errors from the pass propagate. DM->BOOK is
// posted before the pass so that the pass sees its edits, and it is afterwards refreshed and
// placed on its first row.
bool TFBOOK_Tools::bookPass(const QString &question, const std::function<void()> &pass)
{
    if (!Dialogs::instance().confirm(this, question))
        return false;
    if (DM->BOOK->isActive())
        DM->BOOK->post();
    pass();
    if (DM->BOOK->isActive()) {
        DM->BOOK->refresh();
        DM->BOOK->first();
    }
    return true;
}

void TFBOOK_Tools::Button30Click()
{
    // The count of converted rows is not shown.
    bookPass(u"この処理は、旧ISBNコードを新ISBNコードに変換します。"_s, [] { ConvertOldIsbns(DM->FDConnectionMain); });
}

void TFBOOK_Tools::Button37Click()
{
    // The completion message appears only when the pass was confirmed and returned without an
    // error.
    if (bookPass(u"バックアップを取ってから行ってください。実行してもいいですか？"_s,
                 [] { CleanBrokenTexts(DM->FDConnectionMain); }))
        Dialogs::instance().information(this, u"処理は完了しました。"_s);
}

// ---- tool screens ---------------------------------------------------------------------------

void TFBOOK_Tools::Button12Click()
{
    // The book table is closed while copies are deleted, so the form's opening steps run again
    // when the screen closes.
    closeBook();
    // reopenBook runs when the deletion screen closes, however it closes.
    const auto after = qScopeGuard([this] { runGuarded(this, [this] { reopenBook(); }); });
    TFBOOK_DEL screen(form());
    execModal(&screen);
}

// This screen and the WK6 and WK7 screens are opened without closing the book table.
void TFBOOK_Tools::Button32Click()
{
    TFBook_wk4 screen(form());
    execModal(&screen);
}

// The same screen serves both flags: discard shows Panel1 and sets Edit3 to haiki, and otherwise
// it shows Panel2 and sets Edit3 to kintai.
void TFBOOK_Tools::openSerialScreen(bool discard)
{
    TFBook_WK6 screen(form());
    screen.Panel1->setVisible(discard);
    screen.Panel2->setVisible(!discard);
    screen.Edit3->setText(discard ? u"haiki"_s : u"kintai"_s);
    execModal(&screen);
}

void TFBOOK_Tools::Button33Click() { openSerialScreen(true); }

void TFBOOK_Tools::Button34Click() { openSerialScreen(false); }

void TFBOOK_Tools::Button8Click()
{
    TFBook_WK7 screen(form());
    execModal(&screen);
}
