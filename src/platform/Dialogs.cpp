#include "platform/Dialogs.h"

#include "platform/Db.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

QString captionOr(const QString &c)
{
    return c.isEmpty() ? QApplication::applicationDisplayName() : c;
}

class RealDialogs : public Dialogs
{
public:
    void information(QWidget *p, const QString &t, const QString &c) override
    {
        QMessageBox::information(p, captionOr(c), t);
    }
    void warning(QWidget *p, const QString &t, const QString &c) override { QMessageBox::warning(p, captionOr(c), t); }
    void error(QWidget *p, const QString &t, const QString &c) override { QMessageBox::critical(p, captionOr(c), t); }
    bool confirm(QWidget *p, const QString &t, const QString &c) override
    {
        return QMessageBox::question(p, captionOr(c), t, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    bool input(QWidget *p, const QString &caption, const QString &prompt, QString &value) override
    {
        bool ok = false;
        QString v = QInputDialog::getText(p, caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = v;
        return ok;
    }
    QString openFile(QWidget *p, const QString &c, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(p, c, dir, filter);
    }
    QString saveFile(QWidget *p, const QString &c, const QString &file, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(p, c, file, filter);
    }
    QString folder(QWidget *p, const QString &c, const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(p, c, dir);
    }
    int exec(QDialog *dialog) override { return dialog->exec(); }
};

RealDialogs g_real;
Dialogs *g_current = nullptr;

} // namespace

Dialogs &Dialogs::instance() { return g_current ? *g_current : g_real; }

void Dialogs::install(Dialogs *dialogs) { g_current = dialogs; }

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
