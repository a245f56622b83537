#pragma once
// Barcode labels with title "図書のバーコード印刷(2)": one label for every registered copy in a
// range of book numbers, with the library's name, the series title and title, and the number in
// Code 39, on the 3×10 sheet.
#include "catalogue/LabelForm.h"

#include <QColor>
#include <memory>

namespace Ui { class TFBOOK_WK2; }
namespace Db { class Connection; }
namespace Report { class ReportDocument; }
class QGroupBox;
class QPushButton;

class TFBOOK_WK2 : public LabelForm
{
    Q_OBJECT
public:
    explicit TFBOOK_WK2(QWidget *parent = nullptr);
    ~TFBOOK_WK2() override;

    QLineEdit *REdit1, *REdit2, *REdit3, *REdit4, *REdit5;
    QGroupBox *RadioGroup1; // 名称表示
    QGroupBox *RadioGroup3; // 名称の強調
    QPushButton *Button1;

    int emphasis() const;     // 0 しない … 4 黄帯文字
    int namePosition() const; // 0 above the title, 1 at the bottom
    void setEmphasis(int index);
    void setNamePosition(int index);

    void FormShow() override;
    void FormClose() override;
    void Button1Click();

    // Replaces the rows of booklabel_2 in one transaction: the skipped positions, then the
    // copies numbered from `from` to `to` of the main database.
    static void FillLabelTable(Db::Connection &hm, Db::Connection &main, int skip, qint64 from, qint64 to);

    struct Look
    {
        double top = 0; // mm added to the base margins
        double left = 0;
        QColor band = Qt::white;
        QColor text = Qt::black;
        bool nameBelow = false;
    };
    // Lays the sheets out from the rows of booklabel_2 in number order.
    static void LayoutLabels(Report::ReportDocument &doc, DataSet &rows, const QString &library, const Look &look);

private:
    std::unique_ptr<Ui::TFBOOK_WK2> ui;
    QButtonGroup *m_emphasis;
    QButtonGroup *m_name;
};
