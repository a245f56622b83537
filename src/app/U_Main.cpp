#include "app/U_Main.h"

#include "core/Endpoints.h"
#include "core/Mylib.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_Fkensaku.h"
#include "circulation/U_Cyosei.h"
#include "circulation/U_kashibo.h"
#include "circulation/U_kashibo_chk.h"
#include "circulation/U_koushin3.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fmihen.h"
#include "circulation/U_mihen2.h"
#include "circulation/U_FkashidashiShiryo2.h"
#include "circulation/U_Daicyo_HKN.h"
#include "circulation/U_Daicyo_NDC.h"
#include "circulation/U_Daicyo_NewBooks.h"
#include "circulation/U_Daicyo_Prt.h"
#include "circulation/U_Daicyo_ZGN.h"
#include "circulation/U_Daicyo_haiki.h"
#include "catalogue/U_NDL_Search.h"
#include "circulation/U_FNAME.h"
#include "circulation/U_Syukei01.h"
#include "circulation/U_Syukei04.h"
#include "circulation/U_Syukei04B.h"
#include "circulation/U_Syukei05.h"
#include "circulation/U_Syukei05B.h"
#include "core/Manuals.h"
#include "core/DataFileCheck.h"
#include "core/U_ConvDBISAM.h"
#include "core/U_DataBackupB.h"
#include "core/U_DM.h"
#include "core/U_FHKN.h"
#include "core/U_FNDC.h"
#include "core/U_FUKEIRE.h"
#include "core/U_FZAIGEN.h"
#include "core/U_Head1.h"
#include "core/U_MakeTable.h"
#include "core/U_PW.h"
#include "core/U_SetPathName.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "ui_U_Main.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

TMain *Main = nullptr;

namespace {

const QString kNoFolder = u"データフォルダが設定されていないため、終了します。"_s;
const QString kReadOnly =
    u"データファイル %1 に書き込みができません。\n"
    "ファイルまたはデータフォルダが読み取り専用になっているか、書き込みの権限がありません。\n"
    "このままではデータの閲覧だけができ、登録・変更・貸出・返却などはできません。"_s;

const QString kNoLocks =
    u"データフォルダ %1 は、ファイルのロックが他のパソコンに伝わらないネットワーク共有（%2、%3）にあります。\n"
    "複数のパソコンから同時に使うとデータが壊れるおそれがあるため、同時には1台のパソコンだけで使ってください。"_s;

// Said of a main file that cannot be opened, before the data-folder dialog.
const QString kCannotOpen = u"データファイル %1 を開けません。\n"_s;
// Said of a main file that opens but takes no writes for another cause than its permissions.
const QString kCannotWrite = u"データファイル %1 に書き込めません。\n"_s;

// SQLite opens a file it may not write read-only without a word, and the first write then fails.
// A table created and rolled back at once needs the file, a journal beside it and a free page,
// as every later write does. Gives the failure; none for a file another PC holds locked, which
// takes writes once the other PC is done.
std::optional<Db::Error> WriteFailure(Db::Connection &c)
{
    try {
        Db::Transaction tr(c);
        c.exec(u"CREATE TABLE lbx_write_check (x INTEGER)"_s);
        // Left without commit: the table goes again.
    } catch (const Db::Error &e) {
        if (Db::faultOf(e) == Db::Fault::Busy)
            return std::nullopt;
        return e;
    }
    return std::nullopt;
}

// The mount the data folder lies on when it keeps no locks between PCs: SQLite on a shared file
// is only as safe as the mount's byte-range locks.
std::optional<Paths::Mount> LockLessMount(const QString &folder)
{
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QFileInfo(folder).absoluteFilePath();
    const std::optional<Paths::Mount> m = Paths::mountOf(Paths::mountTable(), path);
    if (m && Paths::dropsLocks(*m))
        return m;
    return std::nullopt;
}

// The manual documents in the folder of manuals on the maker's site, by topic 1 to 18.
const char *const kManualFiles[] = {
    "manual01.pdf", "manual02.pdf", "manual03.pdf", "manual04.pdf", "manual05.pdf",  "manual06.pdf",
    "manual07.pdf", "manual08.pdf", "manual09.pdf", "manual10.pdf", "manual11.pdf",  "manual12.pdf",
    "manual13.pdf", "manual14.pdf", "manual15.pdf", "operation.pdf", "labels.pdf", "bulk-lookup.pdf",
};
constexpr int kManualCount = int(std::size(kManualFiles));
const char *const kAdminManualFile = "management.pdf";

// A program is run only when it is the one the installation expects: its SHA-256 must match the
// configured value. Without a configured value nothing is run.
bool matchesSha256(const QString &file, const QString &expected)
{
    const QString want = expected.trimmed().toLower();
    if (want.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return false;
    return QString::fromLatin1(hash.result().toHex()) == want;
}

// Says why a program is not run and sends the user to the download page instead.
void refuseUnchecked(QWidget *parent, const QString &file, const QString &page, const QString &what)
{
    Dialogs::instance().warning(parent, QFileInfo(file).fileName()
                                            + u" が正しいプログラムであることを確認できないため、実行しませんでした。"_s);
    OpenMakerPage(parent, page, what);
}

enum class Download { Done, Failed, Unchecked };

// Downloads into a temporary file of a fixed name beside the target and moves it to the
// target only once its checksum matches: nothing unchecked ever stands under a program's name.
Download downloadChecked(const QString &url, const QString &sha256, const QString &target)
{
    const QString temporary = ProgFolder + u".LBX5N-download.part"_s;
    QFile::remove(temporary);
    if (!FetchUrlToFile(url, temporary)) {
        QFile::remove(temporary);
        return Download::Failed;
    }
    if (!matchesSha256(temporary, sha256)) {
        QFile::remove(temporary);
        return Download::Unchecked;
    }
    return Files::commitFile(temporary, target) ? Download::Done : Download::Failed;
}

bool startChecked(const QString &file, const QStringList &arguments)
{
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return Shell::startProgram(file, arguments);
}

// A command's screen: created with the main window as owner, shown modally, released.
template <class Form>
void showScreen(QWidget *owner, const QString &caption = {})
{
    Form form(owner);
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    execModal(&form);
}

} // namespace

TMain::TMain(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TMain>())
{
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    L1 = ui->L1;
    L3 = ui->L3;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    PageControl1 = ui->PageControl1;
    Label3 = ui->Label3;
    Label6 = ui->Label6;
    connect(ui->CloseButton1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->CloseButton2, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->BOOKButton, &QPushButton::clicked, this, &TMain::BookClick);
    connect(ui->Gyoumu1Button, &QPushButton::clicked, this, [this] { showScreen<TFgyoumu1>(this); });
    connect(ui->NAMEButton, &QPushButton::clicked, this, &TMain::NameClick);
    connect(ui->KensakuButton, &QPushButton::clicked, this, [this] {
        TFkensaku form(this);
        form.setWindowState(Qt::WindowMaximized);
        execModal(&form);
    });
    connect(ui->NDCButton, &QPushButton::clicked, this, [this] { showScreen<TFNDC>(this, u"図書分類マスタ"_s); });
    connect(ui->HKNButton, &QPushButton::clicked, this, [this] { showScreen<TFHKN>(this); });
    connect(ui->ZAIGENButton, &QPushButton::clicked, this, [this] { showScreen<TFZAIGEN>(this); });
    connect(ui->UKEIREButton, &QPushButton::clicked, this, [this] { showScreen<TFUKEIRE>(this); });
    connect(ui->KashiboButton, &QPushButton::clicked, this, [this] { showScreen<Tkashibo>(this); });
    connect(ui->Koushin3Button, &QPushButton::clicked, this, [this] { showScreen<Tkoushin3>(this); });
    connect(ui->CyoseiButton, &QPushButton::clicked, this, [this] { showScreen<TCyosei>(this); });
    connect(ui->KashiboChkButton, &QPushButton::clicked, this, [this] { Tkashibo_chk::Check(this); });
    connect(ui->DaicyoPrtButton, &QPushButton::clicked, this, [this] { showScreen<TDaicyo_Prt>(this); });
    connect(ui->DaicyoNDCButton, &QPushButton::clicked, this, [this] { showScreen<TDaicyo_NDC>(this); });
    connect(ui->DaicyoHKNButton, &QPushButton::clicked, this, [this] { showScreen<TDaicyo_HKN>(this); });
    connect(ui->DaicyoZGNButton, &QPushButton::clicked, this, [this] { showScreen<TDaicyo_ZGN>(this); });
    connect(ui->DaicyoNewBooksButton, &QPushButton::clicked, this, [this] { showScreen<TDaicyo_NewBooks>(this); });
    connect(ui->DaicyoHaikiButton, &QPushButton::clicked, this, [this] { showScreen<TDaicyo_haiki>(this); });
    connect(ui->NDLSearchButton, &QPushButton::clicked, this, [this] {
        TNDL_Search form(this);
        form.NDLFlg = 1;
        execModal(&form);
    });
    connect(ui->Head1Button, &QPushButton::clicked, this, [this] {
        {
            THead1 form(this);
            form.Flg = 1;
            execModal(&form);
        }
        Head1Closed();
    });
    connect(ui->MihenButton, &QPushButton::clicked, this, [this] { showScreen<TFmihen>(this); });
    connect(ui->BackUpButton, &QPushButton::clicked, this, [this] { showScreen<TdataBackUpB>(this); });
    connect(ui->Mihen2Button, &QPushButton::clicked, this, [this] { showScreen<Tmihen2>(this); });
    connect(ui->KashidashiShiryoButton, &QPushButton::clicked, this,
            [this] { showScreen<TFkashidashiShiryo2>(this); });
    connect(ui->Syukei01Button, &QPushButton::clicked, this, [this] { showScreen<Tsyukei01>(this); });
    connect(ui->Syukei04Button, &QPushButton::clicked, this, [this] { showScreen<TSyukei04>(this); });
    connect(ui->Syukei04BButton, &QPushButton::clicked, this, [this] { showScreen<TSyukei04B>(this); });
    connect(ui->Syukei05Button, &QPushButton::clicked, this, [this] { showScreen<TSyukei05>(this); });
    connect(ui->Syukei05BButton, &QPushButton::clicked, this, [this] { showScreen<TSyukei05B>(this); });
    connect(ui->RepairButton, &QPushButton::clicked, this, &TMain::RepairClick);
    connect(ui->VersionUpButton, &QPushButton::clicked, this, &TMain::VersionUpClick);
    connect(ui->RemoteButton, &QPushButton::clicked, this, &TMain::RemoteClick);
    connect(ui->HomePageButton, &QPushButton::clicked, this, &TMain::HomePageClick);
    connect(ui->ConvDBISAMButton, &QPushButton::clicked, this, [this] { showScreen<TConvDBISAM>(this); });
    // Panels and links are labels that answer a click.
    ui->NewsPanel->installEventFilter(this);
    ui->AdminManualPanel->installEventFilter(this);
    for (int i = 1; i <= kManualCount; ++i)
        findChild<QLabel *>(u"ManualLabel%1"_s.arg(i))->installEventFilter(this);
    Label3->installEventFilter(this);
    Label6->installEventFilter(this);
    FormCreate();
}

bool TMain::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonDblClick && (watched == Label3 || watched == Label6)) {
        LabelDblClick();
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        const QString name = watched->objectName();
        if (watched == ui->NewsPanel) {
            NewsClick();
            return true;
        }
        if (watched == ui->AdminManualPanel) {
            AdminManualClick();
            return true;
        }
        if (name.startsWith(u"ManualLabel"_s)) {
            ManualClick(name.mid(11).toInt());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

TMain::~TMain()
{
    if (Main == this)
        Main = nullptr;
}

void TMain::FormCreate()
{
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
    ProgFolder = program.fileName() == exeName ? Paths::withSeparator(program.absolutePath()) : QString();
    endpoints().load(ProgFolder);

    // Looked for beside the running program: a desktop launcher starts it in the home folder.
    if (ProgFolder.isEmpty() || !QFileInfo(ProgFolder + exeName).isFile()) {
        endProgram(u"実行プログラムのファイル名が変更されているために実行できません。\nファイル名を　"_s + exeName
                   + u" に戻して実行してください。"_s);
        return;
    }

    DM->FDConnectionHM.close();
    DM->FDConnectionHM.setDatabase(ProgFolder + u"HM.db3"_s);
    bool hasHead = false;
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
    if (ActivateFlg != 10 || m_ending)
        return;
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

    if (runSetPath())
        L1->setText(SchoolName);
}

bool TMain::runSetPath()
{
    bool ok = false;
    bool failed = true;
    runGuarded(this, [&] {
        ok = SetPath();
        failed = false;
    });
    if (failed)
        return false; // the error box was shown; the window stays usable
    if (!ok) {
        endProgram(kNoFolder);
        return false;
    }
    return true;
}

void TMain::Head1Closed()
{
    L1->setText(SchoolName);
    runSetPath();
}

void TMain::LabelDblClick() { ui->ConvDBISAMButton->setVisible(true); }

void TMain::RepairClick()
{
    const QString question =
        u"トラブルが発生したい場合の復旧はバックアップデータから行うことが原則ですが、\r\r"
        "この処理を実行すると、データテーブルは再構築されて修復が出来る場合もあります。\r"
        "この処理を行う前に必ずデータフォルダのバックアップを取ってから実行してください。\r\r"
        "この処理でも復旧しない場合は、障害が生じる前にバックアップをしたデータファイルで復旧させてください。\r"
        "この処理を実行する場合は 【はい】 中断する場合は 【いいえ】 を選んでください。　　 　　　　     "_s;
    if (!Dialogs::instance().confirm(this, question))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString file = DM->FDConnectionMain.database();
    const RepairOutcome outcome = RepairDatabase(file);
    QApplication::restoreOverrideCursor();
    const QString where = QDir::toNativeSeparators(file);
    switch (outcome.kind) {
    case RepairOutcome::Done:
        Dialogs::instance().information(this, u"修復作業は終了しました。"_s);
        return;
    case RepairOutcome::Missing:
        Dialogs::instance().error(
            this, u"データファイル %1 が見つからないため、修復できませんでした。\n"
                  "使用中に削除または移動された可能性があります。"
                  "バックアップをしたデータファイルをデータフォルダに戻してから、プログラムを起動し直してください。"_s.arg(where));
        return;
    case RepairOutcome::Damaged:
        Dialogs::instance().error(
            this, Db::withDetail(u"データファイル %1 は壊れたままで、修復できませんでした。\n"
                                 "障害が生じる前にバックアップをしたデータファイルで復旧させてください。"_s.arg(where),
                                 outcome.detail));
        return;
    case RepairOutcome::Failed:
        Dialogs::instance().error(this, u"データテーブルの修復が出来ませんでした。\n"_s + outcome.detail);
        return;
    }
}

void TMain::BookClick()
{
    TFBOOK form(this);
    form.setWindowState(Qt::WindowMaximized);
    execModal(&form);
}

void TMain::NameClick()
{
    TFNAME form(this);
    form.setWindowState(Qt::WindowMaximized);
    execModal(&form);
}

void TMain::VersionUpClick()
{
    if (!Dialogs::instance().confirm(this, u"バージョンアップを実行しますか。"_s))
        return;
    const Endpoints &e = endpoints();
    if (e.updaterUrl.isEmpty() || e.programUrl.isEmpty()) {
        OpenMakerPage(this, QString(), u"バージョンアップ"_s);
        return;
    }
    const QString failed = u"バージョンアップが正常に出来ませんでした。"_s;
    // The updater's own name, never one taken from the address: an address ending in a file
    // of the program folder (HM.db3) must not overwrite it.
    const QString file = ProgFolder + Paths::exeFileName(u"LBX5NUpdate"_s);
    switch (downloadChecked(e.updaterUrl, e.updaterSha256, file)) {
    case Download::Failed:
        Dialogs::instance().information(this, failed);
        return;
    case Download::Unchecked:
        refuseUnchecked(this, file, e.updaterPage, u"バージョンアップのページ"_s);
        return;
    case Download::Done:
        break;
    }
    if (startChecked(file, {e.programUrl, QString()}))
        close();
    else
        Dialogs::instance().information(this, failed);
}

void TMain::RemoteClick()
{
    if (!Dialogs::instance().confirm(this, u"リモートメンテナンスが出来ます。\r\n"
                                           "①　セキュリティーの警告が出たら”許可”を選んでください。\r\n"
                                           "②　使用中のIDとパスワードを連絡してください。"_s))
        return;
    const Endpoints &e = endpoints();
    const QString file = ProgFolder + Paths::exeFileName(u"TeamViewerQS"_s);
    if (!QFileInfo(file).isFile()) {
        if (e.supportUrl.isEmpty()) {
            OpenMakerPage(this, QString(), u"メンテナンスツール"_s);
            return;
        }
        switch (downloadChecked(e.supportUrl, e.supportSha256, file)) {
        case Download::Failed:
            Dialogs::instance().information(this, u"メンテナンスツールが正常に出来ませんでした。"_s);
            return;
        case Download::Unchecked:
            refuseUnchecked(this, file, e.supportPage, u"メンテナンスツールのページ"_s);
            return;
        case Download::Done:
            break;
        }
    } else if (!matchesSha256(file, e.supportSha256)) {
        refuseUnchecked(this, file, e.supportPage, u"メンテナンスツールのページ"_s);
        return;
    }
    if (!startChecked(file, {}))
        Dialogs::instance().information(this, u"リモートメンテナンスが出来ませんでした。"_s);
}

void TMain::HomePageClick() { OpenMakerPage(this, endpoints().homePage, u"ホームページ"_s); }

void TMain::NewsClick() { OpenMakerPage(this, endpoints().newsPage, u"最新情報"_s); }

void TMain::ManualClick(int topic)
{
    if (topic < 1 || topic > kManualCount)
        return;
    OpenMakerPage(this, ManualAddress(QString::fromLatin1(kManualFiles[topic - 1])), u"操作説明書"_s);
}

void TMain::AdminManualClick() { OpenMakerPage(this, ManualAddress(QString::fromLatin1(kAdminManualFile)), u"操作説明書"_s); }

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
        } catch (const Db::Error &e) {
            DM->Head->close();
            // The folder may be right and the file the matter: say which before asking.
            Dialogs::instance().error(this, kCannotOpen.arg(QDir::toNativeSeparators(DM->FDConnectionMain.database()))
                                                + Db::userMessage(e));
            // The dialog's close button keeps it coming back until a folder works; closing
            // its window is the way out.
            if (execModal(SetPathName) != QDialog::Accepted)
                return false;
        }
    }

    pointConnection();
    DM->SetHeadValue(u"PathName1"_s, DataFolder);
    pointConnection();

    if (m_lockWarned != DataFolder) {
        if (const std::optional<Paths::Mount> m = LockLessMount(DataFolder)) {
            m_lockWarned = DataFolder;
            QStringList dropping;
            for (const QString &o : m->options)
                if (o == u"nobrl"_s || o == u"nolock"_s || o.startsWith(u"local_lock="_s))
                    dropping << o;
            Dialogs::instance().warning(this, kNoLocks.arg(QDir::toNativeSeparators(DataFolder), m->type,
                                                           dropping.join(u',')));
        }
    }

    // The schema step writes: on a file that cannot be written it is skipped, and the data
    // can still be read. On a read-only file every later write names the file and says so; a
    // damaged one is not read-only: the writes that meet no damage go through.
    const std::optional<Db::Error> refused = WriteFailure(DM->FDConnectionMain);
    pointConnection();
    if (refused) {
        const QString file = QDir::toNativeSeparators(DM->FDConnectionMain.database());
        const bool readOnly = Db::faultOf(*refused) == Db::Fault::ReadOnly;
        DM->FDConnectionMain.setReadOnly(readOnly);
        Dialogs::instance().warning(this, readOnly ? kReadOnly.arg(file)
                                                   : kCannotWrite.arg(file) + Db::userMessage(*refused));
        return true;
    }

    TMakeTable mt(this);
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
