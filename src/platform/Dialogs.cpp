#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Db.h"
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

QString captionOr(const QString &c)
{
    return c.isEmpty() ? QApplication::applicationDisplayName() : c;
}

// Without Qt's Japanese translation the standard buttons would read "Yes" and "Open" under
// questions that say 【はい】: the dialogs then name their buttons themselves.
int showBox(QWidget *p, QMessageBox::Icon icon, const QString &caption, const QString &text,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, captionOr(caption), text, buttons, p);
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
    QString openFile(QWidget *p, const QString &c, const QString &dir, const QString &filter) override
    {
        QFileDialog d(p, c, dir, filter);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        return runFileDialog(d);
    }
    QString saveFile(QWidget *p, const QString &c, const QString &file, const QString &filter) override
    {
        QFileDialog d(p, c, file, filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        return runFileDialog(d);
    }
    QString folder(QWidget *p, const QString &c, const QString &dir) override
    {
        QFileDialog d(p, c, dir);
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        return runFileDialog(d);
    }
    int exec(QDialog *dialog) override { return dialog->exec(); }
};

RealDialogs g_real;
Dialogs *g_current = nullptr;

} // namespace

Dialogs &Dialogs::instance() { return g_current ? *g_current : g_real; }

void Dialogs::install(Dialogs *dialogs) { g_current = dialogs; }

int execModal(QDialog *dialog)
{
    FitToScreen(dialog);
    return Dialogs::instance().exec(dialog);
}

void runGuarded(QWidget *parent, const std::function<void()> &command)
{
    try {
        command();
    } catch (const Db::Error &e) {
        Dialogs::instance().error(parent, e.message());
    } catch (const std::exception &e) {
        Dialogs::instance().error(parent, QString::fromUtf8(e.what()));
    }
}
