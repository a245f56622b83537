/*
 * Searches users by name. Pressing Enter in Edit1 lists the users whose name contains the typed
 * text. Button1 closes the dialog with result 1 and Button2 rejects it, and the caller reads the
 * chosen user through currentNameId. The global Name_Search pointer is reset by the destructor
 * when it points at this dialog.
 */
#include "circulation/U_Name_Search.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "ui_U_Name_Search.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

// The destructor sets this back to null when the dialog it points at is destroyed.
TName_Search *Name_Search = nullptr;

TName_Search::TName_Search(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TName_Search>())
{
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    DBGrid1 = ui->DBGrid1;

    Query1 = new DataSet(&DM->FDConnectionMain, {}, this);
    Query1->setObjectName(u"Query1"_s);
    Query1->addField(u"Name_ID"_s, FieldType::String, 6, u"利用者番号"_s);
    Query1->addField(u"Name"_s, FieldType::String, 40, u"利用者名"_s);
    Query1->addField(u"Tel"_s, FieldType::String, 15, u"電話"_s);
    DBGrid1->setDataSet(Query1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        runGuarded(this, [this] {
            // Another PC's lock is answered in the counter's words, any other failure by its cause.
            try {
                Edit1KeyPress();
            } catch (const Db::Error &e) {
                // Over the counter it shows in the counter's window, and keeps what is scanned into it.
                tellAtDesk(this, Dialogs::Kind::Information,
                           CounterFailureText(e, u"現在、他の場所で貸出処理をしていますので、お待ちください。"_s));
            }
        });
    });
    // Result 1 tells the caller that a user was chosen; reject gives 0.
    connect(ui->Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TName_Search::~TName_Search()
{
    if (Name_Search == this)
        Name_Search = nullptr;
}

void TName_Search::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The width is reset to 440 on every showing, while the height is kept.
    resize(440, height());
    // Column 2, the telephone number, is shown again on every showing.
    DBGrid1->setColumnHidden(2, false);
    // Each showing starts without the hits of the last one.
    Query1->close();
    Edit1->setFocus();
}

void TName_Search::Edit1KeyPress()
{
    Query1->setSql(u"Select Name_ID, Name, Tel from Name where Name Like ? Order By Name_ID"_s,
                   {QString(u'%' + Edit1->text() + u'%')});
    Query1->open();
}

QString TName_Search::currentNameId() const
{
    // Returns an empty string when there has been no search since the last showing or the search
    // had no hits.
    if (!Query1->isActive() || Query1->isEmpty())
        return {};
    return Query1->fieldByName(u"Name_ID"_s).asString();
}
