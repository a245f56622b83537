/*
 * Lets the user pick a range of user numbers and adds an empty user row for each free number in
 * it. FormShow loads the stored range from registry row kRegistRow and leaves that row in edit.
 * Both fields are rewritten as six-digit numbers on focus-out or Enter. BitBtn1Click runs
 * NumberUsers on the main connection with a progress dialog and accepts, and the hide that follows
 * runs FormClose, which posts the range back and closes the row.
 */
#include "circulation/U_FNAME_WK1.h"

#include "circulation/U_FNAME.h"
#include "core/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "ui_U_FNAME_WK1.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {
constexpr int kRegistRow = 11;
constexpr int kFirstAdvised = 100001;

int numberOf(const QString &text) { return text.trimmed().toInt(); } // 0 when not a number
} // namespace

TFName_wk1::TFName_wk1(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFName_wk1>())
{
    ui->setupUi(this);
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    BitBtn1 = ui->BitBtn1;
    connect(BitBtn1, &QPushButton::clicked, this, &TFName_wk1::BitBtn1Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    REdit1->installEventFilter(this);
    REdit2->installEventFilter(this);
}

TFName_wk1::~TFName_wk1() = default;

int TFName_wk1::NumberUsers(Db::Connection &c, int from, int to, Progress *progress)
{
    // An empty range adds nothing and starts no progress: from 5 to 3 returns 0.
    if (to < from)
        return 0;
    const int total = to - from + 1;
    if (progress)
        progress->start(total, u"利用者番号を設定しています。"_s);
    int added = 0;
    Db::Transaction tr(c);
    // The row is inserted only when the number is free, so numRowsAffected is 1 or 0 and numbers
    // already taken add nothing to the count.
    QSqlQuery q = c.prepare(u"INSERT INTO Name (NAME_ID, mihenkyakuSU) SELECT ?, 0 WHERE NOT EXISTS"
                            " (SELECT 1 FROM Name WHERE NAME_ID = ?)"_s);
    for (int n = from; n <= to; ++n) {
        const QString id = TFNAME::UserNumberText(QString::number(n));
        Db::execPrepared(q, {id, id});
        added += q.numRowsAffected();
        // Progress moves every thousand numbers: from 1 to 2500 it steps at 1000 and 2000, and the
        // last 500 end with finish, not a step.
        if (progress && (n - from) % 1000 == 999) {
            progress->step(n - from + 1);
            if (progress->wasCanceled()) {
                progress->finish();
                // Returning here skips tr.commit(), so the inserts of a cancelled pass stay
                // uncommitted.
                return -1;
            }
        }
    }
    tr.commit();
    if (progress)
        progress->finish();
    return added;
}

void TFName_wk1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        runGuarded(this, [this] { FormShow(); });
    }
}

void TFName_wk1::FormShow()
{
    // The row stays in edit while the dialog is open and is written when it closes.
    DM->OpenRegist(kRegistRow);
    DM->RegistTB->edit();
    const QString p1 = DM->RegistTB->fieldByName(u"P1"_s).asString();
    // A stored start below kFirstAdvised, including an empty or non-numeric one that counts as 0,
    // is shown as 100001 instead.
    REdit1->setText(numberOf(p1) < kFirstAdvised ? QString::number(kFirstAdvised) : p1);
    REdit2->setText(DM->RegistTB->fieldByName(u"P2"_s).asString());
    rewrite(REdit1);
    rewrite(REdit2);
}

// However the dialog ends, it is hidden.
void TFName_wk1::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Hides the window system sends on its own are skipped, and m_closed lets FormClose run once,
    // and only after FormShow was started.
    if (!e->spontaneous() && m_shown && !m_closed) {
        m_closed = true;
        runGuarded(this, [this] { FormClose(); });
    }
}

void TFName_wk1::FormClose()
{
    DataSet *reg = DM->RegistTB;
    if (!reg->isActive())
        return;
    // The values are set before post, so a row that is only browsing is put back in edit first.
    if (reg->state() == DataSet::Browse)
        reg->edit();
    // The range is stored as plain integers, so "000123" is saved as 123 and made six digits again
    // by rewrite on the next show.
    reg->setValue(u"P1"_s, numberOf(REdit1->text()));
    reg->setValue(u"P2"_s, numberOf(REdit2->text()));
    reg->post();
    reg->close();
}

void TFName_wk1::rewrite(QLineEdit *edit) { edit->setText(TFNAME::UserNumberText(edit->text())); }

bool TFName_wk1::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && (edit == REdit1 || edit == REdit2)) {
        if (event->type() == QEvent::FocusOut) {
            rewrite(edit);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                rewrite(edit);
                // From the end of the range Enter goes on to "実行", where the next Enter runs it.
                if (edit == REdit1)
                    REdit2->setFocus();
                else
                    BitBtn1->setFocus();
                // Consuming Enter keeps it from the edit and the dialog, so from these fields it
                // only moves focus and never presses a default button.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFName_wk1::BitBtn1Click()
{
    // The range is read before the work, and accept follows the numbering pass, so the hide that
    // closes the dialog saves the range as typed.
    const int from = numberOf(REdit1->text());
    const int to = numberOf(REdit2->text());
    runGuarded(this, [&] {
        DialogProgress progress(this);
        NumberUsers(DM->FDConnectionMain, from, to, &progress);
    });
    accept();
}
