#pragma once
// The user register: users edited in two grids, found by number, numbered and deleted by range,
// exported and imported as CSV, their personal data removed, and their barcodes and cards printed.
#include <QDialog>
#include <memory>

namespace Ui { class TFNAME; }
namespace Db { class Connection; }
class DataGrid;
class DataNavigator;
class DataSet;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TFNAME : public QDialog
{
    Q_OBJECT
public:
    explicit TFNAME(QWidget *parent = nullptr);
    ~TFNAME() override;

    QTabWidget *PageControl1;
    DataNavigator *DBNavigator1;
    QLineEdit *Edit1;
    DataGrid *XDBGrid1;
    DataGrid *DBGrid1;
    QPushButton *Button2, *Button3, *Button4, *Button8, *Button9, *Button10, *Button12;
    DataSet *Table1; // the users edited on the screen
    DataSet *CSVTB;  // the users as their CSV file holds them

    void FormShow();
    void FormActivate();
    void FormClose();
    void Edit1Enter();
    void Button2Click();  // CSV out
    void Button3Click();  // CSV in
    void Button4Click();  // personal data removed
    void Button8Click();  // numbering
    void Button9Click();  // barcodes and user cards
    void Button10Click(); // the current user deleted
    void Button12Click(); // range delete

    // A user number as it is stored: six digits with leading zeros ("7" → "000007").
    // Text that is not an integer gives "000000" and isNumber false.
    static QString UserNumberText(const QString &text, bool *isNumber = nullptr);
    // Every stored number rewritten as six digits, in number order; a number whose six-digit
    // form is already taken stays as it is.
    static void NormaliseUserNumbers(Db::Connection &c);
    // Every name becomes "ああああああ"; addresses, postcodes, telephones go, and so do the
    // names copied into reservations.
    static void AnonymiseUsers(Db::Connection &c);

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void XDBGrid1Enter();
    void DBGrid1Enter();
    void finishEdit();
    void closeTable();
    void openDialog(QDialog &dialog);

    std::unique_ptr<Ui::TFNAME> ui;
    bool m_shown = false;
};
