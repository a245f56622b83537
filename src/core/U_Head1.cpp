#include "core/U_Head1.h"

#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/FieldFocus.h"
#include "platform/Paths.h"
#include "ui_U_Head1.h"

#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kOldEdition = u"このデータパス名は改訂6版用のものですので、使用できません。"_s;

} // namespace

THead1::THead1(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::THead1>())
{
    ui->setupUi(this);
    RDBEdit9 = ui->RDBEdit9;
    RDBEdit1 = ui->RDBEdit1;
    RDBEdit2 = ui->RDBEdit2;
    RDBEdit3 = ui->RDBEdit3;
    RDBEdit4 = ui->RDBEdit4;
    RDBEdit8 = ui->RDBEdit8;
    RDBEdit5 = ui->RDBEdit5;
    RDBEdit6 = ui->RDBEdit6;
    RDBEdit7 = ui->RDBEdit7;
    Label1 = ui->Label1;
    Label4 = ui->Label4;
    Panel2 = ui->Panel2;
    Button2 = ui->Button2;
    Button3 = ui->Button3;

    ui->Label7->setText(ui->Label7->text() + Paths::defaultDataFolder());
    ui->Label8->setText(ui->Label8->text() + u"/mnt/ネットワークパス名/Kodex/"_s);

    Head = new DataSet(&DM->FDConnectionHM, u"Head"_s, this);
    Head->setObjectName(u"Head"_s);
    new LineEditBinding(RDBEdit9, Head, u"meisyou"_s);
    new LineEditBinding(RDBEdit1, Head, u"NENDO"_s);
    new LineEditBinding(RDBEdit2, Head, u"PM1"_s);
    new LineEditBinding(RDBEdit3, Head, u"kashisuu"_s);
    new LineEditBinding(RDBEdit4, Head, u"PM5"_s);
    new LineEditBinding(RDBEdit8, Head, u"PATHNAME1"_s);
    new LineEditBinding(RDBEdit5, Head, u"PathName3"_s);
    new LineEditBinding(RDBEdit6, Head, u"PathName4"_s);
    new LineEditBinding(RDBEdit7, Head, u"PM4"_s);

    // Numbers, the password and folder names are typed without the input method.
    for (QLineEdit *e : {RDBEdit1, RDBEdit2, RDBEdit3, RDBEdit4, RDBEdit8, RDBEdit7})
        e->setAttribute(Qt::WA_InputMethodEnabled, false);

    // Enter moves on from every control, the buttons included.
    const QList<QWidget *> moving{RDBEdit9, RDBEdit1, RDBEdit2, RDBEdit3, RDBEdit4, RDBEdit8,
                                  RDBEdit5, RDBEdit6, RDBEdit7, Button3,  Button2};
    EnterMovesFocus::install(moving);
    RDBEdit8->installEventFilter(this);

    connect(Button3, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button3Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button2Click(); }); });
}

THead1::~THead1() = default;

bool THead1::IsOldEditionFolder(const QString &folder)
{
    const QString upper = folder.toUpper();
    return upper.contains(u"\\BOOK"_s) || upper.contains(u"/BOOK"_s);
}

void THead1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    // Read once when the form opens: a later activation (after a message box) must not
    // overwrite what the user has typed.
    runGuarded(this, [this] { FormActivate(); });
}

void THead1::FormShow()
{
    resize(700, height());
    Label1->setText(u"日書連MARCを使う場合は\nユーザIDとパスワードを入れてください。"_s);
}

void THead1::FormActivate()
{
    Label4->setText(u"指定した場所にデータフォルダがない場合は、\n新規にデータフォルダが作成されます。"_s);
    if (!Head->isActive())
        Head->open();
    Head->first();
    Head->edit();
    if (Head->fieldByName(u"PathName1"_s).asString().isEmpty())
        Head->setValue(u"PathName1"_s, Paths::defaultDataFolder());

    Panel2->hide();
    if (Flg == 1) {
        // The days in force live in the main database; the local copy is only the last entry.
        DM->RegTB->close();
        DM->RegTB->open();
        const QVariant days = DM->RegTB->locate(u"ID"_s, 2) ? DM->RegTB->value(u"N1"_s) : QVariant();
        DM->RegTB->close();
        Head->setValue(u"PM4"_s, days);
        Panel2->show();
    }
}

bool THead1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == RDBEdit8 && LeavesTheField(event))
        QTimer::singleShot(0, this, &THead1::RDBEdit8Exit);
    return QDialog::eventFilter(watched, event);
}

void THead1::RDBEdit8Exit()
{
    if (!IsOldEditionFolder(RDBEdit8->text()))
        return;
    Dialogs::instance().warning(this, kOldEdition);
    RDBEdit8->setFocus(Qt::OtherFocusReason);
}

void THead1::keyPressEvent(QKeyEvent *e)
{
    // The form has no cancel: Escape must not drop what was typed.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void THead1::Button3Click()
{
    if (!Dialogs::instance().confirm(this, u" 現在のデータパス名は\n"_s + RDBEdit8->text()
                                               + u"\nです。\n\n必ず、現在のデータパス名をメモしてから、この処理を実行してください。"_s))
        return;
    // Opens where the data is now (the picker falls back to the home folder when that is gone).
    const QString chosen = Dialogs::instance().folder(this, u"Kodexフォルダの選択"_s, DataFolder);
    if (chosen.isEmpty())
        return;
    // Stored with its separator at once: the form may still be closed without "閉じる", and the
    // database file name is appended to the folder as it stands.
    const QString folder = Paths::withSeparator(QDir::toNativeSeparators(QDir::cleanPath(chosen)));
    Head->edit();
    Head->setValue(u"PathName1"_s, folder);
    Head->post();
    Head->edit();
}

QString THead1::folderToStore()
{
    const QString typed = Head->fieldByName(u"PathName1"_s).asString().trimmed();
    return typed.isEmpty() ? Paths::defaultDataFolder() : Paths::withSeparator(typed);
}

void THead1::writeBanDays(const QVariant &days)
{
    DataSet *reg = DM->RegTB;
    reg->close();
    reg->open();
    if (reg->locate(u"ID"_s, 2)) {
        reg->edit();
    } else {
        reg->append();
        reg->setValue(u"ID"_s, 2);
    }
    reg->setValue(u"N1"_s, days);
    reg->post();
    reg->close();
}

void THead1::Button2Click()
{
    // What is still in a control goes into the row first: a value the column refuses stops here,
    // before anything is written.
    Head->edit();
    Head->updateRecord();
    const QString folder = folderToStore();
    const bool hasData = QFileInfo(folder + u"LbxNData.db3"_s).isFile();
    if (!hasData
        && !Dialogs::instance().confirm(this, u"指定したデータフォルダにはデータがありません。\n"_s + folder
                                                  + u"\nにデータフォルダを新規に作成しますか。"_s)) {
        RDBEdit8->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Head->fieldByName(u"PathName1"_s).asString() != folder)
        Head->setValue(u"PathName1"_s, folder);
    const QVariant days = Head->value(u"PM4"_s);

    // The main database first: locked by another PC, it fails while the settings are untouched.
    // A new data folder gets its own default rows when it is created.
    if (hasData && Flg == 1)
        writeBanDays(days);
    Head->post();

    SchoolName = Head->fieldByName(u"meisyou"_s).asString();
    DataFolder = Head->fieldByName(u"PathName1"_s).asString();
    MarcUserID = Head->fieldByName(u"PathName3"_s).asString();
    MarcPassword = Head->fieldByName(u"PathName4"_s).asString();
    Head->close();
    m_saved = true;
    accept();
}

void THead1::done(int r)
{
    // Closed any other way, the edits of the row are dropped.
    if (!m_saved && Head->isActive()) {
        Head->cancel();
        Head->close();
    }
    QDialog::done(r);
}
