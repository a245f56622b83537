#pragma once
// The lending-record file: every lending record with its copy and user, searched by book or user
// number, edited in place, printed and exported; finished records of deleted users or of a period
// deleted. Closing after a change opens the readjustment.
#include <QDialog>
#include <QVariant>
#include <memory>

namespace Ui { class Tkashibo; }
namespace Db { class Connection; }
namespace Report { class ReportDocument; }
class DataGrid;
class DataNavigator;
class DataSet;
class QLineEdit;

// Deletes the finished records (kashiFlg not "1") of users who no longer exist.
void DeleteOrphanLendingRecords(Db::Connection &c);
// "図書の貸出簿一覧" over the records of the list in their order (leaves the list on its last record).
void LayoutKashiboList(Report::ReportDocument &doc, DataSet &list);

class Tkashibo : public QDialog
{
    Q_OBJECT
public:
    explicit Tkashibo(QWidget *parent = nullptr);
    ~Tkashibo() override;

    DataSet *Query1; // the list; its records are rows of kashibo
    DataGrid *DBGrid1;
    DataNavigator *DBNavigator1;
    QLineEdit *Edit1;
    QLineEdit *Edit2;

    // Set by an edit of an existing record or a delete in the list; the readjustment follows on closing.
    bool changeMark() const { return m_changeMark; }
    bool onLoanOnly() const; // "貸出中の図書選択": "する"
    void setOnLoanOnly(bool on);

    void FormActivate();
    void Edit1KeyPress(); // Enter: search by book number
    void Edit2KeyPress(); // Enter: search by user number
    void RadioGroup1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    // False when a pending edit could not be written; the form then stays open.
    bool FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads the list again under the search condition and the on-loan choice.
    void Reload();
    void search(const QString &condition, const QVariant &value);

    std::unique_ptr<Ui::Tkashibo> ui;
    QString m_condition; // the search, with one bound value
    QVariant m_value;
    bool m_changeMark = false;
    bool m_shown = false;
    bool m_closed = false;
};
