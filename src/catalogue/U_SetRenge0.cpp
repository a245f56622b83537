/*
 * Runs a two-field number-range dialog. Both fields have the input method off, and each is checked
 * for an integer when the focus moves to another control. The texts are copied into RengeFrom and
 * RengeTo whenever the dialog ends.
 */
#include "catalogue/U_SetRenge0.h"

#include "core/U_DM.h"
#include "platform/Dialogs.h"
#include "ui_U_SetRenge0.h"

#include <QFocusEvent>
#include <QScreen>

using namespace Qt::StringLiterals;

TSetRenge0 *SetRenge0 = nullptr;

TSetRenge0::TSetRenge0(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TSetRenge0>())
{
    ui->setupUi(this);
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    Label3 = ui->Label3;
    for (QLineEdit *e : {REdit1, REdit2}) {
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
    }
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TSetRenge0::~TSetRenge0()
{
    if (SetRenge0 == this)
        SetRenge0 = nullptr;
}

void TSetRenge0::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Recentred on the available area of its current screen at every showing.
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TSetRenge0::done(int r)
{
    // Copies the texts on both OK and Cancel, so a cancelled dialog still hands back what was
    // typed.
    RengeFrom = REdit1->text();
    RengeTo = REdit2->text();
    QDialog::done(r);
}

void TSetRenge0::REditExit(QLineEdit *edit)
{
    bool ok = false;
    // toLongLong fails on empty text too, so leaving a blank field also shows the error. The focus
    // is not held back.
    edit->text().toLongLong(&ok);
    if (!ok)
        Dialogs::instance().error(this, u"入力したデータは数値ではありません。"_s);
}

bool TSetRenge0::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move to another control counts as leaving: a message box taking the focus does not.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            REditExit(static_cast<QLineEdit *>(watched));
    }
    return QDialog::eventFilter(watched, event);
}
