// Times the readjustment after a new school year renumbered every user, over 1M lending records
// (every record's pupil number changes), beside the sqlite3 shell running the same statements
// in one transaction on the same file after the same renumbering.
//
//   bench_readjust [lendings] [folder] [runs]   (defaults: 1000000, a temporary folder, 3; a
//                                                folder that holds the file of an earlier run of
//                                                this or bench_kashibo is used as it stands)
#include "LargeLibrary.h"
#include "circulation/U_Cyosei.h"

#include <QCoreApplication>

namespace {

using namespace Bench;

// Every user gets the next user's number: every number changes, none is lost.
const QString kRenumber = u"UPDATE Name SET seito_No = printf('%05d', 10001 + (CAST(seito_No AS INTEGER) - 10000)"
                          " % (SELECT count(*) FROM Name))"_s;

// The readjustment's statements as the shell runs them; the per-user counts in one statement.
const QString kShellReadjust =
    u"BEGIN;\n"
    "UPDATE kashibo SET seitoNo=(SELECT seito_No FROM name WHERE kashibo.name_ID=name.name_ID)\n"
    "WHERE name_ID IN (SELECT name_ID FROM name WHERE kashibo.name_ID=name.name_ID)\n"
    "AND seitoNo IS NOT (SELECT seito_No FROM name WHERE kashibo.name_ID=name.name_ID);\n"
    "UPDATE Book SET KashidashiF=0;UPDATE Book SET YoyakuF=0;UPDATE Name SET MihenkyakuSU=0;\n"
    "UPDATE book SET kashidashiF=1 WHERE book_ID IN (SELECT book_ID FROM kashibo WHERE kashiFlg='1');\n"
    "UPDATE name SET mihenkyakuSU = (SELECT count(*) FROM kashibo WHERE kashibo.name_ID = name.name_ID AND kashiFlg = '1')"
    " WHERE name_ID IN (SELECT name_ID FROM kashibo WHERE kashiFlg = '1');\n"
    "UPDATE book SET yoyakuF = 1 WHERE book_ID IN (SELECT book_ID FROM yoyaku);\n"
    "COMMIT;\n"_s;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lendings = args.size() > 1 ? args.at(1).toInt() : 1000000;
    const int runs = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 3;
    try {
        MainFile main(args.value(2), true);
        Db::Connection &c = DM->FDConnectionMain;
        if (!main.reused)
            fillLibrary(c, 100000, 1000, lendings);
        std::printf("file: %s (%lld lendings%s)\n", qPrintable(main.file),
                    c.scalar(u"SELECT count(*) FROM kashibo"_s).toLongLong(), main.reused ? ", kept from an earlier run" : "");
        QList<double> prog, bare;
        for (int r = 0; r < runs; ++r) {
            c.exec(kRenumber);
            QElapsedTimer t;
            t.start();
            {
                Db::Transaction tr(c);
                ReadjustLendingRecords(c);
                tr.commit();
            }
            prog << seconds(t);
            const qint64 stale = c.scalar(u"SELECT count(*) FROM kashibo JOIN Name USING (NAME_ID)"
                                          " WHERE kashibo.seitoNo IS NOT Name.seito_No"_s)
                                     .toLongLong();
            std::printf("%-52s %8.3f s%s\n", "program: readjustment after renumbering every user", prog.last(),
                        stale ? " (numbers left stale!)" : "");

            c.exec(kRenumber);
            c.close();
            bare << shellSeconds(main.file, {u".timeout 5000"_s, kShellReadjust}, 1);
            std::printf("%-52s %8.3f s\n", "sqlite3 shell: the same statements, one transaction", bare.last());
            c.setDatabase(main.file);
        }
        const double p = median(prog), b = median(bare);
        std::printf("%-52s %8.3f s / %.3f s\n", "medians, program / shell", p, b);
        std::printf("time %.3f s (goal 5 s)\n", p);
        std::printf("ratio %.2f (goal 1.2)\n", b > 0 ? p / b : 0.0);
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
