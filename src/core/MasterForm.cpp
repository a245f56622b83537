/*
 * Gives each code-table dialog its shared behaviour. setUpMaster ties a derived form's grid,
 * navigator and buttons to one MasterDef table. showEvent opens the table once per showing. done
 * keeps the dialog open until FormClose has posted where required and closed the table. Printing
 * lays a three-column list over the table and restores the current record. CSV export and import
 * close the table, hand it to MySQLite and reopen it.
 */
#include "core/MasterForm.h"

#include "core/MySQLite.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

const QString kCsvFilter = u"CSVファイル (*.CSV *.csv)"_s;

// A cell editor of the code column takes no input-method text; the name column takes it and is
// held to the field's size.
class CellDelegate : public QStyledItemDelegate
{
public:
    // A maxLength of 0 leaves the editor's length unlimited.
    CellDelegate(bool inputMethod, int maxLength, QObject *parent)
        : QStyledItemDelegate(parent), m_inputMethod(inputMethod), m_maxLength(maxLength)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        w->setAttribute(Qt::WA_InputMethodEnabled, m_inputMethod);
        // The length cap applies only when the base delegate's editor is a QLineEdit.
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && m_maxLength > 0)
            edit->setMaxLength(m_maxLength);
        return w;
    }

private:
    bool m_inputMethod;
    int m_maxLength;
};

} // namespace

void LayoutMasterList(Report::ReportDocument &doc, DataSet &table, const MasterDef &def)
{
    using namespace Report;
    // The page columns start at 0, 56.67 and 113.33, three columns of 56.67 (170 in all). One
    // code-and-name row (10 + 45 = 55) fits inside a single column.
    constexpr double kColumn = 56.67;
    constexpr double kCode = 10;
    constexpr double kName = 45;
    constexpr double kRow = 5;
    doc.page() = PageSetup::a4().withMargins(20, 10, 20, 10);
    doc.page().columns = {0, kColumn, 113.33};
    doc.page().columnWidth = kColumn;
    doc.setName(def.reportTitle);

    const QString title = def.reportTitle;
    // The title is captured by value because the band callbacks run later, during layout.
    doc.setPageHeader(14, [title](Band &b) {
        b.text(QRectF(0, 0, b.width(), 10), title,
               Style().withFont(font(u"メイリオ"_s, 16, true)).withAlign(Qt::AlignCenter));
    });
    Style heading = Style().withFrame().withAlign(Qt::AlignCenter);
    heading.wrap = false;
    const QString nameHeading = def.nameHeading;
    doc.setColumnHeader(kRow, [heading, nameHeading](Band &b) {
        b.text(QRectF(0, 0, kCode, kRow), u"コード"_s, heading);
        b.text(QRectF(kCode, 0, kName, kRow), nameHeading, heading);
    });
    const Style code = heading;
    const Style name = Style(heading).withAlign(Qt::AlignLeft | Qt::AlignVCenter);
    // Every code table holds its code in the first field and the name in the second.
    doc.setDetail(kRow, [&table, code, name](Band &b) {
        b.text(QRectF(0, 0, kCode, kRow), table.field(0).asString(), code);
        b.text(QRectF(kCode, 0, kName, kRow), table.field(1).asString(), name);
    });
    doc.layout(rowsOf(table));
}

TMasterForm::TMasterForm(QWidget *parent) : QDialog(parent) {}

TMasterForm::~TMasterForm() = default;

void TMasterForm::setUpMaster(const MasterDef &def, DataGrid *grid, DataNavigator *navigator, QPushButton *print,
                              QPushButton *csvOut, QPushButton *csvIn, QPushButton *close)
{
    // The MasterDef is copied, but its table pointer is shared with the data module, not owned.
    m_def = def;
    m_grid = grid;
    m_navigator = navigator;
    DataSet *t = def.table;

    grid->setDataSet(t);
    grid->setEditable(true);
    grid->setRowIndicator(true);
    // This assumes the table has at least two fields; the name field's size caps the name editor.
    const FieldDef &nameDef = t->fieldDefs().at(1);
    grid->setItemDelegateForColumn(0, new CellDelegate(false, 0, grid));
    grid->setItemDelegateForColumn(1, new CellDelegate(true, nameDef.size, grid));
    grid->setColumnWidth(0, 90);
    grid->horizontalHeader()->setStretchLastSection(true);
    connect(grid, &DataGrid::enterPressed, this, &TMasterForm::DBGrid1KeyPress);

    navigator->setDataSet(t);
    navigator->setVisibleButtons(DataNavigator::Moves | DataNavigator::Insert | DataNavigator::Delete
                                 | DataNavigator::Edit | DataNavigator::Post | DataNavigator::Cancel);

    connect(print, &QPushButton::clicked, this, &TMasterForm::PrintButtonClick);
    connect(csvOut, &QPushButton::clicked, this, &TMasterForm::CsvOutButtonClick);
    connect(csvIn, &QPushButton::clicked, this, &TMasterForm::CsvInButtonClick);
    // A click on the close button leaves the grid's edit as it is, for FormClose to keep or drop.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TMasterForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown limits FormShow to once per showing; FormClose clears it so the next show opens the
    // table again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMasterForm::FormShow()
{
    runGuarded(this, [this] {
        m_def.table->open();
        m_grid->setFocus();
    });
}

void TMasterForm::done(int r)
{
    // Accept, reject, Esc and the close button all end here, so none of them bypasses FormClose.
    if (!FormClose())
        return;
    QDialog::done(r);
}

bool TMasterForm::FormClose()
{
    DataSet *t = m_def.table;
    // If runGuarded stops the lambda before its end, posted stays false and the dialog stays open.
    // Without postOnClose the table is closed with no post.
    if (m_def.postOnClose && t->isActive()) {
        bool posted = false;
        runGuarded(this, [&] {
            t->post();
            posted = true;
        });
        if (!posted)
            return false;
    }
    t->close();
    m_shown = false;
    return true;
}

void TMasterForm::DBGrid1KeyPress()
{
    const QModelIndex at = m_grid->currentIndex();
    if (!at.isValid())
        return;
    QAbstractItemModel *m = m_grid->model();
    // Column 1 is the name, column 0 the code.
    if (at.column() == 1) {
        // The code of the next row; leaving the row posts it, and the last row stays.
        m_grid->setCurrentIndex(m->index(at.row(), 0));
        runGuarded(this, [this] { m_def.table->next(); });
    } else {
        m_grid->setCurrentIndex(m->index(at.row(), at.column() + 1));
    }
}

void TMasterForm::PrintButtonClick()
{
    DataSet *t = m_def.table;
    runGuarded(this, [&] {
        // Printing works even while the table is closed.
        if (!t->isActive())
            t->open();
        // Layout moves the table's current row, so the position is saved here and restored before
        // the preview.
        const int pos = t->recNo();
        Report::ReportDocument doc;
        LayoutMasterList(doc, *t, m_def);
        t->setRecNo(pos);
        doc.preview(this);
    });
}

QString TMasterForm::chooseCsv(bool save)
{
    const QString proposed = QDir::home().filePath(m_def.csvFile);
    Dialogs &d = Dialogs::instance();
    QString file = save ? d.saveFile(this, u"CSV出力"_s, proposed, kCsvFilter)
                        : d.openFile(this, u"CSV入力"_s, proposed, kCsvFilter);
    // Only a saved file gets the extension: "list" becomes "list.CSV", while "a.csv" is kept.
    if (!file.isEmpty() && save && !file.endsWith(u".CSV"_s, Qt::CaseInsensitive))
        file += u".CSV"_s;
    return file;
}

void TMasterForm::CsvOutButtonClick()
{
    const QString file = chooseCsv(true);
    if (file.isEmpty())
        return;
    DataSet *t = m_def.table;
    runGuarded(this, [&] {
        t->close();
        MySQLite::TableToCsvText(*t, file);
    });
    // Reopening is guarded on its own, so the table comes back even when the export failed.
    runGuarded(this, [t] { t->open(); });
}

void TMasterForm::CsvInButtonClick()
{
    const QString file = chooseCsv(false);
    if (file.isEmpty())
        return;
    DataSet *t = m_def.table;
    runGuarded(this, [&] {
        t->close();
        // The grid and navigator are detached while the table is replaced. They are reattached
        // outside the guard so they return even when the import fails.
        m_grid->setDataSet(nullptr);
        m_navigator->setDataSet(nullptr);
        MySQLite::CsvToTable(file, *t, MySQLite::Replace);
    });
    m_grid->setDataSet(t);
    m_navigator->setDataSet(t);
    runGuarded(this, [t] { t->open(); });
}
