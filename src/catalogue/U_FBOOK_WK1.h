#pragma once
// Book barcode labels "図書のバーコード印刷（１）": A4 label sheets, each label a book number in
// Code 39 and the library's name, for numbers from a start, from a range or from a typed list.
// It prints numbers, not copies: labels are made before the books are registered.
#include "catalogue/LabelForm.h"

#include <QColor>
#include <QStringList>
#include <QVector>
#include <memory>

namespace Ui { class TFBOOK_WK1; }
namespace Db { class Connection; }
namespace Report { class ReportDocument; }
class DataSet;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFBOOK_WK1 : public LabelForm
{
    Q_OBJECT
public:
    explicit TFBOOK_WK1(QWidget *parent = nullptr);
    ~TFBOOK_WK1() override;

    QGroupBox *RadioGroup1; // 名称表示
    QGroupBox *RadioGroup2; // 用紙の選択
    QGroupBox *RadioGroup3; // 名称の強調
    QGroupBox *RadioGroup4; // 選択
    QFrame *Panel1;
    QFrame *Panel2;
    QFrame *Panel3;
    QLineEdit *REdit1, *REdit2, *REdit3, *REdit4, *REdit5, *REdit6;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QTableWidget *StringGrid1;
    QPushButton *Button1;

    // The item indexes of the four radio groups.
    int sheetIndex() const;      // 0 3×10, 1 4×11, 2 5×13
    int selection() const;       // 0 pages from a start, 1 start to end, 2 the list
    int emphasis() const;        // 0 しない … 5 緑帯文字
    int namePosition() const;    // 0 above the barcode, 1 below
    void setSheetIndex(int index);
    void setSelection(int index);
    void setEmphasis(int index);
    void setNamePosition(int index);

    void FormShow() override;
    void FormClose() override;
    void RadioGroup4Click();
    void Button1Click();

    // rowGap lengthens the pitch of the 5×13 sheet only.
    static Sheet LabelSheet(int index, double rowGap = 0);

    // What to print: skipped positions, then numbers by the selection.
    struct Request
    {
        int sheet = 1;
        int skip = 0;
        int selection = 0;
        qint64 start = 1;
        qint64 pages = 1;
        qint64 from = 1;
        qint64 to = 0;
        QStringList list; // the grid's cells from its first row
    };
    // The label numbers in the order they are stored: −11, −12, … for the skipped positions,
    // then the numbers. A list entry that is no book number, or a number listed twice, throws
    // Db::Error naming it.
    static QVector<qint64> LabelNumbers(const Request &r);
    // The sheets a range selection fills, skipped positions included.
    static qint64 RangeSheets(const Request &r);
    // Replaces the rows of booklabel_1 in one transaction: the numbers with the library's name,
    // the skipped positions without.
    static void FillLabelTable(Db::Connection &hm, const QVector<qint64> &numbers, const QString &name);

    struct Look
    {
        int sheet = 1;
        double top = 0;  // mm added to the base margins
        double left = 0;
        double rowGap = 0;
        QColor band = Qt::white;
        QColor text = Qt::black;
        double fontSize = 9;
        bool nameBelow = false;
        bool longStart = false; // the start number has more than 7 characters
    };
    // The name line's band and text colours of an item of "名称の強調".
    static QPair<QColor, QColor> EmphasisColours(int index);
    // Lays the sheets out from the rows of booklabel_1 in SNo order.
    static void LayoutLabels(Report::ReportDocument &doc, DataSet &rows, const Look &look);

    static QString RealText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void fieldExit(QLineEdit *edit) override;

private:
    QStringList listCells() const;

    std::unique_ptr<Ui::TFBOOK_WK1> ui;
    QButtonGroup *m_sheet;
    QButtonGroup *m_selection;
    QButtonGroup *m_emphasis;
    QButtonGroup *m_name;
    QLineEdit *m_gap; // the horizontal gap: kept in the settings row, never shown
};
