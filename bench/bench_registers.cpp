// Times the layout of the book registers over a large catalogue: the book register of every
// copy (about a thousand pages for 16k copies), the register grouped by class, and the PDF of
// the first; beside the sqlite3 shell reading the same rows.
//
//   bench_registers [copies] [folder]   (defaults: 16000, a temporary folder)
#include "circulation/DaicyoReport.h"
#include "core/U_DM.h"
#include "core/U_MakeTable.h"
#include "platform/Db.h"
#include "platform/Paths.h"
#include "platform/Report.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Inserts the given number of copies into Book in one transaction, deriving each column from the
// copy number i.
void fill(Db::Connection &c, int copies)
{
    const QDate base(2015, 4, 1);
    Db::Transaction tr(c);
    QSqlQuery book = c.prepare(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei1, syomei2, syomei3, cyosya1, cyosya2,"
                               " syuppansya, syuppannen, ookisa, pageSuu, kakaku, seikyu, biko, NDC_ID, HKN_ID,"
                               " ZAIGEN_ID, UKEIRE_ID, haikiF, haiki_date) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    for (int i = 1; i <= copies; ++i) {
        // The class is a multiple of ten from 0 to 980, e.g. i = 123 gives (123 % 99) * 10 = 240.
        const int ndc = (i % 99) * 10;
        // Every 40th copy is discarded and gets a discard date 3000 to 3199 days after the base
        // date; the others get a null date.
        const bool discarded = i % 40 == 0;
        // The registration date cycles through 3000 days from the base date.
        Db::execPrepared(book, {i, Db::dateText(base.addDays(i % 3000)), u"シリーズ名その%1"_s.arg(i % 400),
                                // every seventh title is long enough to wrap in its cell
                                i % 7 ? u"書名その%1"_s.arg(i) : u"とても長い書名が続いて二行に折り返されるその%1"_s.arg(i),
                                u"副題%1"_s.arg(i % 50), u"著者%1"_s.arg(i % 5000), u"訳者%1"_s.arg(i % 300),
                                u"出版社%1"_s.arg(i % 300), u"20%1"_s.arg(i % 25, 2, 10, QChar(u'0')), u"22cm"_s,
                                u"%1p"_s.arg(100 + i % 300), 1200 + i % 800, u"%1-ｱ-%2"_s.arg(ndc).arg(i % 9),
                                u"備考"_s, double(ndc), 1 + i % 3, 1 + i % 3, 1 + i % 3, discarded ? 1 : 0,
                                discarded ? QVariant(Db::dateText(base.addDays(3000 + i % 200))) : QVariant()});
    }
    tr.commit();
}

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Lays the report out into doc, then prints the elapsed time together with the row count returned
// and the page count of doc.
void layout(const char *what, const Daicyo::Query &q, Daicyo::ReportSpec setup, Report::ReportDocument &doc)
{
    QElapsedTimer t;
    t.start();
    const int rows = Daicyo::layoutReport(doc, DM->FDConnectionMain, q, setup);
    std::printf("%-44s %8.3f s  (%d rows, %d pages)\n", what, seconds(t), rows, doc.pageCount());
}

} // namespace

int main(int argc, char *argv[])
{
    // Unlike the grid benchmark, the offscreen platform is forced here even when the caller has
    // set another one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int copies = args.size() > 1 ? args.at(1).toInt() : 16000;
    QTemporaryDir tmp;
    const QString folder = Paths::withSeparator(args.size() > 2 ? args.at(2) : tmp.path());
    QDir().mkpath(folder);
    const QString file = folder + u"LbxNData.db3"_s;
    // Removes an earlier file so the schema step and the fill start from an empty database.
    QFile::remove(file);

    // DM is created and pointed at the file before the schema step and the fill, which both work
    // through DM->FDConnectionMain.
    DM = new TDM;
    ProgFolder = folder;
    DataFolder = folder;
    DM->FDConnectionMain.setDatabase(file);
    try {
        TMakeTable mt;
        // The schema step runs before the fill, which inserts into Book.
        mt.MakeTBL();
        fill(DM->FDConnectionMain, copies);

        Daicyo::Selection all;
        // The number range 1 to 9999999 takes in every copy number that the fill writes.
        all.fromNumber = u"1"_s;
        all.toNumber = u"9999999"_s;
        const Daicyo::Query q = Daicyo::registerQuery(all);
        Daicyo::ReportSpec setup;
        setup.title = u"図　書　台　帳（登録番号指定）"_s;
        setup.rangeLine = Daicyo::numberRangeLine(all.fromNumber, all.toNumber);
        setup.libraryName = u"ベンチ図書館"_s;
        Report::ReportDocument doc;
        layout("book register, every copy", q, setup, doc);

        // Copies the full selection and groups it by class; toCode 999 lies above the highest
        // class the fill writes (980), so every class is included.
        Daicyo::Selection byClass = all;
        byClass.group = Daicyo::Group::Ndc;
        byClass.toCode = 999;
        // The spec is given the same group as the selection, so the second layout is grouped the
        // way its rows are queried.
        setup.group = Daicyo::Group::Ndc;
        Report::ReportDocument grouped;
        layout("register by class, every class", Daicyo::registerQuery(byClass), setup, grouped);

        QElapsedTimer t;
        t.start();
        const QString pdf = folder + u"register.pdf"_s;
        // Only the first, ungrouped register is exported to PDF.
        doc.exportPdf(pdf);
        std::printf("%-44s %8.3f s  (%s)\n", "PDF of the book register", seconds(t), qPrintable(pdf));

        // The same rows read by the sqlite3 shell.
        DM->FDConnectionMain.close();
        // Each parameter's text replaces the first '?' still left in the statement, so the
        // parameters are filled in the order the query lists them.
        QString sql = q.sql;
        for (const QVariant &p : q.params)
            sql.replace(sql.indexOf(u'?'), 1, p.toString());
        t.restart();
        QProcess shell;
        // The statement gets a closing semicolon, and each line of the shell's output is counted
        // as one row.
        shell.start(u"sqlite3"_s, {file, sql + u';'});
        shell.waitForFinished(600000);
        const qsizetype lines = shell.readAllStandardOutput().count('\n');
        std::printf("%-44s %8.3f s  (%lld rows)\n", "sqlite3 shell, the same statement", seconds(t), qlonglong(lines));
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    delete DM;
    return 0;
}
