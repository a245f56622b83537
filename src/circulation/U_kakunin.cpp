#include "circulation/U_kakunin.h"

#include "ui_U_kakunin.h"

#include <QKeyEvent>
#include <algorithm>

using namespace Qt::StringLiterals;

Tkakunin *kakunin = nullptr;

namespace {

// What a scanner types: printable characters without a shortcut's modifier. Space is left out,
// as it presses the button.
bool scannerText(const QKeyEvent *k)
{
    const QString t = k->text();
    return !t.isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}

} // namespace

Tkakunin::Tkakunin(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tkakunin>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    Button1 = ui->Button1;
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // The keys reach the button (it has the focus) or, without it, the box itself.
    Button1->installEventFilter(this);
    installEventFilter(this);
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

QString Tkakunin::takeTypedScan()
{
    const QString scan = m_enterTyped && result() == Accepted ? m_typed : QString();
    m_typed.clear();
    m_enterTyped = false;
    return scan;
}

void Tkakunin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_typed.clear();
    m_enterTyped = false;
    Button1->setFocus();
}

void Tkakunin::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Button1->setFocus();
}

// A librarian with a queue scans on while the box is open: the scanner's characters are kept, and
// its Enter closes the box as ever.
bool Tkakunin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            m_enterTyped = !m_typed.isEmpty();
        } else if (scannerText(k)) {
            m_typed += k->text();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
