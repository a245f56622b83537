/*
 * Runs the poppler tools and zbarimg as child processes and turns their output into page texts,
 * rendered images and barcode contents. The search helpers compact both the PDF text and the
 * wanted text and match them with a pattern that tolerates glyphs read back as other code points.
 * The two export helpers register a handler for report previews on the ScriptedDialogs: a file
 * answer is queued, then the export runs, so the export's save picker takes that path.
 */
#include "PdfTools.h"

#include "ScriptedDialogs.h"
#include "platform/ReportDraw.h"
#include "platform/ReportPreview.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

QByteArray run(const QString &program, const QStringList &args)
{
    // Output comes only from stdout; a nonzero exit still returns whatever was printed there.
    // After 60 s the process is killed and the result is empty, so callers see no text rather than
    // hanging.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        qWarning("%s did not finish", qPrintable(program));
        return {};
    }
    return p.readAllStandardOutput();
}

} // namespace

QString pdfRawText(const QString &pdf)
{
    // "-" sends the text to stdout, and "-enc UTF-8" matches the fromUtf8 decoding.
    return QString::fromUtf8(run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s}));
}

QString pdfText(const QString &pdf) { return pdfRawText(pdf).normalized(QString::NormalizationForm_KC); }

QStringList pdfTextPages(const QString &pdfText)
{
    QStringList pages = pdfText.split(u'\f');
    // Example: "a\fb\f" splits into "a", "b", ""; the empty last piece goes, leaving 2 pages. A
    // last piece holding only blanks is dropped too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

qsizetype printedAt(const QString &pdfText, const QString &text)
{
    // The index counts within the compacted text, not within pdfText as given.
    return QRegularExpression(pdfPattern(text)).match(pdfCompact(pdfText)).capturedStart();
}

namespace {

QString renderPage(const QString &pdf, int page, int dpi, const QTemporaryDir &dir)
{
    const QString prefix = dir.filePath(u"page"_s);
    const QString n = QString::number(page);
    // The first and last page are the same, and -singlefile names the output prefix.png with no
    // page suffix. The path is returned even if rendering failed, which leaves an empty list or a
    // null image for the caller.
    run(u"pdftoppm"_s, {u"-r"_s, QString::number(dpi), u"-png"_s, u"-f"_s, n, u"-l"_s, n, u"-singlefile"_s, pdf, prefix});
    return prefix + u".png"_s;
}

QStringList zbar(const QString &png)
{
    // --raw prints each symbol's contents on a line of its own, with nothing else.
    const QString out = QString::fromUtf8(run(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, png}));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

QStringList decodeBarcodes(const QString &pdf, int page)
{
    // The folder and the PNG in it live until zbar has returned and are removed with dir.
    QTemporaryDir dir;
    return zbar(renderPage(pdf, page, 300, dir));
}

QStringList decodeBarcodes(const QImage &image)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(u"image.png"_s);
    if (!image.save(png))
        return {};
    return zbar(png);
}

QImage pdfPage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    // QImage reads the file here, before dir removes it on return.
    return QImage(renderPage(pdf, page, dpi, dir));
}

QString pdfCompact(const QString &text)
{
    // Normalising first turns compatibility forms into plain ones before the blanks go.
    QString s = text.normalized(QString::NormalizationForm_KC);
    s.remove(QRegularExpression(u"\\s"_s));
    return s;
}

QString pdfPattern(const QString &text)
{
    QString pattern;
    // Each character becomes one atom. Example: "西a" gives "(?:西|[\x{2E80}-\x{2EFF}])a". A Han
    // character thus also matches any code point of that range, not only its own radical.
    for (QChar c : pdfCompact(text)) {
        if (c == u'~')
            pattern += u"[~\\x{301C}]"_s; // the full-width tilde's glyph reads back as a wave dash
        else if (c.script() == QChar::Script_Han)
            pattern += u"(?:"_s + c + u"|[\\x{2E80}-\\x{2EFF}])"_s;
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    return pattern;
}

void exportPreviewsTo(ScriptedDialogs &dialogs, const QString &pdf)
{
    dialogs.onModal(u"Report::ReportPreview"_s, [&dialogs, pdf](QDialog *dlg) {
        // The file is queued before the export, so the picker that the export opens takes it.
        dialogs.answerFile(pdf);
        qobject_cast<Report::ReportPreview *>(dlg)->exportPdf();
        return int(QDialog::Accepted);
    });
}

namespace {

QString withoutBlanks(QString s)
{
    // No normalisation here: the raw text is compared exactly, unlike pdfCompact.
    s.removeIf([](QChar c) { return c.isSpace(); });
    return s;
}

} // namespace

QStringList textsNotReadBack(const Report::ReportDocument &doc, const QString &pdf)
{
    const QStringList pages = pdfTextPages(pdfRawText(pdf));
    QStringList missing;
    for (int p = 0; p < doc.pageCount(); ++p) {
        // value() gives an empty string for a page the PDF lacks, so every checked line of such a
        // page counts as missing.
        const QString page = withoutBlanks(pages.value(p));
        for (const Report::Item &it : doc.pages().at(p).items) {
            if (it.kind != Report::Item::Text)
                continue;
            // The lines as the cell prints them: a reader sets other cells between them.
            const Report::Style &st = it.style;
            // A turned cell runs its lines along the rect's height, so the height less the top and
            // bottom padding is the line length.
            const bool turned = st.rotation == 90 || st.rotation == 270;
            const double mm = turned ? it.rect.height() - st.padding.top() - st.padding.bottom()
                                     : it.rect.width() - st.padding.left() - st.padding.right();
            // Millimetres become measuring units at kMeasureDpi. Example: with 254 dpi, 48 mm
            // would give 480. The lines are then broken as the cell prints them.
            const QStringList lines = Report::Draw::lines(it.text, st.font, mm * Report::Draw::kMeasureDpi / 25.4,
                                                          Report::Draw::measureDevice(), st.wrap);
            for (const QString &line : lines) {
                const QString want = withoutBlanks(line);
                // Only lines with a character at or above 0x80 are checked; pure ASCII lines never
                // count as missing.
                if (std::any_of(want.begin(), want.end(), [](QChar c) { return c.unicode() >= 0x80; })
                    && !page.contains(want))
                    missing << u"page %1: %2"_s.arg(p + 1).arg(line);
            }
        }
    }
    return missing;
}

void exportPreviewsCheckingText(ScriptedDialogs &dialogs, const QString &pdf, QStringList *missing)
{
    // missing must outlive the handler, and the document is read only after the PDF is written.
    dialogs.onModal(u"Report::ReportPreview"_s, [&dialogs, pdf, missing](QDialog *dlg) {
        auto *preview = qobject_cast<Report::ReportPreview *>(dlg);
        dialogs.answerFile(pdf);
        preview->exportPdf();
        *missing += textsNotReadBack(preview->document(), pdf);
        return int(QDialog::Accepted);
    });
}
