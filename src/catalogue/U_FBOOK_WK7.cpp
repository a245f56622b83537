/*
 * Sets the storage place HKN_ID of copies that are scanned or listed through TSerialForm to the
 * code in Edit2, which the combo box fills with the chosen place's key. canSet rejects a
 * non-numeric code with a message, and setCopy applies the code to each book number. An empty code
 * sets HKN_ID to null.
 */
#include "catalogue/U_FBOOK_WK7.h"

#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/Dialogs.h"
#include "ui_U_FBOOK_WK7.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

TFBook_WK7::TFBook_WK7(QWidget *parent) : TSerialForm(parent), ui(std::make_unique<Ui::TFBook_WK7>())
{
    ui->setupUi(this);
    Edit2 = ui->Edit2;
    DBLookupComboBox2 = ui->DBLookupComboBox2;
    Edit1 = ui->Edit1;
    Label3 = ui->Label3;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Label4 = ui->Label4;
    XDBGrid1 = ui->XDBGrid1;

    // With input methods off, typed codes arrive as plain digits.
    Edit2->setAttribute(Qt::WA_InputMethodEnabled, false);
    DBLookupComboBox2->setMaxVisibleItems(10);
    connect(DBLookupComboBox2, &QComboBox::activated, this, &TFBook_WK7::DBLookupComboBox2Click);
    setUpList(Button1, Button2, Label4, XDBGrid1, ui->BitBtn1);
    addScanField(Edit1, [this] { Edit1KeyPress(); });
}

TFBook_WK7::~TFBook_WK7() = default;

void TFBook_WK7::FormShow()
{
    DBLookupComboBox2->clear();
    // The places are reloaded on every show, with each key kept as item data. No place is selected
    // at first, so Edit2 keeps what it already holds.
    QSqlQuery q = DM->FDConnectionMain.exec(u"Select HKN_ID, HKN From HKN Order By HKN_ID"_s);
    while (Db::next(q))
        DBLookupComboBox2->addItem(q.value(1).toString(), q.value(0));
    DBLookupComboBox2->setCurrentIndex(-1);
    Edit1->setFocus();
}

void TFBook_WK7::DBLookupComboBox2Click(int index)
{
    // Choosing a place copies its key into Edit2, which is the field setCopy reads.
    Edit2->setText(DBLookupComboBox2->itemData(index).toString());
}

bool TFBook_WK7::code(QVariant &value) const
{
    // Empty text gives a null code and true, digits give an integer, and anything else gives
    // false.
    const QString text = Edit2->text().trimmed();
    value = QVariant();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        value = n;
    return ok;
}

bool TFBook_WK7::canSet()
{
    QVariant value;
    if (code(value))
        return true;
    // A storage place is the integer key of its master; anything else would leave a copy unreadable.
    Dialogs::instance().information(this, u"保管場所のコードは数値で入力してください。"_s);
    return false;
}

bool TFBook_WK7::setCopy(qint64 bookId)
{
    QVariant value;
    // The code is read again for each copy; text that does not parse leaves value null.
    code(value);
    return DM->FDConnectionMain.exec(u"Update Book set HKN_ID=? where BOOK_ID=?"_s, {value, bookId})
               .numRowsAffected()
           > 0;
}

void TFBook_WK7::Edit1KeyPress()
{
    if (!scan(Edit1))
        return;
    // Label3 flashes only after a successful scan; the field is then cleared for the next one.
    flash(Label3, 600);
    Edit1->clear();
}
