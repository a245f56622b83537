/*
 * Handles reservations for a copy whose number and ISBN the opener puts into Edit2 and Edit7. Each
 * showing or reactivation fixes m_isbnKey from Edit7 and reloads the list of reservations for the
 * copy and for its ISBN. A user number entered in Edit1 is looked up and, unless that user already
 * holds a reservation for the copy, a new yoyaku row is added and the book flags are set in one
 * transaction. Button1 deletes the selected reservation and clears the flags once no reservation
 * remains. reserve and Button1Click both use m_isbnKey, so they act on the ISBN that was read at
 * the last activation.
 */
#include "circulation/U_Fyoyaku.h"

#include "circulation/ScanRules.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "ui_U_Fyoyaku.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

const QString TFyoyaku::kNoIsbn = u"9999999999999"_s;

TFyoyaku::TFyoyaku(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFyoyaku>())
{
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Edit5 = ui->Edit5;
    Edit6 = ui->Edit6;
    Edit7 = ui->Edit7;
    Panel1 = ui->Panel1;
    Button1 = ui->Button1;
    DBGrid1 = ui->DBGrid1;
    // With the input method off, typed or scanned digits go straight into the field without being
    // composed.
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The panel stays hidden until the first entry in Edit1.
    Panel1->hide();

    DBISAMQuery1 = new DataSet(&DM->FDConnectionMain, {}, this);
    DBISAMQuery1->setObjectName(u"DBISAMQuery1"_s);
    // The list joins the copy's open loan; its columns repeat some names of yoyaku, which come first.
    DBISAMQuery1->addField(u"Book_ID"_s, FieldType::Integer, 0);
    DBISAMQuery1->addField(u"yoyaku_No"_s, FieldType::Integer, 0);
    DBISAMQuery1->addField(u"Name_ID"_s, FieldType::String, 6, u"利用者番号"_s);
    DBISAMQuery1->addField(u"Seito_No"_s, FieldType::String, 6);
    DBISAMQuery1->addField(u"Name"_s, FieldType::String, 40, u"名　　前"_s);
    DBISAMQuery1->addField(u"yoyakubi"_s, FieldType::DateTime, 0);
    DBISAMQuery1->addField(u"ISBN_ID"_s, FieldType::String, 15);
    DBISAMQuery1->addField(u"yoyakuDTime"_s, FieldType::DateTime, 0, u"予約日時"_s);
    DBISAMQuery1->addField(u"Memo"_s, FieldType::String, 40);
    DBISAMQuery1->addField(u"syomei2"_s, FieldType::String, 60);
    DBISAMQuery1->addField(u"kashiFlg"_s, FieldType::String, 1);
    DBISAMQuery1->addField(u"henkyakuyotei"_s, FieldType::DateTime, 0);
    DBGrid1->setDataSet(DBISAMQuery1);
    // Only the reservation time, the user number and the name are shown, in reservation order.
    DBGrid1->setColumns({u"yoyakuDTime"_s, u"Name_ID"_s, u"Name"_s});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setColumnWidth(0, 150);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    connect(Edit1, &QLineEdit::returnPressed, this, [this] { runGuarded(this, [this] { Edit1KeyPress(); }); });
    connect(Button1, &QPushButton::clicked, this, &TFyoyaku::Button1Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

TFyoyaku::~TFyoyaku() = default;

void TFyoyaku::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The list is reloaded on every showing and again on each reactivation, so a first showing may
    // run FormActivate twice.
    runGuarded(this, [this] { FormActivate(); });
}

void TFyoyaku::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The visibility check skips activation changes that arrive while the dialog is hidden.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        runGuarded(this, [this] { FormActivate(); });
}

void TFyoyaku::FormActivate()
{
    m_isbnKey = Edit7->text().isEmpty() ? kNoIsbn : Edit7->text();
    // An empty or non-numeric Edit2 gives book number 0.
    YoyakuSearch(Edit2->text().toLongLong());
    Edit5->show();
    Edit6->hide();
    ui->Label6->hide();
    Edit1->setFocus();
}

void TFyoyaku::YoyakuSearch(qint64 bookId)
{
    // A missing book gives an empty ISBN. A 13-character one is cut to ISBNLength characters
    // before it is compared.
    QString isbn = DM->FDConnectionMain.scalar(u"SELECT ISBN FROM Book WHERE BOOK_ID = ?"_s, {bookId}).toString();
    if (isbn.size() == 13)
        isbn.truncate(ISBNLength);
    // The Book.ISBN<>'' test stops an empty isbn from matching every copy without an ISBN. Only
    // the copy's open loan (kashiFlg=1) is joined, so henkyakuyotei is filled only while the copy
    // is lent out.
    DBISAMQuery1->setSql(u"Select yoyaku.* , Book.syomei2 , kashibo.* , yoyaku.rowid AS yoyaku_rowid from yoyaku"
                         " Left Join Book On yoyaku.Book_ID=Book.Book_ID"
                         " Left Join kashibo On yoyaku.Book_ID=kashibo.Book_ID and kashibo.kashiFlg=1 "
                         " where yoyaku.Book_ID=? or (Book.ISBN<>'' and Book.ISBN=?) "
                         " Order By yoyakuDTime"_s,
                         {bookId, isbn});
    // Over a damaged page the list is read again reservation by reservation.
    DBISAMQuery1->setLeadingTable(u"yoyaku"_s, u"yoyaku_rowid"_s, u"yoyakuDTime"_s);
    DBISAMQuery1->open();
}

void TFyoyaku::Edit1KeyPress()
{
    Panel1->show();
    // The field is cleared before any check, so a rejected number still leaves it empty for the
    // next entry. Only 5- or 6-digit numbers go on; anything else is dropped without a message.
    const QString digits = UserScanNumber(Edit1->text());
    Edit1->clear();
    if (digits.size() != 5 && digits.size() != 6)
        return;
    const std::optional<ScannedUser> user = FindUser(digits);
    if (!user) {
        Dialogs::instance().information(this, u"該当する生徒はいません。"_s);
        return;
    }
    Edit4->setText(user->name);
    Edit5->setText(user->nameId);
    Edit6->setText(user->seitoNo);
    reserve();
}

void TFyoyaku::reserve()
{
    Db::Connection &c = DM->FDConnectionMain;
    const qint64 number = Edit2->text().toLongLong();
    // A second reservation by the same user for the same copy is refused, and the list is still
    // reloaded at the end.
    if (c.scalar(u"Select count(*) From yoyaku where Book_ID = ? and Name_ID = ?"_s, {number, Edit5->text()}).toInt()
        > 0) {
        Dialogs::instance().information(this, u"既に予約しています。"_s);
    } else {
        DataSet *y = DM->YOYAKU;
        try {
            Db::Transaction tr(c);
            // Flags the copy, and every copy whose isbn equals the key. With kNoIsbn that is the
            // copy alone.
            c.exec(u"UPDATE book SET yoyakuF=1 WHERE book_ID=? or (isbn=?)"_s, {number, m_isbnKey});
            // YOYAKU is opened, filtered on this copy, only when it is not already active.
            if (!y->isActive()) {
                y->setFilter(u"Book_ID=?"_s, {number});
                y->open();
            }
            // Numbers are counted per copy: the first reservation gets 0 + 1 = 1, and with 1 and 2
            // already present the next is 3.
            const int next = c.scalar(u"SELECT ifnull(max(yoyaku_No), 0) + 1 FROM yoyaku WHERE Book_ID = ?"_s, {number})
                                 .toInt();
            y->append();
            y->setValue(u"yoyaku_No"_s, next);
            y->setValue(u"Book_ID"_s, number);
            y->setValue(u"Name_ID"_s, Edit5->text());
            y->setValue(u"Seito_No"_s, Edit6->text());
            y->setValue(u"Name"_s, Edit4->text());
            // yoyakubi holds only the day, while yoyakuDTime holds the exact time by which the
            // list is ordered.
            y->setValue(u"yoyakubi"_s, Clock::today().startOfDay());
            y->setValue(u"yoyakuDTime"_s, Clock::now());
            // The stored key is what Button1Click counts by when it decides whether to clear the
            // ISBN's flags.
            y->setValue(u"ISBN_ID"_s, m_isbnKey);
            y->post();
            tr.commit();
            Dialogs::instance().information(this, u"予約が完了しました。"_s);
        } catch (const Db::Error &) {
            // Drops the unfinished append so that YOYAKU is not left in insert state after the
            // failure.
            if (y->state() == DataSet::Insert)
                y->cancel();
            Dialogs::instance().information(this, u"正常に予約が出来ませんでした。"_s);
        }
    }
    // Reloads the list in every case, whether the reservation succeeded, was a duplicate or
    // failed.
    YoyakuSearch(number);
}

void TFyoyaku::Button1Click()
{
    DataSet *q = DBISAMQuery1;
    if (!q->isActive() || q->isEmpty())
        return;
    // Taken before the question: the list is reloaded whenever the form is activated again.
    const qint64 bookId = q->fieldByName(u"Book_ID"_s).asLargeInt();
    const QString nameId = q->fieldByName(u"Name_ID"_s).asString();
    if (!Dialogs::instance().confirm(this, u"ポインタ行の貸出予約を解消してもいいですか"_s))
        return;
    Db::Connection &c = DM->FDConnectionMain;
    runGuarded(this, [&] {
        // The reservation and the flags it set go together or not at all.
        Db::Transaction tr(c);
        // Removes every reservation this user holds for this copy.
        c.exec(u"Delete From yoyaku Where Book_ID=? and Name_ID=?;"_s, {bookId, nameId});
        // The ISBN's flags are cleared only when no reservation under the key remains. For
        // example, if copy A's reservation is deleted while copy B still has one under the same
        // key, the ISBN flags stay set, but the next test clears A's own flag.
        if (c.scalar(u"SELECT count(*) FROM yoyaku WHERE ISBN_ID = ?"_s, {m_isbnKey}).toInt() == 0)
            c.exec(u"UPDATE Book SET yoyakuF=0 WHERE ISBN = ?"_s, {m_isbnKey});
        if (c.scalar(u"Select count(*) From yoyaku where Book_ID=?"_s, {bookId}).toInt() == 0)
            c.exec(u"Update Book Set yoyakuF=0 where Book_ID=?"_s, {bookId});
        tr.commit();
    });
    // The reload is guarded on its own, so it runs even when the deletion failed.
    runGuarded(this, [&] { YoyakuSearch(Edit2->text().toLongLong()); });
}
