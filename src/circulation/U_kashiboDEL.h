#pragma once
// The period delete of the lending-record file: finished records lent or returned in a range of days.
#include <QDate>
#include <QDialog>
#include <memory>

namespace Ui { class TkashiboDEL; }
namespace Db { class Connection; }
class QDateEdit;

// Deletes the finished records (kashiFlg not "1") whose lending date, or with byReturn the return
// date, lies between the two days, both included; open records and records without a flag stay.
void DeleteLendingRecordsInPeriod(Db::Connection &c, bool byReturn, const QDate &from, const QDate &to);

class TkashiboDEL : public QDialog
{
    Q_OBJECT
public:
    explicit TkashiboDEL(QWidget *parent = nullptr);
    ~TkashiboDEL() override;

    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;
    // 0 "貸出日", 1 "返却日".
    int choice() const;
    void setChoice(int index);

    void FormShow();
    // "実　　行": asks, deletes on Yes, and ends the dialog in any case.
    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TkashiboDEL> ui;
};
