#include "core/Mylib.h"

#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/Progress.h"
#include "platform/Spreadsheet.h"
#include "platform/Text.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTableView>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// The sheet itself could not be made: no spreadsheet program is to blame.
const QString kNotWritten = u"Excelに出力するファイルを書き出せませんでした。\r\n"_s;

// What a cell shows; a check-box cell as the text of its field's value. A row of a data set that
// cannot be read ends the export: the sheet never holds a row the grid could only mark unreadable.
QString cellText(const QAbstractItemModel *model, const QModelIndex &index)
{
    const auto *rows = qobject_cast<const DataSetModel *>(model);
    const auto data = [&](int role) { return rows ? rows->readData(index, role) : model->data(index, role); };
    const QVariant shown = data(Qt::DisplayRole);
    if (!shown.isValid()) {
        const QVariant check = data(Qt::CheckStateRole);
        if (check.isValid())
            return check.toInt() == Qt::Checked ? u"True"_s : u"False"_s;
    }
    return shown.toString();
}

// False when the sheet is not open on the desktop: written names the file when it was written,
// else notWritten says why it was not.
bool exportGrid(QTableView *grid, QString *written, QString *notWritten)
{
    QAbstractItemModel *model = grid->model();
    QHeaderView *header = grid->horizontalHeader();
    QList<int> columns; // visible columns in the order the grid shows them
    QStringList captions;
    if (model) {
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (c < 0 || grid->isColumnHidden(c))
                continue;
            columns << c;
            captions << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
    }

    const QString file = Spreadsheet::newFile();
    Spreadsheet::Writer sheet(file);
    if (!sheet.isOpen()) {
        *notWritten = sheet.errorString();
        return false;
    }
    sheet.addRow(captions);
    // The rows of a data set are read again in one statement: the sheet shows one state of the file.
    if (auto *dataGrid = qobject_cast<DataGrid *>(grid); dataGrid && dataGrid->dataSet() && dataGrid->dataSet()->isActive())
        dataGrid->dataSet()->readWhole();
    if (model) {
        while (model->canFetchMore({}))
            model->fetchMore({});
        const int rows = model->rowCount();
        DialogProgress progress(grid->window());
        progress.start(rows, u"Excelに出力しています…"_s);
        QStringList cells;
        for (int r = 0; r < rows; ++r) {
            cells.clear();
            for (int c : std::as_const(columns))
                cells << cellText(model, model->index(r, c));
            sheet.addRow(cells);
            if (r % 500 == 0)
                progress.step(r);
        }
        progress.finish();
        if (rows > 0)
            grid->setCurrentIndex(model->index(0, columns.isEmpty() ? 0 : columns.first()));
    }
    if (!sheet.close()) {
        *notWritten = sheet.errorString();
        return false;
    }
    *written = file;
    return Spreadsheet::open(file);
}

QStringList splitAt(const QString &line, QChar separator, bool quotes, int maxValues)
{
    const QString text = line.left(kSplitLineMax);
    QStringList values;
    QString value;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quotes && ch == u'"') {
            if (quoted && i + 1 < text.size() && text.at(i + 1) == u'"') {
                value += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (ch == separator && !quoted) {
            values << value;
            value.clear();
        } else {
            value += ch;
        }
    }
    values << value;
    if (maxValues >= 0 && values.size() > maxValues)
        values.resize(maxValues);
    return values;
}

} // namespace

void GridToExcel(QTableView *grid)
{
    if (!Dialogs::instance().confirm(grid, u"Excelに出力しますか？"_s))
        return;
    QString written, notWritten;
    bool ok = false;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Back on every way out, a failed read of the rows included.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        ok = exportGrid(grid, &written, &notWritten);
    } catch (const Db::Error &e) {
        Dialogs::instance().error(grid, kNotWritten + Db::userMessage(e));
        return;
    }
    if (ok)
        return;
    if (written.isEmpty())
        Dialogs::instance().error(grid, kNotWritten + notWritten);
    else
        Dialogs::instance().error(grid, u"Excelを起動できません。\r\n出力したファイルは　"_s
                                            + QDir::toNativeSeparators(written) + u"　です。"_s);
}

void GridToExcelByCell(QTableView *grid) { GridToExcel(grid); }

QString CommaToSpace(const QString &s)
{
    QString out = s;
    return out.replace(u',', u' ');
}

bool FetchUrlToFile(const QString &url, const QString &file)
{
    try {
        return Http::getToFile(QUrl(url), file);
    } catch (...) {
        return false;
    }
}

bool CopyFolder(QWidget *owner, const QString &source, const QString &destination, Progress *progress,
                const Files::CopyFile &copyFile, Files::CopyCounts *counts)
{
    const QString dest = Paths::withSeparator(destination);
    // A destination this run makes is built under a hidden name beside it and takes its name
    // only when the copy is complete: a killed run leaves no folder of that name half filled.
    const bool fresh = !QFileInfo::exists(QDir::cleanPath(dest));
    const QString building = fresh ? Paths::withSeparator(Files::stagingFolder(dest)) : dest;
    if (fresh)
        Files::removeTree(building); // what a killed run left
    ForceDirs(building);

    bool asked = false;
    bool replaceAll = false;
    auto replace = [&](const QString &) {
        if (!asked) {
            asked = true;
            replaceAll = Dialogs::instance().confirm(
                owner, u"コピー先に同じ名前のファイルがあります。\n置き換えますか？\n\n"_s + QDir::toNativeSeparators(dest));
        }
        return replaceAll;
    };
    DialogProgress dialog(owner);
    QString error;
    bool ok = Files::copyFolder(source, building, progress ? progress : &dialog, replace, &error, copyFile, counts);
    if (ok && fresh && !QDir().rename(QDir::cleanPath(building), QDir::cleanPath(dest))) {
        ok = false;
        error = u"コピー先のフォルダを作成できません。\n"_s + QDir::toNativeSeparators(dest);
    }
    if (!ok && fresh) {
        Files::removeTree(building);
        error.replace(QDir::toNativeSeparators(QDir::cleanPath(building)), QDir::toNativeSeparators(QDir::cleanPath(dest)));
    }
    if (!ok && !error.isEmpty())
        Dialogs::instance().error(owner, error);
    return ok;
}

QString ToHalfWidth(const QString &s) { return Text::ToHalfWidth(s).left(256); }

void WaitMs(int ms)
{
    if (ms <= 0)
        return;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QThread::msleep(qMax<qint64>(1, deadline.remainingTime()));
}

QStringList SplitCsvLine(const QString &line, int maxValues) { return splitAt(line, u',', true, maxValues); }

QStringList SplitTabLine(const QString &line, int maxValues) { return splitAt(line, u'\t', false, maxValues); }

bool ForceDirs(const QString &path)
{
    const QString p = QDir::fromNativeSeparators(path);
    const qsizetype last = p.lastIndexOf(u'/');
    if (last < 0)
        return false;
    return Files::createPath(p.left(last + 1)) > 0;
}

QString DigitsOnly(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}
