#pragma once
// The numbering dialog of the user register: an empty user row for every free number of a range.
#include <QDialog>
#include <memory>

namespace Ui { class TFName_wk1; }
namespace Db { class Connection; }
class Progress;
class QLineEdit;
class QPushButton;

class TFName_wk1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFName_wk1(QWidget *parent = nullptr);
    ~TFName_wk1() override;

    QLineEdit *REdit1;
    QLineEdit *REdit2;
    QPushButton *BitBtn1;

    void FormShow();
    void FormClose();
    void BitBtn1Click();

    // Adds a user row holding only its number for each number from..to that no user has, all
    // in one transaction. Returns the rows added; a cancelled pass writes nothing and returns -1.
    static int NumberUsers(Db::Connection &c, int from, int to, Progress *progress = nullptr);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rewrite(QLineEdit *edit);

    std::unique_ptr<Ui::TFName_wk1> ui;
    bool m_shown = false;
    bool m_closed = false;
};
