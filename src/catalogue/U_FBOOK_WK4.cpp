/*
 * Replaces one code value with another in a chosen Book column, for an inclusive range of book
 * numbers. Button1Click reads the column through item and CodeColumn, the range through bound, and
 * both codes through codeValue. It then counts matching copies with CountTargets and, after
 * confirmation, updates them in ConvertCodes and refreshes DM->BOOK if it is open. Each check
 * stops the run with a message before anything is written.
 */
#include "catalogue/U_FBOOK_WK4.h"

#include "core/U_DM.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "ui_U_FBOOK_WK4.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// A range bound: the integer, or -1 when the field holds none.
qint64 bound(const QString &text)
{
    // Text that is empty or is not an int gives -1, which Button1Click reads as a missing bound.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

TFBook_wk4::TFBook_wk4(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFBook_wk4>())
{
    ui->setupUi(this);
    RadioGroup1 = ui->RadioGroup1;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Button1 = ui->Button1;

    QList<QWidget *> fields;
    for (QRadioButton *b : itemButtons())
        fields << b;
    // Enter moves focus through the four choices, then the range start, range end, old code and
    // new code.
    EnterMovesFocus::install(fields << Edit3 << Edit4 << Edit1 << Edit2);
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TFBook_wk4::~TFBook_wk4() = default;

QList<QRadioButton *> TFBook_wk4::itemButtons() const
{
    // This order is the item index that CodeColumn maps to a column.
    return {ui->RadioGroup1_0, ui->RadioGroup1_1, ui->RadioGroup1_2, ui->RadioGroup1_3};
}

int TFBook_wk4::item() const
{
    const QList<QRadioButton *> buttons = itemButtons();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i)->isChecked())
            return i;
    return -1;
}

void TFBook_wk4::setItem(int index)
{
    if (QRadioButton *b = itemButtons().value(index))
        b->setChecked(true);
}

QString TFBook_wk4::CodeColumn(int item)
{
    static const QString columns[] = {u"NDC_ID"_s, u"HKN_ID"_s, u"ZAIGEN_ID"_s, u"UKEIRE_ID"_s};
    // Only these four names are returned, and they are pasted into the SQL as %1. Any other item
    // gives an empty name, which makes Button1Click stop.
    return item >= 0 && item < 4 ? columns[item] : QString();
}

// A null before is bound as an empty string, so the count covers copies whose code is null or the
// empty text; with a non-null before, null codes are counted too.
qint64 TFBook_wk4::CountTargets(Db::Connection &c, const QString &column, qint64 from, qint64 to,
                                const QVariant &before)
{
    // An empty code compares with the empty text.
    return c
        .scalar(u"Select count(*) From Book where BOOK_ID>=? and BOOK_ID<=? and (%1 is null or %1=?)"_s.arg(column),
                {from, to, before.isNull() ? QVariant(QString()) : before})
        .toLongLong();
}

int TFBook_wk4::ConvertCodes(Db::Connection &c, const QString &column, qint64 from, qint64 to,
                             const QVariant &before, const QVariant &after)
{
    // Parameters follow the placeholders left to right: after, from, to, then before when it is
    // given. With a null before, only null codes match, as in Update Book set HKN_ID=? where
    // BOOK_ID>=? and BOOK_ID<=? and HKN_ID is null.
    const QString range = u" where BOOK_ID>=? and BOOK_ID<=? and "_s;
    Db::Transaction tr(c);
    QSqlQuery q = before.isNull()
                      ? c.exec(u"Update Book set %1=?"_s.arg(column) + range + column + u" is null"_s, {after, from, to})
                      : c.exec(u"Update Book set %1=?"_s.arg(column) + range + column + u"=?"_s,
                               {after, from, to, before});
    const int changed = q.numRowsAffected();
    tr.commit();
    return changed;
}

bool TFBook_wk4::codeValue(QLineEdit *edit, QVariant &value) const
{
    const QString text = edit->text().trimmed();
    value = QVariant();
    // An empty field is a valid null code.
    if (text.isEmpty())
        return true;
    bool ok = false;
    // The NDC class is a real number; the other codes are the integer keys of their masters.
    if (item() == 0) {
        const double d = text.toDouble(&ok);
        if (ok)
            value = d;
    } else {
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            value = n;
    }
    return ok;
}

void TFBook_wk4::Button1Click()
{
    Dialogs &d = Dialogs::instance();
    const QString column = CodeColumn(item());
    if (column.isEmpty()) {
        d.information(this, u"変換対象が選択されていません。"_s);
        return;
    }
    const qint64 from = bound(Edit3->text());
    const qint64 to = bound(Edit4->text());
    if (from == -1 || to == -1) {
        d.information(this, u"図書番号が指定されていません。"_s);
        return;
    }
    QVariant before, after;
    if (!codeValue(Edit1, before)) {
        d.information(this, u"変換前のコードは数値で入力してください。"_s);
        Edit1->setFocus();
        return;
    }
    if (!codeValue(Edit2, after)) {
        d.information(this, u"変換後のコードは数値で入力してください。"_s);
        Edit2->setFocus();
        return;
    }
    // With both codes empty, null would only be replaced by null, so the run is refused.
    if (before.isNull() && after.isNull()) {
        d.information(this, u"変換前と変換後のコードがどちらも空白なので、変換するものがありません。"_s);
        return;
    }
    // Stops before the confirmation when no copy in the range matches.
    if (CountTargets(DM->FDConnectionMain, column, from, to, before) == 0) {
        d.information(this, u"変換対象のデータがありません。"_s);
        return;
    }
    if (!d.confirm(this, u"コード変換を実行します。"_s))
        return;
    // The number of changed copies is not shown; the message reports only that the run finished.
    ConvertCodes(DM->FDConnectionMain, column, from, to, before, after);
    // The shared Book dataset is refreshed only if it is open, so other views show the new codes.
    if (DM->BOOK->isActive())
        DM->BOOK->refresh();
    d.information(this, u"変換が出来ました。"_s);
}
