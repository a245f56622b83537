#pragma once
// Rich-text files beside the data: what a text edit shows, kept as its HTML in UTF-8.
#include <QString>

class QTextEdit;

namespace RichTextFile {

// Fills the edit from the file; false, leaving the edit as it was, when there is no such file.
// A file of plain text is shown as plain text; an RTF file written on a Windows PC is shown as
// its text. Throws Db::Error when the file cannot be read.
bool load(const QString &file, QTextEdit *edit);
// Writes the edit's content, creating or replacing the file; the old file stays whole until the
// new one is complete. Throws Db::Error when it cannot be written.
void save(const QString &file, const QTextEdit *edit);

// The text of an RTF document (paragraphs as line breaks; \'hh bytes read as CP932).
QString rtfToPlainText(const QByteArray &rtf);

} // namespace RichTextFile
