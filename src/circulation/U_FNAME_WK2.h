#pragma once
// The range delete of the user register: users and their lending and reservation records.
#include <QDialog>
#include <memory>

namespace Ui { class TFName_wk2; }
namespace Db { class Connection; }
class QLineEdit;
class QPushButton;

class TFName_wk2 : public QDialog
{
    Q_OBJECT
public:
    explicit TFName_wk2(QWidget *parent = nullptr);
    ~TFName_wk2() override;

    QLineEdit *REdit1;
    QLineEdit *REdit2;
    QPushButton *BitBtn1;

    void BitBtn1Click();

    // Deletes the users whose numbers lie from..to (compared as text) with their rows in
    // kashibo and yoyaku, in one transaction.
    static void DeleteUsers(Db::Connection &c, const QString &from, const QString &to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFName_wk2> ui;
};
