#pragma once
// Spine labels "図書のバーコード印刷(3)": the call number of each marked copy in three lines inside a
// frame of its main class's colour, with its book number, on a 6×10 or 5×13 sheet. Copies are
// marked (Book.yobi5_ID = 1) by sheets from a start number, by a number range or one by one with
// a scanner; the marks are shared by every PC on the main database.
#include "catalogue/LabelForm.h"

#include <QColor>
#include <memory>

namespace Ui { class TFBOOK_WK3; }
namespace Db { class Connection; }
namespace Report { class ReportDocument; }
class DataGrid;
class Progress;
class QFrame;
class QGroupBox;
class QPushButton;

class TFBOOK_WK3 : public LabelForm
{
    Q_OBJECT
public:
    explicit TFBOOK_WK3(QWidget *parent = nullptr);
    ~TFBOOK_WK3() override;

    QGroupBox *RadioGroup1; // プリンタの用紙選択
    QGroupBox *RadioGroup2; // 大類番号
    QGroupBox *RadioGroup3; // 用紙選択
    QGroupBox *RadioGroup4; // 選択
    QGroupBox *RadioGroup5; // 図書番号の印刷
    QFrame *Panel1, *Panel3, *Panel6, *Panel7;
    QLineEdit *REdit1, *REdit2, *REdit3, *REdit4, *REdit5;
    QLineEdit *Edit2, *Edit3, *Edit4;
    QPushButton *Button1;
    QPushButton *Button2; // 大分類設定
    DataGrid *LibXGrid1;

    int selection() const;   // 0 pages from a start, 1 a number range, 2 scanned one by one
    int sheetIndex() const;  // 0 6×10, 1 5×13
    int tray() const;        // 0 自動選択, 1 手差
    bool printNumbers() const;
    bool printClasses() const;
    void setSelection(int index);
    void setSheetIndex(int index);
    void setTray(int index);
    void setPrintNumbers(bool on);
    void setPrintClasses(bool on);

    void FormShow() override;
    void FormClose() override;
    void RadioGroup4Click();
    void Button1Click();
    void Button2Click();
    // Enter in the scan field: marks the copy of the number read.
    void Edit2Enter();

    static Sheet LabelSheet(int index);

    // Each of these writes in one transaction of the main database.
    static void ClearMarks(Db::Connection &main);
    // Marks the first count copies numbered start or above, after clearing all marks.
    static void MarkPages(Db::Connection &main, qint64 start, qint64 count);
    // Marks the copies numbered from `from` to `to`, after clearing all marks.
    static void MarkRange(Db::Connection &main, qint64 from, qint64 to);
    // Marks the copy whose number is the digits of the scanned text; false when there is none.
    static bool MarkScanned(Db::Connection &main, const QString &scanned);
    static int MarkedCount(Db::Connection &main);

    // Replaces the rows of booklabel_3 in one transaction: skipped positions, then the marked copies.
    static void FillLabelTable(Db::Connection &hm, Db::Connection &main, int skip);

    // The three lines of a call number, split at its first two "-".
    struct CallLines
    {
        QString A, B, C;
    };
    static CallLines SplitCallNumber(const QString &seikyu);
    // The frame colour of a main class: black for 0, none or an unknown class.
    static QColor ClassColour(const QVariant &mainClass);
    // The main class of an NDC class number: its hundreds after rounding half to even.
    static int MainClassOf(double ndc);
    // Sets the main class of every copy that has an NDC class and no main class; returns how many.
    static int FillMainClasses(Db::Connection &main, Progress *progress = nullptr);

    struct Look
    {
        int sheet = 0;
        double top = 0; // mm added to the base margins
        double left = 0;
        bool numbers = true;
        bool classes = true; // 5×13: the main-class number left of the frame
    };
    // Lays the sheets out from the rows of booklabel_3 in number order.
    static void LayoutLabels(Report::ReportDocument &doc, DataSet &rows, const Look &look);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showList();

    std::unique_ptr<Ui::TFBOOK_WK3> ui;
    DataSet *m_list;
    QButtonGroup *m_selection;
    QButtonGroup *m_sheet;
    QButtonGroup *m_tray;
    QButtonGroup *m_numbers;
    QButtonGroup *m_classes;
};
