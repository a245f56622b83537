#pragma once
// What the four code-table forms (NDC classes, storage places, fund sources, suppliers) share:
// an editable grid and a navigator over the table object, Enter stepping through the cells,
// the printed list, and CSV export and import of the whole table.
#include <QDialog>
#include <QString>

class DataGrid;
class DataNavigator;
class DataSet;
class QPushButton;
namespace Report { class ReportDocument; }

// How one code table differs from the others.
struct MasterDef
{
    DataSet *table = nullptr; // the data module's table object
    QString csvFile;          // file name proposed for export and import
    QString reportTitle;
    QString nameHeading;      // heading of the name column of the printed list
    bool postOnClose = false; // closing stores a pending edit instead of discarding it
};

// The printed list: three columns of code and name on A4 portrait, rows in the table's order.
// Lays the report out over the table's rows (which moves the table to its last row).
void LayoutMasterList(Report::ReportDocument &doc, DataSet &table, const MasterDef &def);

class TMasterForm : public QDialog
{
    Q_OBJECT
public:
    ~TMasterForm() override;

    const MasterDef &master() const { return m_def; }
    DataGrid *grid() const { return m_grid; }

    void FormShow();
    // False when a pending edit could not be stored; the form then stays open.
    bool FormClose();
    // Enter in the grid: from the code to the name, from the name to the code of the next row.
    void DBGrid1KeyPress();
    void PrintButtonClick();
    void CsvOutButtonClick();
    void CsvInButtonClick();

protected:
    explicit TMasterForm(QWidget *parent);
    // Called by each form after its setupUi: the table and the form's own widgets.
    void setUpMaster(const MasterDef &def, DataGrid *grid, DataNavigator *navigator, QPushButton *print,
                     QPushButton *csvOut, QPushButton *csvIn, QPushButton *close);
    // The same for a form whose buttons and navigator carry the shared names.
    template <class Form>
    void setUpMaster(const MasterDef &def, Form &ui, DataGrid *grid)
    {
        setUpMaster(def, grid, ui.DBNavigator1, ui.PrintButton, ui.CsvOutButton, ui.CsvInButton, ui.CloseButton);
    }

    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    // The file chosen in the save or open dialog, ending in .CSV; empty when cancelled.
    QString chooseCsv(bool save);

    MasterDef m_def;
    DataGrid *m_grid = nullptr;
    DataNavigator *m_navigator = nullptr;
    bool m_shown = false;
};
