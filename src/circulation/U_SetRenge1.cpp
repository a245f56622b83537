/*
 * Shows a dialog with two date edits that both start at today on each showing. Each close, by
 * accept, reject or any other done, writes both dates into RengeFrom and RengeTo as yyyy/MM/dd
 * text.
 */
#include "circulation/U_SetRenge1.h"

#include "core/U_DM.h"
#include "platform/Clock.h"
#include "ui_U_SetRenge1.h"

using namespace Qt::StringLiterals;

TSetRenge1 *SetRenge1 = nullptr;

TSetRenge1::TSetRenge1(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TSetRenge1>())
{
    ui->setupUi(this);
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TSetRenge1::~TSetRenge1()
{
    // Clears the global only when it points at this dialog, so destroying any other instance
    // leaves it alone.
    if (SetRenge1 == this)
        SetRenge1 = nullptr;
}

void TSetRenge1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TSetRenge1::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TSetRenge1::FormShow()
{
    // Each showing resets both dates to today and drops the range of the previous run.
    DateEdit1->setDate(Clock::today());
    DateEdit2->setDate(Clock::today());
}

// However the dialog closes, the range it shows is handed on.
void TSetRenge1::FormClose()
{
    RengeFrom = DateEdit1->date().toString(u"yyyy/MM/dd"_s);
    RengeTo = DateEdit2->date().toString(u"yyyy/MM/dd"_s);
}
