#include "core/U_PW.h"

#include "platform/Dialogs.h"
#include "ui_U_PW.h"

#include <QFontMetrics>

using namespace Qt::StringLiterals;

TPW *PW = nullptr;

TPW::TPW(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TPW>())
{
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    // The window manager elides a title wider than the title bar leaves room for beside the
    // window's icon and buttons, in a face of its own (bold, often larger than ours): the label
    // width alone cut it to its first seven characters.
    QFont bold = font();
    bold.setBold(true);
    setMinimumWidth(2 * QFontMetrics(bold).horizontalAdvance(windowTitle()) + 8 * fontMetrics().height());
}

TPW::~TPW()
{
    if (PW == this)
        PW = nullptr;
}

bool TPW::Matches(const QString &typed, const QVariant &stored)
{
    bool okTyped = false, okStored = false;
    const qlonglong t = typed.trimmed().toLongLong(&okTyped);
    const qlonglong s = stored.toLongLong(&okStored);
    return okTyped && okStored && t == s;
}

bool TPW::Ask(const QVariant &storedPassword)
{
    for (;;) {
        Edit1->clear();
        Edit1->setFocus();
        if (execModal(this) != QDialog::Accepted)
            return false;
        if (Matches(Edit1->text(), storedPassword))
            return true;
        Dialogs::instance().warning(this, u"パスワードが違います。"_s);
    }
}
