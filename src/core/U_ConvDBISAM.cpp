/*
 * Converts the previous edition's DBISAM table files into the main database. The dialog's
 * Button1Click checks that the old data folder exists, copies it into the program folder's Temp
 * with CopyFolder, asks for confirmation, then runs ConvertOldTables on that copy with BarProgress
 * driving the form's bar. ConvertOldTables opens every matching file first, then replaces each
 * table's rows inside one transaction. Each value passes through ConvertOldValue, which chooses
 * its conversion with kindOf from the column's declared type. Every failure reaches the dialog as
 * a ConvError message, and the working copy is removed whether the run succeeded or not.
 */
#include "core/U_ConvDBISAM.h"

#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Db.h"
#include "platform/DbisamTable.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Progress.h"
#include "ui_U_ConvDBISAM.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSqlQuery>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kNothingChanged = u"データは何も変更していません。"_s;

enum class ColumnKind { Text, Integer, Real, Boolean, DateTime };

// The tests run in order and the first match wins: "BOOLEAN" gives Boolean, "AUTOINC" gives
// Integer, "DATETIME" gives DateTime, "NUMERIC(8,2)" gives Real, and "VARCHAR(20)" or an empty
// type gives Text.
ColumnKind kindOf(const QString &declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(u"BOOL"_s))
        return ColumnKind::Boolean;
    if (t.contains(u"INT"_s) || t.contains(u"AUTOINC"_s))
        return ColumnKind::Integer;
    if (t.contains(u"DATE"_s) || t.contains(u"TIME"_s))
        return ColumnKind::DateTime;
    if (t.contains(u"REAL"_s) || t.contains(u"FLOA"_s) || t.contains(u"DOUB"_s) || t.contains(u"NUMERIC"_s)
        || t.contains(u"DECIMAL"_s))
        return ColumnKind::Real;
    return ColumnKind::Text;
}

// Splits at the first blank, e.g. "2001/03/05 9:05": the date matches yyyy/MM/dd, and the time
// fails the first two formats before H:mm gives 09:05:00. A text with no blank gets midnight, and
// an unreadable date or time gives an invalid QDateTime.
QDateTime parseOldDateTime(const QString &text)
{
    static const QStringList dateFormats{u"yyyy/MM/dd"_s, u"yyyy/M/d"_s, u"yyyy-MM-dd"_s};
    static const QStringList timeFormats{u"H:mm:ss"_s, u"H:mm:ss.zzz"_s, u"H:mm"_s};
    const int blank = text.indexOf(u' ');
    const QString datePart = blank < 0 ? text : text.left(blank);
    const QString timePart = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    QDate d;
    for (const QString &f : dateFormats)
        if ((d = QDate::fromString(datePart, f)).isValid())
            break;
    if (!d.isValid())
        return {};
    if (timePart.isEmpty())
        return QDateTime(d, QTime(0, 0));
    for (const QString &f : timeFormats) {
        const QTime t = QTime::fromString(timePart, f);
        if (t.isValid())
            return QDateTime(d, t);
    }
    return {};
}

struct Column
{
    QString name;
    QString type;
};

QList<Column> columnsOf(Db::Connection &main, const QString &table)
{
    QList<Column> out;
    QSqlQuery q = main.exec(u"SELECT name, type FROM pragma_table_info(?) ORDER BY cid"_s, {table});
    while (Db::next(q))
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// The main database's own spelling of a table name, or empty.
QString mainTable(Db::Connection &main, const QString &name)
{
    // COLLATE NOCASE lets a file named "BOOK.dat" find the table "Book". No match gives a null
    // QVariant, which becomes an empty string.
    return main
        .scalar(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"_s, {name})
        .toString();
}

// One old table on its way into the main database.
struct Job
{
    // Owns the open reader for as long as the job is kept.
    std::unique_ptr<Dbisam::Table> old;
    QString table;
    QList<Column> columns; // the columns the old fields go to, in field order
};

} // namespace

QVariant ConvertOldValue(const QString &declaredType, const QString &text)
{
    const ColumnKind kind = kindOf(declaredType);
    if (kind == ColumnKind::Text)
        return text.isNull() ? u""_s : text; // a null text would be bound as NULL
    // Only non-text kinds are trimmed, so " 12 " becomes 12 while a text column keeps its blanks.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    switch (kind) {
    case ColumnKind::Integer: {
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return v;
        break;
    }
    case ColumnKind::Real: {
        const double v = t.toDouble(&ok);
        if (ok)
            return v;
        break;
    }
    case ColumnKind::Boolean:
        if (t.compare(u"True"_s, Qt::CaseInsensitive) == 0 || t == u"1"_s)
            return 1;
        if (t.compare(u"False"_s, Qt::CaseInsensitive) == 0 || t == u"0"_s)
            return 0;
        break;
    case ColumnKind::DateTime: {
        const QDateTime dt = parseOldDateTime(t);
        if (dt.isValid())
            return Db::dateTimeText(dt);
        break;
    }
    case ColumnKind::Text:
        break;
    }
    // Reached from every case whose parse failed, e.g. "abc" for an INTEGER column.
    throw std::invalid_argument("value does not convert");
}

QStringList ConvertOldTables(Db::Connection &main, const QString &folder, Progress *progress)
{
    QDir dir(folder);
    // Sorting by name, ignoring case, makes the order of tables and of any failure the same on
    // each run.
    const QStringList files =
        dir.entryList({u"*.dat"_s}, QDir::Files, QDir::Name | QDir::IgnoreCase);

    // Every file that will be read is opened before anything is written.
    std::vector<Job> jobs;
    for (const QString &file : files) {
        // "Book.dat" gives "Book". A file with no matching table is skipped rather than refused.
        const QString table = mainTable(main, QFileInfo(file).completeBaseName());
        if (table.isEmpty())
            continue; // an old table the current edition does not have
        Job job;
        try {
            job.old = std::make_unique<Dbisam::Table>(dir.filePath(file));
        } catch (const Dbisam::Error &e) {
            throw ConvError(u"旧データのテーブルファイル "_s + file + u" を変換できません。\n"_s + e.message() + u"\n"_s
                            + kNothingChanged);
        }
        job.table = table;
        // kashibo's first column is its record number, which SQLite gives.
        const int first = table.compare(u"kashibo"_s, Qt::CaseInsensitive) == 0 ? 1 : 0;
        const QList<Column> all = columnsOf(main, table);
        // For kashibo with 10 columns, first is 1, so up to 9 fields fit and a 10-field file
        // throws before anything is written.
        if (job.old->fieldCount() > all.size() - first)
            throw ConvError(u"旧データのテーブルファイル "_s + file + u" を変換できません。\n項目の数（"_s
                            + QString::number(job.old->fieldCount()) + u"）が、テーブル "_s + table
                            + u" の列より多くあります。\n"_s + kNothingChanged);
        // A file with fewer fields than columns names only the first ones in the INSERT, so the
        // others get their defaults.
        job.columns = all.mid(first, job.old->fieldCount());
        jobs.push_back(std::move(job));
    }

    QStringList replaced;
    {
        // A throw leaves this scope without reaching commit.
        Db::Transaction tx(main);
        for (Job &job : jobs) {
            Dbisam::Table &old = *job.old;
            // Builds the error naming the file and record number; every failure inside the loop
            // goes through it.
            const auto failed = [&](int record, const QString &why) {
                return ConvError(u"旧データのテーブル "_s + old.fileName() + u" の "_s + QString::number(record)
                                 + u" 件目のレコードを変換できませんでした。\n"_s + why
                                 + u"\n変換は取り消しましたので、データは変換前のままです。"_s);
            };
            QStringList names, marks;
            for (const Column &c : job.columns) {
                names << Db::quoteIdent(c.name);
                marks << u"?"_s;
            }
            // The lambda maps a failed DELETE or prepare to ConvError. The statement is prepared
            // once per table and reused for every record.
            QSqlQuery insert = [&] {
                try {
                    main.exec(u"DELETE FROM "_s + Db::quoteIdent(job.table));
                    return main.prepare(u"INSERT INTO "_s + Db::quoteIdent(job.table) + u" ("_s + names.join(u", "_s)
                                        + u") VALUES ("_s + marks.join(u", "_s) + u")"_s);
                } catch (const Db::Error &e) {
                    throw ConvError(u"テーブル "_s + job.table + u" を置き換えられませんでした。\n"_s + Db::userMessage(e)
                                    + u"\n変換は取り消しましたので、データは変換前のままです。"_s);
                }
            }();
            if (progress)
                progress->start(qMax(old.recordCount() - 1, 0), old.name());
            int done = 0;
            // A read error is wrapped with the current record number, the same as a conversion or
            // insert error.
            for (;;) {
                try {
                    if (!old.next())
                        break;
                } catch (const Dbisam::Error &e) {
                    throw failed(old.recNo(), e.message());
                }
                QVariantList values;
                values.reserve(job.columns.size());
                // Field i goes to column i; the columns were cut to the field count above.
                for (int i = 0; i < job.columns.size(); ++i) {
                    QString text;
                    try {
                        text = old.asString(i);
                    } catch (const Dbisam::Error &e) {
                        throw failed(old.recNo(), e.message());
                    }
                    try {
                        values << ConvertOldValue(job.columns.at(i).type, text);
                    } catch (const std::invalid_argument &) {
                        throw failed(old.recNo(), u"項目 "_s + old.fields().at(i).name + u" の値「"_s + text
                                                      + u"」は、列 "_s + job.columns.at(i).name + u"（"_s
                                                      + job.columns.at(i).type + u"）の値になりません。"_s);
                    }
                }
                try {
                    Db::execPrepared(insert, values);
                } catch (const Db::Error &e) {
                    throw failed(old.recNo(), Db::userMessage(e));
                }
                if (progress)
                    progress->step(++done);
            }
            if (progress)
                progress->finish();
            // A table is listed only once all of its records have been inserted.
            replaced << job.table;
        }
        try {
            // Inside the transaction, so that a failure here too leaves the database as it was.
            main.runScript(u"Update Book Set kintaiF=0 where kintaiF is null;"
                           "Update Book Set haikiF=0  where haikiF  is null;"_s);
            tx.commit();
        } catch (const Db::Error &e) {
            throw ConvError(u"変換したデータを書き込めませんでした。\n"_s + Db::userMessage(e)
                            + u"\n変換は取り消しましたので、データは変換前のままです。"_s);
        }
    }
    return replaced;
}

namespace {

// The form's own bar, set back for each table.
class BarProgress : public Progress
{
public:
    explicit BarProgress(QProgressBar *bar) : m_bar(bar) {}
    void start(int total, const QString &) override
    {
        // Each table resets the bar to its own total.
        m_bar->setRange(0, total);
        m_bar->setValue(0);
    }
    // Clamped: with 100 records the total is 99, so step(100) shows 99.
    void step(int done) override { m_bar->setValue(qMin(done, m_bar->maximum())); }
    // This bar offers no cancel, so the conversion runs to its end or to an error.
    bool wasCanceled() const override { return false; }
    void finish() override {}

private:
    QProgressBar *m_bar;
};

} // namespace

// Exposes the form's widgets under their form names; Cancel rejects the dialog and Button1 runs
// the conversion.
TConvDBISAM::TConvDBISAM(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TConvDBISAM>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Button1 = ui->Button1;
    ProgressBar1 = ui->ProgressBar1;
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TConvDBISAM::Button1Click);
}

TConvDBISAM::~TConvDBISAM() = default;

void TConvDBISAM::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // exchange returns the previous flag, so FormShow runs on the first show only.
    if (!std::exchange(m_shown, true))
        FormShow();
}

void TConvDBISAM::FormShow()
{
    Label1->setText(u"改訂6版のデータフォルダの場所　"_s + Paths::withSeparator(Paths::oldEditionFolder())
                    + u"\n改訂7版のデータフォルダの場所　"_s + DataFolder);
    Label2->setText(u"この処理を実行すると、\r\n改訂6版のデータは変わりませんが、\r改訂6版のデータがインポートされます。"_s);
}

void TConvDBISAM::Button1Click()
{
    Dialogs &d = Dialogs::instance();
    const QString old = Paths::oldEditionFolder();
    if (!QFileInfo(old).isDir()) {
        d.information(this, u"改訂6版のデータフォルダ("_s + Paths::withSeparator(old)
                                + u")がありませんのでこの作業は出来ません。"_s);
        return;
    }
    // CopyFolder places the copy at destination/<name of source>, so work is where the copied old
    // folder lands.
    const QString temp = ProgFolder + u"Temp"_s;
    const QString work = temp + Paths::separator() + QFileInfo(old).fileName();
    // A working copy left by an earlier run that was not carried out holds nothing we want.
    Files::removeTree(work);
    // CopyFolder shows its own errors, so a failed copy simply ends here.
    if (!CopyFolder(this, old, temp))
        return;
    if (!d.confirm(this, u"改訂6版のデータを改訂7に読み込んで変換をします。"_s))
        return;

    BarProgress bar(ProgressBar1);
    QString failure;
    // The cursor is restored before any message box is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ConvertOldTables(DM->FDConnectionMain, work, &bar);
    } catch (const ConvError &e) {
        failure = e.message();
    } catch (const Db::Error &e) {
        failure = Db::userMessage(e) + u"\n"_s + kNothingChanged; // a look-up of the schema, before any write
    }
    QApplication::restoreOverrideCursor();
    // The copy is removed on success and on failure alike; the old folder itself is only read.
    Files::removeTree(work);
    if (!failure.isEmpty()) {
        d.error(this, failure);
        return;
    }
    d.information(this, u"データ変換が終わりました。"_s);
    // Closes the dialog as accepted only after a successful conversion.
    accept();
}
