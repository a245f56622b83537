/*
 * Deletes the finished lending records whose lending date, or return date, lies in a chosen range
 * of days. Each time the dialog is shown, both date editors are set to today. The execute button
 * reads the range and the chosen date column. It asks for confirmation, naming the chosen button's
 * text and the range, and on Yes runs the delete on the main connection. The dialog is accepted
 * after either answer.
 */
#include "circulation/U_kashiboDEL.h"

#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "ui_U_kashiboDEL.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

// The two statements differ only in the date column they compare; both days are passed through
// Db::dateText as bound values.
void DeleteLendingRecordsInPeriod(Db::Connection &c, bool byReturn, const QDate &from, const QDate &to)
{
    // Lending and return dates carry no time of day, so the last day is included as it stands.
    c.exec(byReturn ? u"delete From kashibo  where (kashiFlg <> 1) and henkyakubi>=? and henkyakubi<=?"_s
                    : u"delete From kashibo  where (kashiFlg <> 1) and kashidashibi>=? and kashidashibi<=?"_s,
           {Db::dateText(from), Db::dateText(to)});
}

TkashiboDEL::TkashiboDEL(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TkashiboDEL>())
{
    ui->setupUi(this);
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    connect(ui->Button1, &QPushButton::clicked, this, &TkashiboDEL::Button1Click);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TkashiboDEL::~TkashiboDEL() = default;

// Any state other than the return-date button being checked counts as 0, the lending date.
int TkashiboDEL::choice() const { return ui->RadioGroup1_1->isChecked() ? 1 : 0; }

void TkashiboDEL::setChoice(int index) { (index == 1 ? ui->RadioGroup1_1 : ui->RadioGroup1_0)->setChecked(true); }

void TkashiboDEL::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TkashiboDEL::FormShow()
{
    // An earlier range is not kept: every showing starts from today to today.
    DateEdit1->setDate(Clock::today());
    DateEdit2->setDate(Clock::today());
}

void TkashiboDEL::Button1Click()
{
    const QDate from = DateEdit1->date();
    const QDate to = DateEdit2->date();
    // These strings are used only for the confirmation text; the delete itself receives the QDate
    // values.
    RengeFrom = from.toString(u"yyyy/MM/dd"_s);
    RengeTo = to.toString(u"yyyy/MM/dd"_s);
    const bool byReturn = choice() == 1;
    const QString item = byReturn ? ui->RadioGroup1_1->text() : ui->RadioGroup1_0->text();
    if (Dialogs::instance().confirm(this, item + u' ' + RengeFrom + u"～"_s + RengeTo + u"までのデータを削除します。"_s))
        runGuarded(this, [&] { DeleteLendingRecordsInPeriod(DM->FDConnectionMain, byReturn, from, to); });
    // accept() follows a No as well as the delete, so the dialog always ends here.
    accept();
}
