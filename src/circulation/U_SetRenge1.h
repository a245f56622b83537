#pragma once
// The date-range dialog of the counter's daily reports: a first and a last date, handed on
// through RengeFrom and RengeTo as short-format dates. Made once at start-up.
#include <QDialog>
#include <memory>

namespace Ui { class TSetRenge1; }
class QDateEdit;

class TSetRenge1 : public QDialog
{
    Q_OBJECT
public:
    explicit TSetRenge1(QWidget *parent = nullptr);
    ~TSetRenge1() override;

    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;

    void FormShow();
    void FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    std::unique_ptr<Ui::TSetRenge1> ui;
};

extern TSetRenge1 *SetRenge1;
