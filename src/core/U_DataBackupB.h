#pragma once
// The backup of the data folder: the whole folder copied into a time-stamped folder on every run
// or over the same folder each time; the base folder and the mode are kept per PC in Head.
#include "platform/Files.h"

#include <QDateTime>
#include <QDialog>
#include <memory>

namespace Ui { class TdataBackUpB; }
class Progress;
class QLabel;
class QLineEdit;
class QRadioButton;

// Where a run copies to: the base without one trailing separator and, in mode 0, a folder for
// the minute inside it ("2024年04月04日09時05分").
QString BackupDestination(const QString &base, int mode, const QDateTime &now);
// False for a destination a run refuses: shorter than two characters, a drive without its
// root ("C:"), or a base folder text shorter than two characters.
bool BackupDestinationOk(const QString &destination, const QString &base);
// The checks below compare folders as the disk has them (device and inode), so a link or a
// second mount of the data folder under another path cannot hide it; a folder not made yet is
// none of them.
// True when the destination is the data folder or lies inside it: each run would copy the
// earlier copies again.
bool BackupInsideSource(const QString &destination, const QString &source);
// True when the copy's own folder (Files::copyPlace: the data folder's name as configured,
// inside the destination) is the data folder or holds it: the run would copy the data onto itself.
bool BackupOntoSource(const QString &destination, const QString &source);
// True when the copy's own folder lies inside the data folder (a link of that name in the
// destination leading into it): replacing it would replace part of the data.
bool BackupCopyInsideSource(const QString &destination, const QString &source);
// A copy of a database file as one consistent state, even while another PC writes to it: made
// only of a file that passes SQLite's quick check (PRAGMA quick_check), and kept only when the
// copy passes the full check (PRAGMA integrity_check). False with the message in *error (no copy
// left) when the source is damaged, the copy is, or the check or the copy fails. The source must
// exist: opening a missing one would make it.
bool CopyDatabaseFile(const QString &from, const QString &to, QString *error);
// What a backup says of a data file that is not there, or that is damaged (with SQLite's words).
QString BackupMissingText(const QString &file);
QString BackupDamagedText(const QString &file, const QString &damage);
// Copies the data folder into the destination (made with every folder along it), where it
// arrives as a folder of its own name; its main database is copied through CopyDatabaseFile, and
// a folder without it is refused before anything is written.
// Shows progress and what went wrong; true when everything was copied. An earlier copy is
// replaced only once the new one is complete (see Files::copyFolder), and a time-stamped
// destination appears only complete; hidden folders that killed time-stamped runs left beside
// it are removed first.
bool BackupDataFolder(QWidget *owner, const QString &source, const QString &destination,
                      Progress *progress = nullptr, Files::CopyCounts *counts = nullptr);

class TdataBackUpB : public QDialog
{
    Q_OBJECT
public:
    explicit TdataBackUpB(QWidget *parent = nullptr);
    ~TdataBackUpB() override;

    QLabel *Label4;    // the source
    QLineEdit *Edit2;  // the base destination
    QLineEdit *Edit1;  // the destination a run will use
    QRadioButton *RadioGroup1_0; // 時系列保存
    QRadioButton *RadioGroup1_1; // 上書保存

    int mode() const;
    QString destination() const { return m_destination; }

    void FormActivate();
    void Edit1Enter();
    void BrowseClick();
    void RunClick();
    void ManualClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TdataBackUpB> ui;
    QString m_source;
    QString m_destination;
    bool m_shown = false;
};
