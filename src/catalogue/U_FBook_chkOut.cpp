/*
 * Builds the dialog from its form, exposes the memo and three labels as public members, and clears
 * the global pointer only when it points at this instance.
 */
#include "catalogue/U_FBook_chkOut.h"

#include "ui_U_FBook_chkOut.h"

TFBook_chkOut *FBook_chkOut = nullptr;

TFBook_chkOut::TFBook_chkOut(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFBook_chkOut>())
{
    ui->setupUi(this);
    Memo1 = ui->Memo1;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

TFBook_chkOut::~TFBook_chkOut()
{
    if (FBook_chkOut == this)
        FBook_chkOut = nullptr;
}
