#include "core/U_DataBackupB.h"

#include "core/DataFileCheck.h"
#include "core/Manuals.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "ui_U_DataBackupB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace {

const QString kMainDatabase = u"LbxNData.db3"_s;
const QString kInsideSource = u"保存先がデータのフォルダの中にあるので、バックアップできません。\r\nデータのフォルダの外を選んでください。"_s;

QString withoutTrailingSeparator(const QString &folder)
{
    return folder.endsWith(Paths::separator()) ? folder.chopped(Paths::separator().size()) : folder;
}

} // namespace

QString BackupDestination(const QString &base, int mode, const QDateTime &now)
{
    QString destination = withoutTrailingSeparator(base);
    if (mode == 0)
        destination += Paths::separator() + now.toString(u"yyyy年MM月dd日HH時mm分"_s);
    return destination;
}

bool BackupDestinationOk(const QString &destination, const QString &base)
{
    if (destination.size() < 2 || base.size() < 2)
        return false;
    // A drive letter without its root names the drive's current folder, not a place of its own.
    return !(destination.at(1) == u':' && !destination.contains(u':' + Paths::separator()));
}

namespace {

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A path as the copy spells it: absolute, without "." and "..".
QString plainPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// The folder itself when it exists, else the nearest existing folder that holds it ("" for none).
QString nearestFolder(const QString &path)
{
    QString p = path;
    while (!QFileInfo(p).isDir() && QFileInfo(p).path() != p)
        p = QFileInfo(p).path();
    return QFileInfo(p).isDir() ? p : QString();
}

// Whether two paths are one folder on the disk (device and inode), however links or a second
// mount spell them. A path not made yet is no folder.
bool sameFolder(const QString &a, const QString &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(fsPath(a), fsPath(b), ec) && !ec;
}

// The existing folders that are the path or hold it: along the path as written, and along the
// path its nearest existing part leads to once links are followed.
QStringList pathAndHolders(const QString &path)
{
    QStringList folders;
    auto walkUp = [&folders](QString p) {
        for (;;) {
            if (QFileInfo::exists(p))
                folders << p;
            const QString up = QFileInfo(p).path();
            if (up == p)
                return;
            p = up;
        }
    };
    const QString p = plainPath(path);
    walkUp(p);
    const QString existing = nearestFolder(p);
    const QString real = existing.isEmpty() ? QString() : QFileInfo(existing).canonicalFilePath();
    if (!real.isEmpty() && real != existing)
        walkUp(real);
    return folders;
}

// Whether the path is the folder or lies inside it, on the disk.
bool inFolder(const QString &path, const QString &folder)
{
    const QStringList holders = pathAndHolders(path);
    return std::any_of(holders.begin(), holders.end(), [&](const QString &h) { return sameFolder(h, folder); });
}

} // namespace

bool BackupInsideSource(const QString &destination, const QString &source)
{
    return inFolder(destination, source);
}

bool BackupOntoSource(const QString &destination, const QString &source)
{
    // The copy's own folder, named as the copy names it; it replaces whatever folder that is.
    return inFolder(source, plainPath(Files::copyPlace(source, destination)));
}

bool BackupCopyInsideSource(const QString &destination, const QString &source)
{
    return inFolder(Files::copyPlace(source, destination), source);
}

QString BackupMissingText(const QString &file)
{
    return u"データファイル %1 が見つからないため、バックアップできませんでした。\r\n"
           "使用中に削除または移動された可能性があります。保存先は元のままです。"_s.arg(QDir::toNativeSeparators(file));
}

QString BackupDamagedText(const QString &file, const QString &damage)
{
    return Db::withDetail(u"データファイル %1 が壊れているため、バックアップできませんでした。\r\n"
                          "壊れたコピーで前のバックアップを置き換えないよう、保存先は元のままにしてあります。\r\n"
                          "障害が生じる前にバックアップをしたデータファイルで復旧させるか、"
                          "「データテーブルの修復」を実行してください。"_s.arg(QDir::toNativeSeparators(file)),
                          damage);
}

bool CopyDatabaseFile(const QString &from, const QString &to, QString *error)
{
    try {
        // A damaged file is no backup, though its copy may pass every check: the copy is built
        // anew, which hides damage of the file's tree and free list.
        const QString damage = DamageFound(from, CheckDepth::Quick);
        if (!damage.isEmpty()) {
            *error = BackupDamagedText(from, damage);
            return false;
        }
        // VACUUM INTO reads inside one transaction, so the copy holds what was committed at one
        // moment however other PCs write meanwhile; a plain file copy could catch a write half done.
        Db::Connection source(u"BackupSource"_s);
        source.setDatabase(from);
        source.exec(u"VACUUM INTO ?"_s, {to});
        source.close();
    } catch (const Db::Error &e) {
        QFile::remove(to);
        // A damaged page can fail the copy with any answer, a full disk among them: the source's
        // own check tells damage from a failing destination.
        const QString damage = DamageBehind(from, e);
        if (!damage.isEmpty()) {
            *error = BackupDamagedText(from, damage);
            return false;
        }
        // The cause in our words; SQLite's own text only as the detail line.
        *error = u"データベースをコピーできません。\n"_s + QDir::toNativeSeparators(from) + u"\n→ "_s
                 + QDir::toNativeSeparators(to) + u"\n"_s + Db::userMessage(e);
        return false;
    }
    // VACUUM INTO rebuilds the tables, so the copy's tree and free list pass whatever the
    // source's were, but it copies records and indexes as they are: the copy counts only once the
    // full check, which holds every index against its table, passes.
    QString damage;
    try {
        damage = DamageFound(to, CheckDepth::Thorough);
    } catch (const Db::Error &e) {
        QFile::remove(to);
        *error = u"コピーしたデータベースを確かめられません。\n"_s + QDir::toNativeSeparators(to) + u"\n"_s
                 + Db::userMessage(e);
        return false;
    }
    if (!damage.isEmpty()) {
        QFile::remove(to);
        *error = BackupDamagedText(from, damage);
        return false;
    }
    return true;
}

namespace {

// Removes the hidden folders that killed time-stamped runs left beside a time-stamped destination.
void RemoveBackupLeftovers(const QString &destination)
{
    // Only folders of ours: the hidden name a time-stamped backup is built under.
    static const QRegularExpression leftover(u"^\\.\\d{4}年\\d{2}月\\d{2}日\\d{2}時\\d{2}分\\.part$"_s);
    const QFileInfo dest(QDir::cleanPath(QDir::fromNativeSeparators(destination)));
    static const QRegularExpression stamp(u"^\\d{4}年\\d{2}月\\d{2}日\\d{2}時\\d{2}分$"_s);
    if (!stamp.match(dest.fileName()).hasMatch())
        return;
    const QDir base = dest.dir();
    for (const QString &name : base.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (leftover.match(name).hasMatch())
            Files::removeTree(base.filePath(name));
}

} // namespace

bool BackupDataFolder(QWidget *owner, const QString &source, const QString &destination, Progress *progress,
                      Files::CopyCounts *counts)
{
    RemoveBackupLeftovers(destination);
    const QString database = QFileInfo(QDir(source).filePath(kMainDatabase)).absoluteFilePath();
    // A data folder without its database is no backup: the earlier one is worth more. (Nor may
    // the copy open a missing file: SQLite would make an empty one, and copy that.)
    if (DataFileMissing(database)) {
        Dialogs::instance().error(owner, BackupMissingText(database));
        return false;
    }
    auto copy = [&database](const QString &from, const QString &to, QString *error) {
        const QString file = QFileInfo(from).absoluteFilePath();
        if (file == database)
            return CopyDatabaseFile(from, to, error);
        // The database's journal belongs to the live file: beside the snapshot it would be
        // played back into it on opening.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            if (file == database + QLatin1StringView(suffix))
                return true;
        return Files::copyFile(from, to, error);
    };
    return CopyFolder(owner, source, destination, progress, copy, counts);
}

TdataBackUpB::TdataBackUpB(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TdataBackUpB>())
{
    ui->setupUi(this);
    Label4 = ui->Label4;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    RadioGroup1_0 = ui->RadioGroup1_0;
    RadioGroup1_1 = ui->RadioGroup1_1;

    Edit1->installEventFilter(this);
    connect(Edit2, &QLineEdit::textChanged, this, &TdataBackUpB::Edit1Enter);
    connect(RadioGroup1_0, &QRadioButton::clicked, this, &TdataBackUpB::Edit1Enter);
    connect(RadioGroup1_1, &QRadioButton::clicked, this, &TdataBackUpB::Edit1Enter);
    connect(ui->BrowseButton, &QPushButton::clicked, this, &TdataBackUpB::BrowseClick);
    connect(ui->RunButton, &QPushButton::clicked, this, &TdataBackUpB::RunClick);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ManualPanel, &QPushButton::clicked, this, &TdataBackUpB::ManualClick);
}

TdataBackUpB::~TdataBackUpB() = default;

int TdataBackUpB::mode() const { return RadioGroup1_1->isChecked() ? 1 : 0; }

void TdataBackUpB::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!std::exchange(m_shown, true))
        FormActivate();
}

void TdataBackUpB::done(int r)
{
    if (m_shown)
        FormClose();
    m_shown = false;
    QDialog::done(r);
}

bool TdataBackUpB::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusIn)
        Edit1Enter();
    return QDialog::eventFilter(watched, event);
}

void TdataBackUpB::FormActivate()
{
    Label4->setText(QDir::toNativeSeparators(DataFolder));
    m_source = withoutTrailingSeparator(DataFolder);
    runGuarded(this, [this] {
        DM->Head->open();
        const QString base = DM->Head->isEmpty() ? QString() : DM->Head->value(u"PathName2"_s).toString();
        const int stored = DM->Head->isEmpty() ? 0 : DM->Head->value(u"PM10"_s).toInt();
        (stored == 1 ? RadioGroup1_1 : RadioGroup1_0)->setChecked(true);
        Edit2->setText(base.isEmpty() ? Paths::defaultBackupFolder() : base);
        DM->Head->edit();
    });
    Edit1Enter();
}

void TdataBackUpB::Edit1Enter()
{
    if (Edit2->text().isEmpty()) {
        Edit2->setText(Paths::defaultBackupFolder()); // comes back here through textChanged
        return;
    }
    m_destination = BackupDestination(Edit2->text(), mode(), Clock::now());
    Edit1->setText(m_destination);
}

void TdataBackUpB::BrowseClick()
{
    // The picker starts where the field points (or the nearest folder of it that exists), and a
    // cancel keeps what the field held.
    QString start;
    const QString typed = QDir::fromNativeSeparators(Edit2->text());
    if (QDir::isAbsolutePath(typed))
        start = nearestFolder(QDir::cleanPath(typed));
    const QString chosen = Dialogs::instance().folder(this, u"保存先のフォルダ選択"_s,
                                                      start.isEmpty() ? QDir::homePath() : start);
    if (!chosen.isEmpty())
        Edit2->setText(QDir::toNativeSeparators(chosen));
}

void TdataBackUpB::RunClick()
{
    // The time stamp is the moment of the run, not of the last change on the form.
    Edit1Enter();
    if (!BackupDestinationOk(m_destination, Edit2->text())) {
        Dialogs::instance().information(this, u"保存先のデータパス名が正しくないので、確かめてください。"_s);
        return;
    }
    if (BackupInsideSource(m_destination, m_source)) {
        Dialogs::instance().information(this, kInsideSource);
        return;
    }
    if (BackupOntoSource(m_destination, m_source)) {
        const QString copy = QDir::toNativeSeparators(QDir::cleanPath(Files::copyPlace(m_source, m_destination)));
        Dialogs::instance().information(
            this, u"データのフォルダは保存先の中の　"_s + copy
                      + u"　にコピーされますが、そこはデータのフォルダそのもの（またはそれを含むフォルダ）なので、"
                        "バックアップできません。\r\n別の保存先を選んでください。"_s);
        return;
    }
    if (BackupCopyInsideSource(m_destination, m_source)) {
        Dialogs::instance().information(this, kInsideSource);
        return;
    }
    // A copy that failed or was cancelled has said so (or was the user's choice): no completion
    // message, and the form stays open for another destination.
    Files::CopyCounts counts;
    if (!BackupDataFolder(this, m_source, m_destination, nullptr, &counts))
        return;
    const QString where = QDir::toNativeSeparators(m_destination);
    if (counts.copied == 0 && counts.kept > 0) {
        Dialogs::instance().information(this, u"前のバックアップを置き換えなかったので、何もコピーしていません。\r\n保存先は　"_s
                                                  + where + u"　のフォルダの中です。"_s);
        return;
    }
    QString done = u"データのバックアップは終わりました。\r\n保存先は　"_s + where + u"　のフォルダの中です。"_s;
    if (counts.kept > 0)
        done += u"\r\n前のバックアップの %1 個のファイルは置き換えていません。"_s.arg(counts.kept);
    Dialogs::instance().information(this, done);
    accept();
}

void TdataBackUpB::ManualClick() { OpenManual(this, u"backup.pdf"_s); }

void TdataBackUpB::FormClose()
{
    runGuarded(this, [this] {
        if (!DM->Head->isActive())
            return;
        DM->Head->edit();
        DM->Head->setValue(u"PM10"_s, mode());
        DM->Head->setValue(u"PathName2"_s, Edit2->text());
        DM->Head->post();
        DM->Head->close();
    });
}
