/*
 * Main window that, on first show, checks where the program is and that the settings database
 * exists, then on activation asks for a password and opens the data database. FormShow runs once,
 * from the first showEvent, and schedules FormActivate. ActivateFlg is set to 10 in FormCreate and
 * changed to -1 on the first real activation, so FormActivate does its work once. SetPath reads
 * the head row, points the main connection at the data folder, and repeats the folder dialog until
 * the database opens or the user closes the dialog. endProgram leaves the closing and exiting to
 * the event loop.
 */
#include "core/U_Main.h"

#include "core/U_DM.h"
#include "core/U_MakeTable.h"
#include "core/U_PW.h"
#include "core/U_SetPathName.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "ui_U_Main.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

TMain *Main = nullptr;

TMain::TMain(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TMain>())
{
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    L1 = ui->L1;
    L3 = ui->L3;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    PageControl1 = ui->PageControl1;
    connect(ui->CloseButton1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->CloseButton2, &QPushButton::clicked, this, &QWidget::close);
    FormCreate();
}

TMain::~TMain()
{
    if (Main == this)
        Main = nullptr;
}

void TMain::FormCreate()
{
    // A first value taken from the working directory; FormShow replaces it with the program file's
    // folder, or with an empty string if the executable's name differs.
    ProgFolder = Paths::withSeparator(QDir::currentPath());
    ActivateFlg = 10;
    PageControl1->setCurrentIndex(1);
}

void TMain::endProgram(const QString &message)
{
    if (!message.isEmpty())
        Dialogs::instance().error(this, message);
    m_ending = true;
    // The window may be in the middle of being shown: close it once control is back in the loop.
    QTimer::singleShot(0, this, [this] {
        close();
        QCoreApplication::exit(0);
    });
}

void TMain::FormShow()
{
    ExeStem = u"LBX5N"_s;
    const QString exeName = Paths::exeFileName(ExeStem);
    const QFileInfo program(Paths::programFile());
    // Empty when the running file is not named as expected; FormClose then leaves the working
    // directory as it is.
    ProgFolder = program.fileName() == exeName ? Paths::withSeparator(program.absolutePath()) : QString();

    // The check looks for the executable in the current directory, not at the program file's path.
    if (!QFileInfo(QDir::current().filePath(exeName)).isFile()) {
        endProgram(u"実行プログラムのファイル名が変更されているために実行できません。\nファイル名を　"_s + exeName
                   + u" に戻して実行してください。"_s);
        return;
    }

    DM->FDConnectionHM.close();
    DM->FDConnectionHM.setDatabase(ProgFolder + u"HM.db3"_s);
    bool hasHead = false;
    // A database error inside is shown by runGuarded; hasHead then stays false and the program
    // ends.
    runGuarded(this, [&] { hasHead = DM->FDConnectionHM.tableExists(u"head"_s); });
    if (!hasHead) {
        endProgram(u"実行できる環境ではありませんので、終了します。"_s);
        return;
    }
    runGuarded(this, [this] {
        TMakeTable mt(this);
        mt.MakeHead();
        findChild<QLabel *>(u"Panel1Caption"_s)->setText(u"すいすい書架"_s);
        UserNoMode = 5;
    });
}

void TMain::FormActivate()
{
    // Activation events come again and again. Only a run with ActivateFlg still at 10 does
    // anything, and none does once the program is ending.
    if (ActivateFlg != 10 || m_ending)
        return;
    // The flag is changed before any dialog below can reactivate the window and start this method
    // again.
    ActivateFlg = -1;
    L3->setText(u"最新更新日2024年04月04日"_s);

    QVariant password;
    runGuarded(this, [&] {
        DM->Head->close();
        DM->Head->open();
        password = DM->Head->value(u"PM5"_s);
        DM->Head->close();
    });
    if (!password.isNull() && !password.toString().isEmpty()) {
        if (!PW->Ask(password)) {
            endProgram({});
            return;
        }
    }

    bool ok = false;
    // Starts as true and is cleared only when SetPath returns without throwing, which tells an
    // error apart from a refused folder choice.
    bool failed = true;
    runGuarded(this, [&] {
        ok = SetPath();
        failed = false;
    });
    if (failed)
        return; // the error box was shown; the window stays usable
    if (!ok) {
        endProgram(u"データフォルダが設定されていないため、終了します。"_s);
        return;
    }
    L1->setText(SchoolName);
}

void TMain::pointConnection()
{
    QDir().mkpath(DataFolder);
    DM->FDConnectionMain.close();
    DM->FDConnectionMain.setDatabase(DataFolder + u"LbxNData.db3"_s);
    Edit1->setText(DataFolder);
    Edit2->setText(DataFolder);
}

bool TMain::SetPath()
{
    for (;;) {
        DM->Head->close();
        DM->Head->open();
        SchoolName = DM->Head->value(u"meisyou"_s).toString();
        DataFolder = DM->Head->value(u"PathName1"_s).toString();
        MarcUserID = DM->Head->value(u"PathName3"_s).toString();
        MarcPassword = DM->Head->value(u"PathName4"_s).toString();
        Nendo = DM->Head->value(u"nendo"_s).toInt();
        if (DataFolder.isEmpty())
            DataFolder = Paths::defaultDataFolder();
        try {
            pointConnection();
            DM->FDConnectionMain.open();
            break;
        } catch (const Db::Error &) {
            DM->Head->close();
            // The dialog's close button keeps it coming back until a folder works; closing
            // its window is the way out.
            if (execModal(SetPathName) != QDialog::Accepted)
                return false;
        }
    }

    pointConnection();
    if (DM->Head->isEmpty())
        DM->Head->append();
    else
        DM->Head->edit();
    // The head row records the folder that opened, so the next start goes to it directly.
    DM->Head->setValue(u"PathName1"_s, DataFolder);
    DM->Head->post();
    DM->Head->close();
    pointConnection();

    TMakeTable mt(this);
    // The main tables are created or upgraded only after the connection has opened on the chosen
    // folder.
    mt.MakeTBL();
    return true;
}

void TMain::FormClose()
{
    if (!ProgFolder.isEmpty())
        QDir::setCurrent(ProgFolder);
}

void TMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    // Activation follows the first show; the flag keeps it to one run.
    QTimer::singleShot(0, this, &TMain::FormActivate);
}

void TMain::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_shown)
        FormActivate();
}

void TMain::closeEvent(QCloseEvent *e)
{
    FormClose();
    QMainWindow::closeEvent(e);
}
