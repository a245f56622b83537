#include "circulation/U_kakunin.h"

#include "ui_U_kakunin.h"

using namespace Qt::StringLiterals;

Tkakunin *kakunin = nullptr;

Tkakunin::Tkakunin(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tkakunin>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    Button1 = ui->Button1;
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    SetMessage(Label1->text(), Qt::yellow);
}

Tkakunin::~Tkakunin()
{
    if (kakunin == this)
        kakunin = nullptr;
}

void Tkakunin::SetMessage(const QString &text, const QColor &background)
{
    QString shown = text;
    shown.replace(u"\r\n"_s, u"\n"_s);
    Label1->setText(shown);
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
}

QColor Tkakunin::background() const { return palette().color(QPalette::Window); }

void Tkakunin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Button1->setFocus();
}

void Tkakunin::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Button1->setFocus();
}
