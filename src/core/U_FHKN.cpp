/*
 * Shows the storage-place table through the shared master-form setup, with buttons that append a
 * row or delete the current one, each inside runGuarded.
 */
#include "core/U_FHKN.h"

#include "core/U_DM.h"
#include "platform/Dialogs.h"
#include "ui_U_FHKN.h"

using namespace Qt::StringLiterals;

TFHKN::TFHKN(QWidget *parent) : TMasterForm(parent), ui(std::make_unique<Ui::TFHKN>())
{
    ui->setupUi(this);
    setUpMaster({DM->HKN, u"保管場所マスタ.CSV"_s, u"図書の保管場所一覧表"_s, u"名　　称"_s, true}, *ui, ui->DBGrid1);
    connect(ui->AddButton, &QPushButton::clicked, this, &TFHKN::AddButtonClick);
    connect(ui->DeleteButton, &QPushButton::clicked, this, &TFHKN::DeleteButtonClick);
}

TFHKN::~TFHKN() = default;

void TFHKN::AddButtonClick()
{
    runGuarded(this, [this] {
        DM->HKN->append();
        // Focus moves to the grid so the appended row can be typed into at once.
        ui->DBGrid1->setFocus();
    });
}

void TFHKN::DeleteButtonClick()
{
    runGuarded(this, [] { DM->HKN->deleteRecord(); });
}
