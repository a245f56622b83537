// Times a grid over a table of 100k rows: opened, its first screen shown, scrolled to the end and
// the last screen shown; beside the sqlite3 shell reading the same row ids in the same order and
// the rows of both screens.
//
//   bench_grid [rows] [folder]   (defaults: 100000, a temporary folder)
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// Converts the elapsed nanoseconds to seconds as a double, e.g. 1,500,000,000 ns gives 1.5.
double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }
} // namespace

int main(int argc, char *argv[])
{
    // Sets the offscreen platform only when the caller has not chosen one, and before the
    // QApplication is built, since the application picks its platform when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args.at(1).toInt() : 100000;
    QTemporaryDir tmp;
    // The file name is appended straight after the folder, so the returned folder text must end in
    // a separator.
    const QString folder = Paths::withSeparator(args.size() > 2 ? args.at(2) : tmp.path());
    const QString file = folder + u"grid.db3"_s;
    // Removes the file of an earlier run so the CREATE TABLE that follows does not meet an
    // existing table.
    QFile::remove(file);
    double grid = 0;
    try {
        Db::Connection db(u"bench"_s);
        db.setDatabase(file);
        db.exec(u"CREATE TABLE items (id INTEGER PRIMARY KEY, title VARCHAR(60), price REAL, haikiF BOOLEAN)"_s);
        {
            // All the inserts go into one transaction, committed once after the loop.
            Db::Transaction tr(db);
            QSqlQuery q = db.prepare(u"INSERT INTO items (id, title, price, haikiF) VALUES (?, ?, ?, ?)"_s);
            for (int i = 1; i <= rows; ++i)
                Db::execPrepared(q, {i, u"本%1"_s.arg(i), 100.0 * i, i % 2});
            tr.commit();
        }
        DataSet ds(&db, u"items"_s);
        ds.addField({u"id"_s, FieldType::Integer, 0, u"図書番号"_s, false, true});
        ds.addField(u"title"_s, FieldType::String, 60, u"書名"_s);
        ds.addField(u"price"_s, FieldType::Float, 0, u"価格"_s);
        ds.addField(u"haikiF"_s, FieldType::Boolean, 0, u"廃棄フラグ"_s);
        ds.setIndexFieldNames(u"id"_s);

        // The timer starts before the data set is opened, so the time covers the opening, both
        // painted screens and the scroll.
        QElapsedTimer t;
        t.start();
        ds.open();
        DataGrid g;
        g.resize(600, 400);
        g.setDataSet(&ds);
        g.show();
        // Grabbing renders the widget offscreen, which forces the first screen to be painted
        // inside the timed span.
        g.grab();
        // Moving the scroll bar to its maximum brings the last rows into view for the second grab.
        g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
        g.grab();
        grid = seconds(t);
        std::printf("%-44s %8.3f s  (%d rows)\n", "grid opened, first and last screen", grid, g.model()->rowCount());
        g.close();
        ds.close();
        db.close();
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }

    // The shell is timed only after the connection is closed, so the program does not hold the
    // file while the shell reads it.
    QElapsedTimer t;
    t.start();
    QProcess shell;
    // The shell reads every rowid in id order, then the first 256 ids and the last 256; with
    // 100000 rows the last query is id > 99744.
    shell.start(u"sqlite3"_s, {file, u"SELECT rowid FROM items ORDER BY id, rowid;"
                                    " SELECT * FROM items WHERE id <= 256;"
                                    " SELECT * FROM items WHERE id > %1;"_s.arg(rows - 256)});
    // Waits up to 600000 ms, that is ten minutes; the output is counted by its newline characters.
    shell.waitForFinished(600000);
    const qsizetype lines = shell.readAllStandardOutput().count('\n');
    std::printf("%-44s %8.3f s  (%lld lines)\n", "sqlite3 shell, ids and both screens", seconds(t), qlonglong(lines));
    // The goal line reports only the program's time, not the shell's.
    std::printf("time %.3f s (goal 2 s)\n", grid);
    return 0;
}
