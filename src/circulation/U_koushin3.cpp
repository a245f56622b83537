/*
 * Purges the finished lending records lent on or before a chosen day, then opens the readjustment
 * dialog. The day editor starts at a fixed early day. The readjustment runs only when the delete
 * call has returned.
 */
#include "circulation/U_koushin3.h"

#include "circulation/U_Cyosei.h"
#include "core/U_DM.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "ui_U_koushin3.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

void PurgeLendingRecords(Db::Connection &c, const QDate &upTo)
{
    // "is Not 1", unlike "<> 1", also matches a NULL flag, so records without a flag are deleted
    // too.
    c.exec(u"Delete From kashibo where  (kashiFlg is Not 1) and kashidashibi<=?"_s, {Db::dateText(upTo)});
}

Tkoushin3::Tkoushin3(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tkoushin3>())
{
    ui->setupUi(this);
    DateEdit1 = ui->DateEdit1;
    DateEdit1->setDate(QDate(1990, 1, 1));
    connect(ui->Button1, &QPushButton::clicked, this, &Tkoushin3::Button1Click);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

Tkoushin3::~Tkoushin3() = default;

void Tkoushin3::Button1Click()
{
    if (Dialogs::instance().confirm(this, u"実行してもいいですか。"_s)) {
        // purged is set only after PurgeLendingRecords returns, so a failing delete skips the
        // readjustment.
        bool purged = false;
        runGuarded(this, [&] {
            PurgeLendingRecords(DM->FDConnectionMain, DateEdit1->date());
            purged = true;
        });
        if (purged) {
            TCyosei form(this);
            execModal(&form);
        }
    }
    // Reached on No as well, so the form always ends.
    accept();
}
