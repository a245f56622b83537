#pragma once
// The data-folder dialog shown while the main database cannot be opened.
#include <QDialog>
#include <memory>

namespace Ui { class TSetPathName; }
class QLineEdit;

class TSetPathName : public QDialog
{
    Q_OBJECT
public:
    explicit TSetPathName(QWidget *parent = nullptr);
    ~TSetPathName() override;

    QLineEdit *DBEdit1;
    void FormActivate();
    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TSetPathName> ui;
};

extern TSetPathName *SetPathName;
