#pragma once
// What a PDF shows, read with the poppler and zbar tools.
#include <QImage>
#include <QString>
#include <QStringList>

// The text of all pages as `pdftotext -layout` prints it (pages separated by form feeds),
// NFKC-normalised: the CJK fonts map some kanji to their radical code points.
QString pdfText(const QString &pdf);
// The pages of a pdfText, without the empty rest after the last form feed.
QStringList pdfTextPages(const QString &pdfText);
// Where the PDF text holds the text, blanks aside, as an index into pdfCompact(pdfText); -1 when
// it does not (matched with pdfPattern).
qsizetype printedAt(const QString &pdfText, const QString &text);
inline bool printed(const QString &pdfText, const QString &text) { return printedAt(pdfText, text) >= 0; }
// The contents of the barcodes zbarimg finds on one page (1-based), rendered at 300 dpi.
QStringList decodeBarcodes(const QString &pdf, int page);
// The contents of the barcodes zbarimg finds in an image, such as one label cut from a rendered page.
QStringList decodeBarcodes(const QImage &image);
// One page (1-based) rendered at the given resolution, to look at colours and positions.
QImage pdfPage(const QString &pdf, int page, int dpi = 100);
// Text without blanks or line breaks, NFKC-normalised: a cell's text as it stands in what
// pdftotext read, whatever the layout put between its words.
QString pdfCompact(const QString &text);
// A pattern finding the text in compact PDF text. The CJK font gives some kanji as radicals that
// NFKC leaves (⻄ for 西, ⺠ for 民), so any kanji may stand as a radical of that block; a
// full-width tilde may read back as a wave dash.
QString pdfPattern(const QString &text);

// The text of all pages as `pdftotext -layout` prints it, as it stands: what a reader who
// searches or copies the PDF gets.
QString pdfRawText(const QString &pdf);

class ScriptedDialogs;
namespace Report { class ReportDocument; }
// Answers every report preview shown from now on by exporting its pages to the PDF file.
void exportPreviewsTo(ScriptedDialogs &dialogs, const QString &pdf);
// The lines of the document's texts that hold anything but ASCII and that the raw text of their
// page in the PDF does not hold exactly (blanks aside, which the reader lays out itself).
QStringList textsNotReadBack(const Report::ReportDocument &doc, const QString &pdf);
// As exportPreviewsTo, and every text of every preview is looked for in the PDF's raw text:
// those not read back are added to missing.
void exportPreviewsCheckingText(ScriptedDialogs &dialogs, const QString &pdf, QStringList *missing);
