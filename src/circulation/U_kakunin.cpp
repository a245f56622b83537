/*
 * Confirmation box that shows a message on a coloured background and keeps any scans typed while
 * it is open through a ScanKeeper. It puts focus on Button1 each time it is shown or activated
 * again, and a note shows how many scans are waiting.
 */
#include "circulation/U_kakunin.h"

#include "platform/HeldScans.h"
#include "ui_U_kakunin.h"

using namespace Qt::StringLiterals;

Tkakunin *kakunin = nullptr;

Tkakunin::Tkakunin(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tkakunin>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    Button1 = ui->Button1;
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // A librarian with a queue scans on while the box is open: each code is kept, and its Enter
    // closes the box as ever.
    m_keeper = new ScanKeeper(this, ScanKeeper::EnterAfterCode::AlsoActs);
    m_waiting = new QLabel(this);
    m_waiting->setObjectName(u"HeldScansNote"_s);
    m_waiting->setWordWrap(true);
    m_waiting->hide();
    ui->mainLayout->insertWidget(ui->mainLayout->indexOf(Button1), m_waiting);
    // The note appears on the first change in the waiting count and then stays, updated with each
    // new count. showEvent hides it again when nothing is waiting.
    connect(m_keeper, &ScanKeeper::waitingChanged, this, [this](int count) {
        m_waiting->setText(ScanKeeper::waitingText(count, this));
        m_waiting->show();
    });
    // The first message is the label's designed text on yellow.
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
    // The colour goes to the dialog's Window role, which background() reads back.
    p.setColor(QPalette::Window, background);
    setPalette(p);
}

QColor Tkakunin::background() const { return palette().color(QPalette::Window); }

QStringList Tkakunin::takeTypedScans() { return m_keeper->take(); }

void Tkakunin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_waiting->setVisible(m_keeper->waiting() > 0);
    Button1->setFocus();
}

void Tkakunin::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Focus returns to the button whenever the box is activated again, for example after another
    // window took focus.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Button1->setFocus();
}
