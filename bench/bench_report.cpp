// Times a report of a thousand pages: its layout (30,000 framed rows of a register) and the
// preview up to its first page shown, which draws only the pages in view.
//
//   bench_report [rows]   (default: 30000, a thousand A4 pages)
#include "platform/Report.h"
#include "platform/ReportPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace Report;

namespace {
double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args.at(1).toInt() : 30000;

    int i = -1;
    ReportDocument doc(PageSetup::a4().withMargins(20, 10, 19, 5));
    doc.setName(u"図書台帳"_s);
    const Style cell = Style().withFrame().growing();
    doc.setPageHeader(15, [](Band &b) { b.text({0, 0, b.width(), 15}, u"図　書　台　帳"_s); });
    doc.setDetail(8.4, [&i, cell](Band &b) {
        b.text({0, 0, 20, 8.4}, QString::number(i + 1), cell);
        b.text({20, 0, 55, 8.4}, u"書名の例その%1"_s.arg(i), cell);
        b.text({75, 0, 35, 8.4}, u"著者名"_s, cell);
        b.text({110, 0, 20, 8.4}, u"文学"_s, cell);
        b.text({130, 0, 20, 8.4}, u"1,200円"_s, cell);
        b.text({150, 0, 21, 8.4}, u"913.6-ア"_s, cell);
    });
    doc.setPageFooter(8, [](Band &b) { b.pageText({0, 0, b.width(), 8}, u"[PAGE#] of [TOTALPAGES#]"_s); });

    QElapsedTimer t;
    t.start();
    doc.layout(rowsOf(rows, &i));
    const double layout = seconds(t);
    std::printf("%-44s %8.3f s  (%d rows, %d pages)\n", "layout", layout, rows, doc.pageCount());

    t.restart();
    ReportPreview preview(doc);
    preview.show();
    preview.grab();
    const double shown = seconds(t);
    std::printf("%-44s %8.3f s  (%d pages drawn)\n", "preview, first page shown", shown, preview.pagesDrawn());
    std::printf("preview time %.3f s (goal 3 s)\n", shown);
    std::printf("time %.3f s (goal 8 s)\n", layout);
    return 0;
}
