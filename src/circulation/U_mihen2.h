#pragma once
// The books-on-loan list: every open loan with its user and copy, in one of six orders, printed
// or exported to a spreadsheet.
#include <QDialog>
#include <memory>

namespace Ui { class Tmihen2; }
namespace Report { class ReportDocument; }
class DataGrid;
class DataSet;
class QPushButton;
class QRadioButton;

// "貸 出 中 図 書 一 覧 表" over the records of the list in their order (leaves it on its last record).
void LayoutOnLoanList(Report::ReportDocument &doc, DataSet &list, const QString &libraryName);

class Tmihen2 : public QDialog
{
    Q_OBJECT
public:
    explicit Tmihen2(QWidget *parent = nullptr);
    ~Tmihen2() override;

    DataSet *Query1; // the open loans; its records are rows of kashibo
    DataGrid *DBGrid1;
    QPushButton *Button1; // 印　刷
    QPushButton *Button2; // エクセル出力
    // "整列": 番号昇順, 番号降順, 貸出日昇順, 貸出日降順, 返却予定日昇順, 返却予定日降順.
    QRadioButton *RadioGroup1[6];

    // The order line of a choice of "整列" (-1: none chosen).
    static QString OrderLine(int choice);

    void FormShow();
    void FormClose();
    void RadioGroup1Click(int choice);
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    // Closes the list, puts the order line in place and opens it again.
    void reopen(int choice); // -1: the order on opening

    std::unique_ptr<Ui::Tmihen2> ui;
    bool m_shown = false;
};
