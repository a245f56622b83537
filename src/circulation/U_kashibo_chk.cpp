/*
 * Lists the copies that more than one open lending record points to. Check builds the dialog on
 * the stack and opens the grouped query. When the query is empty, it only reports that all is
 * well. Otherwise it shows the read-only grid modally and closes the query once the dialog
 * returns.
 */
#include "circulation/U_kashibo_chk.h"

#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/Dialogs.h"
#include "ui_U_kashibo_chk.h"

#include <QHeaderView>
#include <QPushButton>

using namespace Qt::StringLiterals;

Tkashibo_chk::Tkashibo_chk(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tkashibo_chk>())
{
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    CHKQry = new DataSet(&DM->FDConnectionMain, {}, this);
    CHKQry->setObjectName(u"CHKQry"_s);
    // Grouping by book number with count(*) > 1 gives one row per copy lent twice or more; autoID
    // is a bare column, so SQLite takes it from one of the group's rows, and the grid does not
    // show it.
    CHKQry->setSql(u"\nSelect count(*) cnt, kashibo.autoID,Book.Book_ID,Book.syomei2 From kashibo\n"
                   "left join Book On kashibo.Book_ID=Book.Book_ID\n"
                   "where kashiFlg = 1\n"
                   "Group By kashibo.Book_ID\n"
                   "Having cnt > 1"_s);
    CHKQry->setFieldDefs({{u"cnt"_s, FieldType::Integer, 0, u"件数"_s},
                          {u"autoID"_s, FieldType::Integer, 0},
                          {u"BOOK_ID"_s, FieldType::Integer, 0, u"図書番号"_s},
                          {u"syomei2"_s, FieldType::String, 60, u"書名"_s}});
    DBGrid1->setDataSet(CHKQry);
    DBGrid1->setColumns({u"cnt"_s, u"BOOK_ID"_s, u"syomei2"_s});
    DBGrid1->setReadOnly(true);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

Tkashibo_chk::~Tkashibo_chk() = default;

void Tkashibo_chk::Check(QWidget *owner)
{
    runGuarded(owner, [owner] {
        Tkashibo_chk form(owner);
        form.CHKQry->open();
        // An empty result means no copy is lent twice, and the dialog is never shown.
        if (form.CHKQry->isEmpty()) {
            Dialogs::instance().information(owner, u"点検の結果問題ありません。"_s);
            return;
        }
        execModal(&form);
        form.CHKQry->close();
    });
}
