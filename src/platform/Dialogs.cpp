/*
 * Implements the dialogs interface with real Qt boxes and pickers, and adds the shared logic every
 * implementation inherits. When Qt has no Japanese translation, the real boxes, input dialogs and
 * pickers label their own buttons in Japanese. The pickers remember the last folder chosen for
 * each kind of file, or under each folder caption, in m_lastFolders, and work out where the next
 * picker of that kind opens. A global pointer chooses between the real dialogs and ones a test
 * installed; the free functions at the end reach whichever is current through instance(). Errors
 * raised over a scanning desk go through messageHoldingScans, and the codes held meanwhile are
 * handed to the desk afterwards.
 */
#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Db.h"
#include "platform/HeldScans.h"
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

QString captionOr(const QString &c)
{
    // An empty caption falls back to the application's display name, so a box never shows an empty
    // title.
    return c.isEmpty() ? QApplication::applicationDisplayName() : c;
}

// Without Qt's Japanese translation the standard buttons would read "Yes" and "Open" under
// questions that say 【はい】: the dialogs then name their buttons themselves.
int showBox(QWidget *p, QMessageBox::Icon icon, const QString &caption, const QString &text,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, captionOr(caption), text, buttons, p);
    // Only the buttons this box actually has are renamed; box.button gives null for the others,
    // and those are skipped.
    if (!Application::qtSpeaksJapanese()) {
        const std::pair<QMessageBox::StandardButton, QString> names[] = {
            {QMessageBox::Yes, u"はい"_s}, {QMessageBox::No, u"いいえ"_s},
            {QMessageBox::Ok, u"OK"_s}, {QMessageBox::Cancel, u"キャンセル"_s}};
        for (const auto &[b, name] : names)
            if (QAbstractButton *button = box.button(b))
                button->setText(name);
    }
    return box.exec();
}

QString runFileDialog(QFileDialog &d)
{
    if (!Application::qtSpeaksJapanese()) {
        d.setLabelText(QFileDialog::LookIn, u"場所:"_s);
        d.setLabelText(QFileDialog::FileName, u"ファイル名:"_s);
        d.setLabelText(QFileDialog::FileType, u"ファイルの種類:"_s);
        d.setLabelText(QFileDialog::Accept, d.acceptMode() == QFileDialog::AcceptSave ? u"保存"_s : u"開く"_s);
        d.setLabelText(QFileDialog::Reject, u"キャンセル"_s);
    }
    // A dialog that is accepted with no selection gives an empty string, the same as a cancel.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

class RealDialogs : public Dialogs
{
public:
    void information(QWidget *p, const QString &t, const QString &c) override
    {
        showBox(p, QMessageBox::Information, c, t, QMessageBox::Ok);
    }
    void warning(QWidget *p, const QString &t, const QString &c) override
    {
        showBox(p, QMessageBox::Warning, c, t, QMessageBox::Ok);
    }
    void error(QWidget *p, const QString &t, const QString &c) override
    {
        showBox(p, QMessageBox::Critical, c, t, QMessageBox::Ok);
    }
    bool confirm(QWidget *p, const QString &t, const QString &c) override
    {
        return showBox(p, QMessageBox::Question, c, t, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    bool input(QWidget *p, const QString &caption, const QString &prompt, QString &value) override
    {
        QInputDialog d(p);
        d.setWindowTitle(caption);
        d.setLabelText(prompt);
        d.setTextValue(value);
        if (!Application::qtSpeaksJapanese()) {
            d.setOkButtonText(u"OK"_s);
            d.setCancelButtonText(u"キャンセル"_s);
        }
        if (d.exec() != QDialog::Accepted)
            return false;
        value = d.textValue();
        return true;
    }
    QString chooseOpenFile(QWidget *p, const QString &c, const QString &path, const QString &filter) override
    {
        QFileDialog d(p, c, path, filter);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        return runFileDialog(d);
    }
    QString chooseSaveFile(QWidget *p, const QString &c, const QString &path, const QString &filter) override
    {
        QFileDialog d(p, c, path, filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        return runFileDialog(d);
    }
    QString chooseFolder(QWidget *p, const QString &c, const QString &path) override
    {
        QFileDialog d(p, c, path);
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        return runFileDialog(d);
    }
    QStringList messageHoldingScans(QWidget *p, Kind kind, const QString &t, const QString &c) override
    {
        return showHoldingMessage(p, kind, t, c);
    }
    bool confirmHoldingScans(QWidget *p, const QString &t, QStringList &scans, const QString &c) override
    {
        return askHoldingScans(p, t, scans, c);
    }
    int exec(QDialog *dialog) override { return dialog->exec(); }
    int execInWindow(QWidget *host, QDialog *dialog) override { return runInWindow(host, dialog); }
};

// The real dialogs live as one static object; g_current stays null until a test installs its own,
// and install(nullptr) returns to this object.
RealDialogs g_real;
Dialogs *g_current = nullptr;

// The kind of file a filter offers: its first group's patterns, whatever their case and order.
QString fileKind(const QString &filter)
{
    // Example: "画像 (*.PNG *.jpg);;すべて (*)" keeps "*.PNG *.jpg", lowers and sorts it, and gives
    // "file:*.jpg *.png", the same kind as a filter listing "*.jpg *.png". A first group without
    // parentheses is used whole.
    QString patterns = filter.section(u";;"_s, 0, 0);
    const qsizetype open = patterns.indexOf(u'(');
    const qsizetype close = patterns.lastIndexOf(u')');
    if (open >= 0 && close > open)
        patterns = patterns.mid(open + 1, close - open - 1);
    QStringList list = patterns.toLower().split(u' ', Qt::SkipEmptyParts);
    list.sort();
    list.removeDuplicates();
    return u"file:"_s + list.join(u' ');
}

} // namespace

QString Dialogs::startPath(const QString &kind, const QString &given, bool folderOnly) const
{
    const QFileInfo info(given);
    // An empty given path counts as a folder, so no file name is offered and the picker only
    // chooses where to open.
    const bool givenIsFolder = folderOnly || given.isEmpty() || info.isDir();
    const QString name = givenIsFolder ? QString() : info.fileName();
    // A folder picker is given the folder its field shows, which the user may have typed since.
    const bool givenFolderExists = folderOnly && QDir::isAbsolutePath(given) && info.isDir();
    // A remembered folder that no longer exists is passed over, like an empty one. The picker then
    // opens in the given folder if it is absolute and exists, else in the home folder.
    QString folder = givenFolderExists ? given : m_lastFolders.value(kind);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const QString givenFolder = givenIsFolder ? given : info.path();
        // Example: given "report.csv" with nothing remembered: its path "." is relative, so the
        // result is the home folder joined with "report.csv", never the working folder.
        folder = QDir::isAbsolutePath(givenFolder) && QFileInfo(givenFolder).isDir() ? givenFolder : QDir::homePath();
    }
    return name.isEmpty() ? QDir::cleanPath(folder) : QDir(folder).filePath(name);
}

QString Dialogs::openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const QString kind = fileKind(filter);
    const QString file = chooseOpenFile(parent, caption, startPath(kind, dir, false), filter);
    // The folder is remembered only when a file was chosen; a cancel leaves the earlier folder for
    // this kind in place.
    if (!file.isEmpty())
        m_lastFolders.insert(kind, QFileInfo(file).absolutePath());
    return file;
}

QString Dialogs::saveFile(QWidget *parent, const QString &caption, const QString &file, const QString &filter)
{
    const QString kind = fileKind(filter);
    const QString chosen = chooseSaveFile(parent, caption, startPath(kind, file, false), filter);
    if (!chosen.isEmpty())
        m_lastFolders.insert(kind, QFileInfo(chosen).absolutePath());
    return chosen;
}

QString Dialogs::folder(QWidget *parent, const QString &caption, const QString &dir)
{
    // Folder pickers are kept apart by caption, since they have no filter to tell one kind from
    // another.
    const QString kind = u"folder:"_s + caption;
    const QString chosen = chooseFolder(parent, caption, startPath(kind, dir, true));
    if (!chosen.isEmpty())
        m_lastFolders.insert(kind, QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()));
    return chosen;
}

// The default has no box that can keep scans: it shows the plain box of the kind's type and
// returns no codes. Any kind other than Warning or Error is shown as information.
QStringList Dialogs::messageHoldingScans(QWidget *parent, Kind kind, const QString &text, const QString &caption)
{
    if (kind == Kind::Warning)
        warning(parent, text, caption);
    else if (kind == Kind::Error)
        error(parent, text, caption);
    else
        information(parent, text, caption);
    return {};
}

// The default leaves scans untouched, because the plain question collects nothing.
bool Dialogs::confirmHoldingScans(QWidget *parent, const QString &text, QStringList &, const QString &caption)
{
    return confirm(parent, text, caption);
}

int Dialogs::execInWindow(QWidget *, QDialog *dialog) { return exec(dialog); }

Dialogs &Dialogs::instance() { return g_current ? *g_current : g_real; }

void Dialogs::install(Dialogs *dialogs) { g_current = dialogs; }

int execModal(QDialog *dialog)
{
    // The form is fitted to the screen before the current dialogs run it, so scripted runs get the
    // same sizing.
    FitToScreen(dialog);
    return Dialogs::instance().exec(dialog);
}

int execInWindow(QWidget *host, QDialog *dialog) { return Dialogs::instance().execInWindow(host, dialog); }

void tellError(QWidget *parent, const QString &text) { tellAtDesk(parent, Dialogs::Kind::Error, text); }

void tellAtDesk(QWidget *parent, Dialogs::Kind kind, const QString &text)
{
    QWidget *desk = scanDeskOf(parent);
    // Without a desk, Confirm and the other kinds that are neither Information nor Warning fall
    // through to the error box.
    if (!desk) {
        if (kind == Dialogs::Kind::Information)
            Dialogs::instance().information(parent, text);
        else if (kind == Dialogs::Kind::Warning)
            Dialogs::instance().warning(parent, text);
        else
            Dialogs::instance().error(parent, text);
        return;
    }
    // The desk may be destroyed while the box runs its event loop. The QPointer lets the held
    // codes be handed over only to a desk that still exists.
    QPointer<QWidget> alive = desk;
    const QStringList codes = Dialogs::instance().messageHoldingScans(desk, kind, text);
    if (alive)
        handToDesk(desk, codes);
}

void runGuarded(QWidget *parent, const std::function<void()> &command)
{
    // Db::Error is caught first so that its own overload of userMessage is used. Exceptions not
    // derived from std::exception are not caught here and go on to the caller.
    try {
        command();
    } catch (const Db::Error &e) {
        tellError(parent, Db::userMessage(e));
    } catch (const std::exception &e) {
        tellError(parent, Db::userMessage(e));
    }
}
