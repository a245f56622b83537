#pragma once
// The book form's page "蔵書点検": the yearly stock check (found flags cleared, a scan file
// loaded, six selections listed, printed or exported) and the processing marks with which
// copies are discarded or deleted in bulk.
#include "catalogue/FBookPage.h"

#include <QDate>
#include <memory>

namespace Ui { class TFBOOK_Check; }
namespace Report { class ReportDocument; }
class DataGrid;
class DataSet;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

class TFBOOK_Check : public FBookPage
{
    Q_OBJECT
public:
    TFBOOK_Check(TFBOOK *form, QWidget *sheet);
    ~TFBOOK_Check() override;

    QTabWidget *CheckPages; // the two sub-pages
    QPushButton *Button17, *Button20, *Button18, *Button21, *Button7;
    QProgressBar *ProgressBar1;
    QGroupBox *RadioGroup4, *RadioGroup3, *RadioGroup6, *RadioGroup2;
    QLabel *Label58, *Label47;
    QCheckBox *CheckBox4;
    QComboBox *DBLookupComboBox14;
    DataGrid *DBGrid2, *XDBGrid1;

    DataSet *ChkQry;  // copies on loan
    DataSet *ChkQry2; // the stock lists
    DataSet *ChkQry3; // the marked copies; its check boxes clear a copy's mark
    DataSet *HKN;     // the storage places of the place choice

    // The chosen item of a radio group; -1 when none is chosen.
    static int itemIndex(QGroupBox *group);

    void formShown() override {}
    void formActivated() override;
    void beforePageChange() override;
    void pageSelected() override;
    void afterPageChange() override;
    void formClosing() override;

    void Button17Click();
    void Button20Click();
    void RadioGroup4Click();
    void CheckBox4Click();
    void DBLookupComboBox14CloseUp();
    void Button18Click();
    void Button21Click();
    void RadioGroup3Click();
    void MarkClick();
    void Button7Click();

    // The statement of a selection (1 to 5 over the stock, 0 the copies on loan); onePlace adds
    // the storage place as its one bound value.
    static QString SelectionSql(int item, bool onePlace);

    struct ScanResult
    {
        int rows = 0;
        int found = 0;
        int missing = 0;
        QString list; // the numbers not in the catalogue, one a line
    };
    // Sets the found flag of every scanned copy in one transaction; the scan file stays open
    // on DM->FDConnection1 until the caller closes it. A record of the file that cannot be read
    // throws Db::Error naming the file, with no flag set.
    ScanResult LoadScan(const QString &file);

private:
    void listSelection();
    qint64 placeKey() const;
    void setPlaceKey(qint64 key);
    void mark(int mode, int item);

    std::unique_ptr<Ui::TFBOOK_Check> ui;
    QButtonGroup *m_selection, *m_mode, *m_discard, *m_delete;
};

// The stock-check list as printed: one framed row per copy of the query, the borrower's columns
// for the copies on loan.
void LayoutStockReport(Report::ReportDocument &doc, DataSet &rows, bool onLoan, const QString &title,
                       const QString &libraryName, const QDate &printed);
