/*
 * Opens the NDC class table in the shared master form, with its CSV file name, list title and name
 * column.
 */
#include "core/U_FNDC.h"

#include "core/U_DM.h"
#include "ui_U_FNDC.h"

using namespace Qt::StringLiterals;

TFNDC::TFNDC(QWidget *parent) : TMasterForm(parent), ui(std::make_unique<Ui::TFNDC>())
{
    ui->setupUi(this);
    setUpMaster({DM->NDC, u"図書分類マスタ.CSV"_s, u"NDCコード一覧表"_s, u"ＮＤＣ分類名"_s}, *ui, ui->RxDBGrid1);
}

TFNDC::~TFNDC() = default;
