/*
 * Builds the national-library title search on the TNdlTitleForm base. setUpSearch receives the
 * three search fields, the search and detail buttons, and the grid. This class adds the grid's
 * three titled columns, the Excel export through runGuarded, and the close button.
 */
#include "catalogue/U_NDL_Search.h"

#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "ui_U_NDL_Search.h"

using namespace Qt::StringLiterals;

TNDL_Search::TNDL_Search(QWidget *parent) : TNdlTitleForm(parent), ui(std::make_unique<Ui::TNDL_Search>())
{
    ui->setupUi(this);
    setUpSearch(ui->REdit1, ui->REdit2, ui->REdit3, ui->SearchButton, ui->DetailButton, ui->DBGrid1);
    ui->DBGrid1->setColumns({u"syomei"_s, u"cyosya"_s, u"publisher"_s});
    ui->DBGrid1->setTitle(u"syomei"_s, u"書名"_s);
    ui->DBGrid1->setTitle(u"cyosya"_s, u"著者名"_s);
    ui->DBGrid1->setTitle(u"publisher"_s, u"出版社"_s);
    connect(ui->ExcelButton, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { ExcelButtonClick(); }); });
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

TNDL_Search::~TNDL_Search() = default;

void TNDL_Search::FormActivate()
{
    // The wk table on the HM connection is emptied before hits() is opened, so each activation
    // starts from an empty list.
    DM->FDConnectionHM.exec(u"Delete From wk"_s);
    ui->REdit1->setFocus();
    hits()->open();
}

void TNDL_Search::ExcelButtonClick() { GridToExcel(ui->DBGrid1); }
