/*
 * Flags copies that are scanned or listed through TSerialForm as discarded or as not for loan. The
 * hidden Edit3 text picks which, and setCopy writes one copy at a time.
 */
#include "catalogue/U_FBOOK_WK6.h"

#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "ui_U_FBOOK_WK6.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

TFBook_WK6::TFBook_WK6(QWidget *parent) : TSerialForm(parent), ui(std::make_unique<Ui::TFBook_WK6>())
{
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    Panel2 = ui->Panel2;
    DateEdit1 = ui->DateEdit1;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Label4 = ui->Label4;
    XDBGrid1 = ui->XDBGrid1;

    // The discard date starts at today and is stored with each copy while the mode is haiki.
    DateEdit1->setDate(Clock::today());
    setUpList(Button1, Button2, Label4, XDBGrid1, ui->BitBtn1);
    addScanField(Edit1, [this] { Edit1KeyPress(); });
    addScanField(Edit2, [this] { Edit2KeyPress(); });
}

TFBook_WK6::~TFBook_WK6() = default;

void TFBook_WK6::FormShow() { (Panel2->isVisible() ? Edit2 : Edit1)->setFocus(); }

bool TFBook_WK6::setCopy(qint64 bookId)
{
    Db::Connection &c = DM->FDConnectionMain;
    // Only the exact text haiki discards; any other mode sets kintaiF. The result is false when no
    // copy has that number.
    const QSqlQuery q = Edit3->text() == u"haiki"_s
                            ? c.exec(u"Update Book set haikiF=1, haiki_date=? where BOOK_ID=?"_s,
                                     {Db::dateText(DateEdit1->date()), bookId})
                            : c.exec(u"Update Book set kintaiF=1 where BOOK_ID=?"_s, {bookId});
    return q.numRowsAffected() > 0;
}

void TFBook_WK6::Edit1KeyPress()
{
    if (!scan(Edit1))
        return;
    // Label3 flashes and the field clears only after a successful scan; a failed scan keeps its
    // text.
    flash(ui->Label3, 1000);
    Edit1->clear();
}

void TFBook_WK6::Edit2KeyPress()
{
    if (scan(Edit2))
        Edit2->clear();
}
