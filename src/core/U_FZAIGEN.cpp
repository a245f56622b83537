/*
 * Opens the fund-source table in the shared master form, with its CSV file name, list title and
 * name column.
 */
#include "core/U_FZAIGEN.h"

#include "core/U_DM.h"
#include "ui_U_FZAIGEN.h"

using namespace Qt::StringLiterals;

TFZAIGEN::TFZAIGEN(QWidget *parent) : TMasterForm(parent), ui(std::make_unique<Ui::TFZAIGEN>())
{
    ui->setupUi(this);
    setUpMaster({DM->ZAIGEN, u"購入財源マスタ.CSV"_s, u"購入財源一覧表"_s, u"名　　称"_s}, *ui, ui->DBGrid1);
}

TFZAIGEN::~TFZAIGEN() = default;
