/*
 * Reads a supplier's MARC text file, one book a line with TAB-separated fields, and appends its
 * books to Book. Import walks the lines inside one transaction: for each non-blank line it splits
 * the fields, picks the registration date and book number, skips numbers Book already holds,
 * builds the row with BookValues and inserts it. BookValues draws on the class, author, ISBN,
 * price and master-code helpers for the chosen layout. Any Db::Error on a line is rethrown naming
 * that line, so the commit is never reached. On the screen, FormActivate fills the three master
 * lists and proposes the next free number; Button1Click gathers Settings, reads the file, runs
 * Import under a progress dialog and reports the counts.
 */
#include "catalogue/U_BookMARCLoad.h"

#include "catalogue/Causes.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "core/U_MakeTable.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Text.h"
#include "ui_U_BookMARCLoad.h"

#include <QDir>
#include <QScopeGuard>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Fields 0 to 70; neither layout uses a field beyond them.
constexpr int kMaxFields = 71;
// Appended to every error Import throws, so the user learns that the catalogue was left as it was.
const QString kUndone = u"\r\n読込みは取り消しました。図書データは読込み前のままです。"_s;

// Counts as a number only when the trimmed text converts and the result is finite, so a converted
// infinity or NaN is treated as no number.
bool number(const QString &text, double *value)
{
    bool ok = false;
    *value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*value);
}

// Whole tens of a class number, as NDC_ID keeps it.
double tens(double c) { return std::trunc(c / 10) * 10; }

// A field as stored: an empty field is an empty text, not NULL.
QString text(const QString &s) { return s.isNull() ? u""_s : s; }

// Empty parts keep their hyphens: "913", "" and "" give "913--".
QString callNumber(const QString &first, const QString &second, const QString &third)
{
    return first + u'-' + second + u'-' + third;
}

} // namespace

namespace MarcText {

// Any text that does not convert as a whole gives 0, e.g. " 12 " gives 12 but "12a" gives 0;
// Import skips a line whose number is 0.
qint64 WholeNumber(const QString &field)
{
    bool ok = false;
    const qint64 n = field.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Only a field of exactly eight characters is parsed; any other length gives today without a
// check.
QDate RegistrationDate(const QString &field, const QDate &today)
{
    if (field.size() != 8)
        return today;
    // A part that is not a number falls back to its default, so "abcd" as the year becomes 2000.
    const auto part = [&field](int from, int length, int otherwise) {
        bool ok = false;
        const int v = field.mid(from, length).toInt(&ok);
        return ok ? v : otherwise;
    };
    // A numeric part out of range, such as month "00" or "13", converts fine but makes the date
    // invalid, and the throw aborts the whole import.
    const QDate d(part(0, 4, 2000), part(4, 2, 1), part(6, 2, 1));
    if (!d.isValid())
        throw Db::Error(u"登録日 '%1' は正しい日付ではありません。"_s.arg(field));
    return d;
}

// A blank price leaves kakaku NULL; a price that is not a number throws, and Import turns that
// into an error for the whole file.
QVariant Price(const QString &field)
{
    if (field.trimmed().isEmpty())
        return {};
    double v = 0;
    if (!number(field, &v))
        throw Db::Error(u"価格 '%1' は数値ではありません。"_s.arg(field));
    return v;
}

// "E" and "Y" map to fixed values. Otherwise, for "913.6": the first three characters give
// callHead "913", NDC_ID is tens(913.6) = 910, and the main class is trunc(910 / 100) = 9. "91"
// gives callHead "091". A field that is not a number gives callHead "000" with NDC_ID 0 and main
// class 0.
ClassParts NisshoClass(const QString &field)
{
    if (field == u"E"_s)
        return {910, u"913"_s, u"E"_s, 11};
    if (field == u"Y"_s)
        return {930, u"933"_s, u"Y"_s, 12};
    ClassParts p;
    bool whole = false;
    const int c3 = field.left(3).toInt(&whole);
    p.callHead = whole ? QString::asprintf("%.3d", c3) : u"000"_s;
    p.biko = text(field);
    double c = 0;
    if (number(field, &c))
        p.ndc = tens(c);
    p.mainClass = int(std::trunc(p.ndc / 100));
    return p;
}

// The call number head is the raw field, so "913.6" gives callHead "913.6" and NDC_ID 910;
// mainClass is left null.
ClassParts OplClass(const QString &field)
{
    ClassParts p;
    double c = 0;
    if (number(field, &c))
        p.ndc = tens(c);
    p.biko = text(field);
    p.callHead = text(field);
    return p;
}

// "A//B" gives ["A", "B"], and "A//" gives ["A", ""]; an empty field gives one empty name. Only
// the piece after the last separator is cut to 29 characters, and the loop stops at four names.
QStringList NisshoAuthors(const QString &field)
{
    QStringList out;
    QString rest = text(field);
    while (out.size() < 4) {
        const qsizetype at = rest.indexOf(u"//"_s);
        if (at < 0) {
            out << rest.left(29);
            break;
        }
        out << rest.left(at);
        // A separator in the thirtieth place ends the names as well.
        if (at == 29)
            break;
        rest = rest.mid(at + 2);
    }
    return out;
}

// A 10-character ISBN becomes "978", its first nine characters and an EAN-13 check digit; the
// result is then cut to isbnLength, so with length 10 a converted ISBN keeps "978" and seven more
// digits.
QVariant NisshoIsbn(const QString &field, int isbnLength)
{
    if (field.startsWith(u'・'))
        return {};
    QString isbn = text(field);
    if (isbn.size() == 10) {
        const QString twelve = u"978"_s + isbn.left(9);
        isbn = twelve + TDM::Ean13CheckDigit(twelve);
    }
    return isbn.left(isbnLength);
}

// An empty field stays an empty text rather than null. Otherwise the result is always "978" plus
// the field's first nine characters, which is twelve characters without a check digit when
// isbnLength is below 13.
QVariant OplIsbn(const QString &field, int isbnLength)
{
    if (field.startsWith(u'・'))
        return {};
    if (field.isEmpty())
        return u""_s;
    const QString twelve = u"978"_s + field.left(9);
    // A catalogue that keeps 13 digits gets the check digit, as every other ISBN it stores.
    return isbnLength >= 13 ? QString(twelve + TDM::Ean13CheckDigit(twelve)) : twelve;
}

// The key column is the table name plus "_ID", and both identifiers are quoted. Ordering by key
// and then rowid makes "first row of that name" in Code the lowest code carrying that name.
MasterCodes MasterCodes::read(Db::Connection &c, const QString &table, qint64 chosen)
{
    MasterCodes m;
    m.chosen = chosen;
    const QString key = Db::quoteIdent(table + u"_ID"_s);
    QSqlQuery q = c.exec(u"SELECT %1, %2 FROM %3 ORDER BY %1, rowid"_s.arg(key, Db::quoteIdent(table), Db::quoteIdent(table)));
    while (Db::next(q))
        m.rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    return m;
}

// "3" gives 3 even when no row has code 3. "-1" or a text is matched against the names exactly as
// written, without trimming, and falls back to the code chosen on the screen.
qint64 Code(const QString &field, const MasterCodes &m)
{
    bool ok = false;
    const qint64 n = field.trimmed().toLongLong(&ok);
    if (ok && n != -1)
        return n;
    for (const auto &[code, name] : m.rows)
        if (name == field)
            return code;
    return m.chosen;
}

// Exactly 25 names, whose order must match both value lists in BookValues, because the INSERT
// binds its values by position.
const QStringList &Columns()
{
    static const QStringList columns{
        u"BOOK_ID"_s,    u"tourokubi"_s, u"syomei1"_s,    u"syomei2"_s,  u"syomei3"_s, u"cyosya1"_s,   u"cyosya2"_s,
        u"cyosya3"_s,    u"cyosya4"_s,   u"syuppansya"_s, u"syuppannen"_s, u"ookisa"_s, u"pageSuu"_s,   u"kakaku"_s,
        u"seikyu"_s,     u"biko"_s,      u"kenmei1"_s,    u"NDC_ID"_s,   u"HKN_ID"_s,  u"ZAIGEN_ID"_s, u"UKEIRE_ID"_s,
        u"key1"_s,       u"key2"_s,      u"ISBN"_s,       u"yobi1_ID"_s};
    return columns;
}

// A field beyond the line's end reads as an empty text, not NULL. OPL builds each author from two
// fields and leaves the fourth author NULL, always uses the masters chosen on the screen, and
// joins three fields with spaces for key2. 日書連 resolves the masters through Code and converts the
// keys to half-width.
QVariantList BookValues(const QStringList &fields, qint64 id, const QDate &date, const Settings &s)
{
    const auto f = [&fields](int i) { return text(fields.value(i)); };
    if (s.layout == Opl) {
        const ClassParts k = OplClass(f(24));
        return {id,
                date,
                f(29),
                f(27),
                f(28),
                QString(f(31) + f(32)),
                QString(f(33) + f(34)),
                QString(f(35) + f(36)),
                QVariant(),
                f(37),
                f(20),
                f(22),
                f(21),
                Price(f(23)),
                callNumber(k.callHead, f(25), f(26)),
                k.biko,
                f(30),
                k.ndc,
                s.hkn.chosen,
                s.zaigen.chosen,
                s.ukeire.chosen,
                f(8),
                QString(f(16) + u' ' + f(17) + u' ' + f(18)),
                OplIsbn(f(6), s.isbnLength),
                k.mainClass};
    }
    const ClassParts k = NisshoClass(f(9));
    const QStringList authors = NisshoAuthors(f(13));
    // Authors beyond those found are stored as NULL rather than as empty text.
    const auto author = [&authors](int i) { return i < authors.size() ? QVariant(authors.at(i)) : QVariant(); };
    return {id,
            date,
            f(6),
            f(3),
            f(5),
            author(0),
            author(1),
            author(2),
            author(3),
            f(15),
            f(20),
            f(22),
            f(23),
            Price(f(21)),
            callNumber(k.callHead, f(10), f(11)),
            k.biko,
            f(28),
            k.ndc,
            Code(f(17), s.hkn),
            Code(f(19), s.zaigen),
            Code(f(18), s.ukeire),
            ToHalfWidth(f(4)),
            ToHalfWidth(f(14)),
            NisshoIsbn(f(12), s.isbnLength),
            k.mainClass};
}

Result Import(Db::Connection &c, const QStringList &lines, const Settings &s, Progress *progress)
{
    Result r;
    // Zero-based field that holds the file's own book number in each layout.
    const int numberField = s.layout == Nissho ? 2 : 1;
    // One below the start, so the first ++running gives startNumber. A number already in Book is
    // used up, so with start 100 and 100 taken the first line is skipped and the next gets 101; an
    // empty start gives 0, which is skipped, so the next line gets 1.
    qint64 running = s.startNumber - 1;

    // All or nothing: a file that stops half-way leaves the catalogue as it was.
    Db::Transaction tr(c);
    // Prepared once and reused on every line; finish() after each use frees it for the next.
    QSqlQuery taken = c.prepare(u"SELECT count(*) FROM Book WHERE BOOK_ID = ?"_s);
    const QStringList &columns = Columns();
    // "?" plus 24 × ", ?" gives one placeholder for each of the 25 columns.
    QSqlQuery insert = c.prepare(u"INSERT INTO Book ("_s + columns.join(u", "_s) + u") VALUES (?"_s
                                 + u", ?"_s.repeated(columns.size() - 1) + u")"_s);
    if (progress)
        progress->start(int(lines.size()), u"MARCデータを読み込んでいます。"_s);
    // Runs on every exit from Import, whether return, cancel or throw, so the progress never stays
    // open.
    const auto finish = qScopeGuard([progress] {
        if (progress)
            progress->finish();
    });

    for (int i = 0; i < lines.size(); ++i) {
        if (progress) {
            progress->step(i);
            // Returning here skips the commit, so nothing read so far is written.
            if (progress->wasCanceled()) {
                r.canceled = true;
                return r;
            }
        }
        const QString &line = lines.at(i);
        // A blank line holds no book: it takes no number and adds no empty book.
        if (line.trimmed().isEmpty())
            continue;
        try {
            if (line.size() > kSplitLineMax)
                throw Db::Error(u"1行が%1文字を超えています。"_s.arg(kSplitLineMax));
            const QStringList fields = SplitTabLine(line, kMaxFields);
            const QDate date = s.layout == Nissho ? RegistrationDate(fields.value(0), s.today) : s.today;
            const qint64 n = s.autoNumber ? ++running : WholeNumber(fields.value(numberField));
            // A blank, non-numeric or non-positive number skips the line silently; it is counted
            // in no total.
            if (n <= 0)
                continue;
            Db::execPrepared(taken, {n});
            const bool exists = Db::next(taken) && taken.value(0).toLongLong() > 0;
            taken.finish();
            if (exists) {
                ++r.skipped;
                continue;
            }
            const QVariantList values = BookValues(fields, n, date, s);
            // A write error that does not end the operation only marks this line as failed,
            // recording its 1-based line and book number. An error that does end the operation
            // goes to the outer handler and aborts everything.
            try {
                Db::execPrepared(insert, values);
                ++r.entered;
            } catch (const Db::Error &e) {
                if (e.endsOperation())
                    throw;
                ++r.failed;
                r.failedLines.append({i + 1, n});
            }
        } catch (const Db::Error &e) {
            // A failure of the file is no line's.
            if (e.fileFailed())
                throw Causes::retold(u"図書データを読み込めません。\r\n"_s, e, kUndone);
            throw Causes::retold(u"%1行目の図書データを読み込めません。\r\n"_s.arg(i + 1), e, kUndone);
        }
    }
    // Moves the progress to full before the commit.
    if (progress)
        progress->step(int(lines.size()));
    // Reached only when every line has been handled, so this is the only place any row is written.
    tr.commit();
    return r;
}

} // namespace MarcText

// ---- the screen -----------------------------------------------------------------------------

TBookMarcLoad::TBookMarcLoad(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TBookMarcLoad>())
{
    ui->setupUi(this);
    RadioGroup1 = ui->RadioGroup1;
    RadioGroup2 = ui->RadioGroup2;
    REdit4 = ui->REdit4;
    HknBox = ui->HknBox;
    ZaigenBox = ui->ZaigenBox;
    UkeireBox = ui->UkeireBox;
    Button1 = ui->Button1;

    // The start number and its label only matter for auto numbering; they are shown once here for
    // the starting state and again on each toggle.
    const auto showStart = [this] {
        REdit4->setVisible(autoNumber());
        ui->Label5->setVisible(autoNumber());
    };
    connect(ui->RadioGroup2_0, &QRadioButton::toggled, this, showStart);
    showStart();
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

TBookMarcLoad::~TBookMarcLoad() = default;

// Any state other than the OPL button being checked counts as 日書連.
MarcText::Layout TBookMarcLoad::marcLayout() const
{
    return ui->RadioGroup1_1->isChecked() ? MarcText::Opl : MarcText::Nissho;
}

void TBookMarcLoad::setMarcLayout(MarcText::Layout layout)
{
    (layout == MarcText::Opl ? ui->RadioGroup1_1 : ui->RadioGroup1_0)->setChecked(true);
}

bool TBookMarcLoad::autoNumber() const { return ui->RadioGroup2_0->isChecked(); }

void TBookMarcLoad::setAutoNumber(bool on) { (on ? ui->RadioGroup2_0 : ui->RadioGroup2_1)->setChecked(true); }

void TBookMarcLoad::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The master lists and start number are filled on the first show only; later shows keep what
    // the user chose.
    if (!m_activated) {
        m_activated = true;
        runGuarded(this, [this] { FormActivate(); });
    }
}

// Each combo item shows "code name" and carries the code as its data; the first entry is selected,
// or none when the master is empty.
void TBookMarcLoad::FormActivate()
{
    const QList<std::tuple<QComboBox *, DataSet *, QString>> lists{
        {HknBox, DM->HKN, u"HKN"_s}, {ZaigenBox, DM->ZAIGEN, u"ZAIGEN"_s}, {UkeireBox, DM->UKEIRE, u"UKEIRE"_s}};
    for (const auto &[box, master, name] : lists) {
        if (!master->isActive())
            master->open();
        box->clear();
        const int key = master->findField(name + u"_ID"_s);
        const int label = master->findField(name);
        for (int i = 0; i < master->recordCount(); ++i) {
            const QVariant code = master->valueAt(i, key);
            box->addItem(code.toString() + u' ' + master->valueAt(i, label).toString(), code);
        }
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
    // Proposes one above the highest BOOK_ID, which is 1 for an empty Book.
    REdit4->setText(QString::number(
        DM->FDConnectionMain.scalar(u"SELECT ifnull(max(BOOK_ID), 0) + 1 FROM Book"_s).toLongLong()));
}

void TBookMarcLoad::Button1Click()
{
    using namespace MarcText;
    Dialogs &d = Dialogs::instance();
    Settings s;
    s.layout = marcLayout();
    s.autoNumber = autoNumber();
    s.startNumber = WholeNumber(REdit4->text());
    const QString file = d.openFile(this, u"TXTファイル"_s, QDir::homePath(), u"TXTファイル (*)"_s);
    // Cancelling the file choice closes the whole screen.
    if (file.isEmpty()) {
        reject();
        return;
    }
    QStringList lines;
    try {
        lines = TMakeTable::TextFileLines(Text::readFileBytes(file));
    } catch (const Text::Error &e) {
        throw Db::Error(u"ファイルを読み込めません。\r\n"_s + e.message());
    }

    Db::Connection &c = DM->FDConnectionMain;
    // No selection gives code 0.
    const auto chosen = [](QComboBox *box) { return box->currentIndex() < 0 ? 0 : box->currentData().toLongLong(); };
    s.hkn = MasterCodes::read(c, u"HKN"_s, chosen(HknBox));
    s.zaigen = MasterCodes::read(c, u"ZAIGEN"_s, chosen(ZaigenBox));
    s.ukeire = MasterCodes::read(c, u"UKEIRE"_s, chosen(UkeireBox));
    s.isbnLength = ISBNLength;
    s.today = Clock::today();

    Result r;
    {
        // Scoped so the progress object is destroyed before any result message appears.
        DialogProgress progress(this);
        r = Import(c, lines, s, &progress);
    }
    if (r.canceled) {
        d.information(this, u"読込みを中止しました。図書データは読込み前のままです。"_s);
        return;
    }
    if (DM->BOOK->isActive())
        DM->BOOK->refresh();
    else
        DM->BOOK->open();

    // One error box for each failed line, after BOOK has been reloaded.
    for (const auto &[line, id] : std::as_const(r.failedLines))
        d.error(this, u"登録番号が重複している等の原因で登録できません。\r\n（%1行目　登録番号 %2）"_s.arg(line).arg(id));
    // The counts are reported for the 日書連 layout only.
    if (s.layout == Nissho)
        d.information(this, u"正常に入力できた図書数 %1 冊\n\r入力できなかった図書数 %2 冊\n\r"
                             "既に存在しているのでスキップした図書数 %3 冊"_s.arg(r.entered)
                                .arg(r.failed)
                                .arg(r.skipped));
    d.information(this, u"図書データの読み込みは完了しました。"_s);
    accept();
}
