#pragma once
// The range delete "図書の削除": the copies of a range of book numbers, all of them or only the
// discarded ones, with their lending records.
#include <QDialog>
#include <QVariantList>
#include <memory>

namespace Ui { class TFBOOK_DEL; }
namespace Db { class Connection; }
class QGroupBox;
class QLineEdit;
class QPushButton;

class TFBOOK_DEL : public QDialog
{
    Q_OBJECT
public:
    explicit TFBOOK_DEL(QWidget *parent = nullptr);
    ~TFBOOK_DEL() override;

    QLineEdit *REdit1;
    QLineEdit *REdit2;
    QGroupBox *RadioGroup1;
    QPushButton *Button1;

    // "選択": 0 指定範囲をすべて削除, 1 指定した範囲の廃棄図書のみを削除.
    int choice() const;
    void setChoice(int index);

    void REdit1Exit();
    void REdit2Exit();
    // "実　　行": asks, deletes on Yes, and closes the screen in any case.
    void Button1Click();

    // A range field's text once it is left: the integer, "0" for anything that is no 32-bit integer.
    static QString IntegerText(const QString &text);
    // Deletes the copies numbered from..to (only the discarded ones when asked) and their
    // lending records, in one transaction: a failure leaves both tables as they were. The borrowers
    // of the deleted open lending records have their counts lowered by as many.
    static void DeleteBooks(Db::Connection &c, qint64 from, qint64 to, bool discardedOnly);
    // Lowers each borrower's count by their open lending records of the copies the statement
    // copies selects (bound with params); called before those records are deleted.
    static void LowerBorrowersCounts(Db::Connection &c, const QString &copies, const QVariantList &params);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFBOOK_DEL> ui;
};
