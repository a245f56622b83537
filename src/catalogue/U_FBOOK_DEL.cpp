/*
 * Runs the range-delete dialog. The two number fields are normalised to integers as they are left,
 * and 実行 asks for confirmation before deleting the copies of that range, either all of them or
 * only the discarded ones. DeleteBooks first lowers the borrowers' counts through
 * LowerBorrowersCounts, then deletes the lending records and the copies, all in one transaction on
 * the main connection.
 */
#include "catalogue/U_FBOOK_DEL.h"

#include "core/U_DM.h"
#include "platform/Dialogs.h"
#include "ui_U_FBOOK_DEL.h"

#include <QFocusEvent>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

TFBOOK_DEL::TFBOOK_DEL(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFBOOK_DEL>())
{
    ui->setupUi(this);
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    RadioGroup1 = ui->RadioGroup1;
    Button1 = ui->Button1;
    // Both fields take input without the input method, and their focus-out events reach
    // eventFilter.
    for (QLineEdit *e : {REdit1, REdit2}) {
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFBOOK_DEL::~TFBOOK_DEL() = default;

// Any state other than choice 1 being checked reads as 0, which deletes the whole range.
int TFBOOK_DEL::choice() const { return ui->RadioGroup1_1->isChecked() ? 1 : 0; }

void TFBOOK_DEL::setChoice(int index) { (index == 1 ? ui->RadioGroup1_1 : ui->RadioGroup1_0)->setChecked(true); }

QString TFBOOK_DEL::IntegerText(const QString &text)
{
    // " 42 " gives "42"; "4.5", an empty text, or a number beyond 32 bits gives "0".
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return QString::number(ok ? n : 0);
}

void TFBOOK_DEL::LowerBorrowersCounts(Db::Connection &c, const QString &copies, const QVariantList &params)
{
    // The borrowers of deleted open lendings no longer hold those books: their counts come down
    // with the records, or the loan limit would refuse them for books that no longer exist.
    c.exec(u"UPDATE Name SET mihenkyakuSU = max(0, ifnull(mihenkyakuSU, 0) - (SELECT count(*) FROM kashibo"
           " WHERE kashibo.NAME_ID = Name.NAME_ID AND kashiFlg = '1' AND BOOK_ID IN ("_s
               + copies + u"))) WHERE NAME_ID IN (SELECT NAME_ID FROM kashibo WHERE kashiFlg = '1' AND BOOK_ID IN ("_s
               + copies + u"))"_s,
           params + params);
}

void TFBOOK_DEL::DeleteBooks(Db::Connection &c, qint64 from, qint64 to, bool discardedOnly)
{
    const QString copies = discardedOnly
        ? u"Select Book_ID From Book where book_ID>=? and book_ID<=? and haikiF=1"_s
        : u"Select Book_ID From Book where book_ID>=? and book_ID<=?"_s;
    Db::Transaction tr(c);
    // The counts come down before the lending records are deleted, because their subquery reads
    // those records.
    LowerBorrowersCounts(c, copies, {from, to});
    // The lending records go first: their statement finds the copies the second one deletes.
    c.exec(u"Delete from kashibo where book_ID In ("_s + copies + u')', {from, to});
    if (discardedOnly)
        c.exec(u"Delete from Book where book_ID>=? and book_ID<=? and haikiF=1 "_s, {from, to});
    else
        c.exec(u"Delete from Book where book_ID>=? and book_ID<=?"_s, {from, to});
    tr.commit();
}

void TFBOOK_DEL::REdit1Exit()
{
    REdit1->setText(IntegerText(REdit1->text()));
    // The end of the range follows the start, so a single number entered alone deletes one copy.
    REdit2->setText(REdit1->text());
}

void TFBOOK_DEL::REdit2Exit() { REdit2->setText(IntegerText(REdit2->text())); }

bool TFBOOK_DEL::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Only a move to another control counts as leaving: a message box taking the focus does not.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            if (watched == REdit1)
                REdit1Exit();
            else if (watched == REdit2)
                REdit2Exit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFBOOK_DEL::Button1Click()
{
    // The screen closes on every exit, including the No answer and an exception.
    const auto closeScreen = qScopeGuard([this] { accept(); });
    if (!Dialogs::instance().confirm(this, u"データを削除します。ほんとうに削除してもよいですか。"_s))
        return;
    // The texts are normalised again here, so a field whose text never lost focus still reads as
    // an integer, or as 0.
    const qint64 from = IntegerText(REdit1->text()).toLongLong();
    const qint64 to = IntegerText(REdit2->text()).toLongLong();
    const bool discardedOnly = choice() == 1;
    runGuarded(this, [&] {
        // The book list is closed before its rows are deleted.
        DM->BOOK->close();
        DeleteBooks(DM->FDConnectionMain, from, to, discardedOnly);
    });
}
