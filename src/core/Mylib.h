#pragma once
// Small procedures several screens share: grid export to a spreadsheet, text helpers,
// a file download, a folder copy, folder creation and a short wait.
#include "platform/Files.h"

#include <QString>
#include <QStringList>
#include <limits>

class Progress;
class QTableView;
class QWidget;

// Asks, then writes the grid's visible columns (captions, then every row of its model as
// shown) to a new spreadsheet and opens it with the desktop's spreadsheet application.
// The grid's current record returns to the first one.
void GridToExcel(QTableView *grid);
// The same export; kept apart because its callers name it so.
void GridToExcelByCell(QTableView *grid);

// Every "," becomes a blank.
QString CommaToSpace(const QString &s);

// The decimal digits of a text (a scan with separators, a number typed with blanks).
QString DigitsOnly(const QString &text);

// Downloads the address into the file (blocking, with a transfer time-out); false on any failure.
bool FetchUrlToFile(const QString &url, const QString &file);

// Copies the folder source, with everything in it, into destination (created with every
// folder along it): the copy arrives as destination/<name of source>. A destination that does
// not exist yet appears only once the copy is complete. Shows progress
// (through progress when given, else a progress dialog owned by owner), asks once before
// files are replaced and shows what went wrong. True when everything was copied; *counts,
// when given, says how many files were copied and how many earlier ones the answer kept.
// copyFile, when given, copies each file instead of the plain copy.
bool CopyFolder(QWidget *owner, const QString &source, const QString &destination, Progress *progress = nullptr,
                const Files::CopyFile &copyFile = {}, Files::CopyCounts *counts = nullptr);

// Half-width letters, digits, blanks, punctuation and katakana; at most 256 characters.
QString ToHalfWidth(const QString &s);

// Waits without processing window events.
void WaitMs(int ms);

// Lines longer than this are cut before they are split.
constexpr int kSplitLineMax = 3000;
// Splits at commas outside double quotes; the quotes are dropped and a doubled quote inside
// quotes stands for one quote. Values past maxValues are dropped.
QStringList SplitCsvLine(const QString &line, int maxValues = std::numeric_limits<int>::max());
// Splits at TAB characters; quotes are kept as they are.
QStringList SplitTabLine(const QString &line, int maxValues = std::numeric_limits<int>::max());

// Creates every folder named by the path up to its last separator (a path ending with a
// separator is created whole). True when at least one folder was created.
bool ForceDirs(const QString &path);
