/*
 * Deletes a range of users chosen in two number fields. Each field is rewritten as six digits when
 * it loses focus. BitBtn1Click checks that both are numbers, asks for confirmation and runs
 * DeleteUsers on the main connection, then closes the dialog whether or not anything was deleted.
 */
#include "circulation/U_FNAME_WK2.h"

#include "circulation/U_FNAME.h"
#include "core/U_DM.h"
#include "platform/Dialogs.h"
#include "ui_U_FNAME_WK2.h"

using namespace Qt::StringLiterals;

TFName_wk2::TFName_wk2(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFName_wk2>())
{
    ui->setupUi(this);
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    BitBtn1 = ui->BitBtn1;
    for (QLineEdit *e : {REdit1, REdit2}) {
        // Input methods are switched off for both number fields, so typing reaches them as plain
        // keys.
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TFName_wk2::BitBtn1Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFName_wk2::~TFName_wk2() = default;

void TFName_wk2::DeleteUsers(Db::Connection &c, const QString &from, const QString &to)
{
    Db::Transaction tr(c);
    // The bounds are compared as text, which matches number order because both are six digits:
    // "000010" <= "000100". A from above to matches no row.
    c.exec(u"Delete From Name where NAME_ID >= ? and NAME_ID <= ?"_s, {from, to});
    c.exec(u"Delete From kashibo where NAME_ID >= ? and NAME_ID <= ?"_s, {from, to});
    c.exec(u"Delete From yoyaku where Name_ID >= ? and Name_ID <= ?"_s, {from, to});
    tr.commit();
}

bool TFName_wk2::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::FocusOut && (edit == REdit1 || edit == REdit2))
        edit->setText(TFNAME::UserNumberText(edit->text()));
    return QDialog::eventFilter(watched, event);
}

void TFName_wk2::BitBtn1Click()
{
    bool fromOk = false;
    bool toOk = false;
    const QString from = TFNAME::UserNumberText(REdit1->text(), &fromOk);
    const QString to = TFNAME::UserNumberText(REdit2->text(), &toOk);
    // Text that is not an integer in either field stops the delete before any question is asked.
    if (!fromOk || !toOk) {
        Dialogs::instance().information(this, u"範囲指定に間違いがありますので、中止します。"_s);
    } else if (Dialogs::instance().confirm(this, u"削除してもいいですか。"_s)) {
        runGuarded(this, [&] { DeleteUsers(DM->FDConnectionMain, from, to); });
    }
    accept();
}
