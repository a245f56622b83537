/*
 * Opens the supplier table in the shared master form, with its CSV file name, list title and name
 * column.
 */
#include "core/U_FUKEIRE.h"

#include "core/U_DM.h"
#include "ui_U_FUKEIRE.h"

using namespace Qt::StringLiterals;

TFUKEIRE::TFUKEIRE(QWidget *parent) : TMasterForm(parent), ui(std::make_unique<Ui::TFUKEIRE>())
{
    ui->setupUi(this);
    setUpMaster({DM->UKEIRE, u"受入先マスタ.CSV"_s, u"受入先一覧表"_s, u"名　　称"_s}, *ui, ui->DBGrid1);
}

TFUKEIRE::~TFUKEIRE() = default;
