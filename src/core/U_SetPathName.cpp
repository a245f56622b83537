/*
 * Shows the folder stored as PathName1 in DM->Head each time the dialog appears and, on Button1,
 * stores the typed folder only when it holds LbxNData.db3. A refused folder gets a warning and
 * leaves DataFolder empty; the dialog accepts either way, so DataFolder tells success, not the
 * result code.
 */
#include "core/U_SetPathName.h"

#include "core/U_DM.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "ui_U_SetPathName.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

TSetPathName *SetPathName = nullptr;

TSetPathName::TSetPathName(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TSetPathName>())
{
    ui->setupUi(this);
    DBEdit1 = ui->DBEdit1;
    ui->Label3->setText(Paths::defaultDataFolder());
    ui->Label4->setText(u"/mnt/server/Kodex/"_s);
    connect(ui->Button1, &QPushButton::clicked, this, &TSetPathName::Button1Click);
}

TSetPathName::~TSetPathName()
{
    // Clears the global only while it still points at this dialog.
    if (SetPathName == this)
        SetPathName = nullptr;
}

void TSetPathName::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TSetPathName::FormActivate()
{
    runGuarded(this, [this] {
        // Closing and reopening Head re-reads the row, so each showing reflects the stored value.
        DM->Head->close();
        DM->Head->open();
        DBEdit1->setText(DM->Head->value(u"PathName1"_s).toString());
    });
}

void TSetPathName::Button1Click()
{
    // A folder typed without its trailing separator is as good as one with it.
    const QString typed = DBEdit1->text().trimmed();
    DataFolder = typed.isEmpty() ? QString() : Paths::withSeparator(typed);
    const QFileInfo file(DataFolder + u"LbxNData.db3"_s);
    // The emptiness test keeps a LbxNData.db3 in the working directory from counting for blank
    // input.
    if (!DataFolder.isEmpty() && file.isFile()) {
        runGuarded(this, [] { DM->SetHeadValue(u"PathName1"_s, DataFolder); });
    } else {
        // A folder standing where the file should be is no matter of the network.
        Dialogs::instance().warning(this, !DataFolder.isEmpty() && file.isDir()
                                              ? Db::faultText(Db::Fault::Missing, file.filePath())
                                              : u"データパスが通りません。ネットワーク上にデータを置いている場合は、ネットワーク接続をご確認ください。"_s);
        // Emptied so callers see failure.
        DataFolder.clear();
    }
    accept();
}
