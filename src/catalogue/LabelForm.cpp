/*
 * Implements what the label dialogs share. FormShow runs on the first show and FormClose runs in
 * done only after a show, both through runGuarded. Watched number fields are rewritten as integers
 * when focus moves to another control. Settings are written to row 1 of Regist through DM. Static
 * helpers build the sheet's report page, the skipped-position numbers, the barcode column and
 * width-fitted text.
 */
#include "catalogue/LabelForm.h"

#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::StringLiterals;

LabelForm::LabelForm(QWidget *parent) : QDialog(parent) {}

LabelForm::~LabelForm() = default;

Report::PageSetup LabelForm::Sheet::page(double top, double left) const
{
    // Only the left and top base margins take the user's adjustments; right and bottom stay. For
    // example, a base top of 10 with top 2 gives 12.
    return Report::PageSetup::labels(lefts, width, rows,
                                     QMarginsF(margins.left() + left, margins.top() + top, margins.right(),
                                               margins.bottom()));
}

QVector<qint64> LabelForm::SkippedNumbers(int count)
{
    QVector<qint64> out;
    // A count of 3 gives −11, −12, −13. A count of 0 or less gives an empty list.
    for (int k = 1; k <= count; ++k)
        out << -10 - k;
    return out;
}

qint64 LabelForm::IntegerOf(const QString &text, qint64 otherwise)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // Text that is not an integer after trimming, such as "12a" or an empty field, gives
    // otherwise.
    return ok ? n : otherwise;
}

QVariant LabelForm::IntegerOrNull(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant();
}

// For example, " 042 " becomes "42" and "abc" becomes "0".
QString LabelForm::IntegerText(const QString &text) { return QString::number(IntegerOf(text)); }

void LabelForm::AddCodeField(DataSet &rows, const QString &numberField)
{
    FieldDef code;
    code.name = u"code"_s;
    code.calculated = true;
    rows.addField(code);
    rows.setCalcFields([numberField](Record &rec) {
        // The precision pads with leading zeros to seven digits: 123 gives "0000123", longer
        // numbers keep every digit, and −11 gives "-0000011".
        rec.setValue(u"code"_s, QString::asprintf("%.7lld", rec.value(numberField).toLongLong()));
    });
}

QString LabelForm::FitWidth(const QString &text, const QFont &font, double widthMm)
{
    // Measured at a printer's resolution: the report draws unhinted outlines that scale linearly.
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(47244); // 1200 dpi
        img.setDotsPerMeterY(47244);
        return img;
    }();
    const QFontMetricsF fm(font, &device);
    // Millimetres to device pixels at 1200 per inch: 50.8 mm gives 2400.
    const double limit = widthMm / 25.4 * 1200;
    QString s = text;
    // Drops one character at a time from the end until the advance fits. A text whose first
    // character alone is too wide ends empty.
    while (!s.isEmpty() && fm.horizontalAdvance(s) > limit)
        s.chop(1);
    return s;
}

void LabelForm::watchExits(const QList<QLineEdit *> &edits)
{
    for (QLineEdit *e : edits) {
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
        m_exits << e;
    }
}

void LabelForm::fieldExit(QLineEdit *edit) { edit->setText(IntegerText(edit->text())); }

DataSet &LabelForm::SettingsRow()
{
    DM->OpenRegist(1);
    return *DM->RegistTB;
}

void LabelForm::StoreSettings(const QList<QPair<QString, QVariant>> &values)
{
    DataSet &row = SettingsRow();
    // One edit, every value set, then a single post. The table is closed afterwards, so each store
    // leaves Regist closed.
    row.edit();
    for (const auto &[field, value] : values)
        row.setValue(field, value);
    row.post();
    row.close();
}

QButtonGroup *LabelForm::radioGroup(QObject *owner, const QList<QRadioButton *> &buttons)
{
    auto *g = new QButtonGroup(owner);
    for (int i = 0; i < buttons.size(); ++i)
        g->addButton(buttons.at(i), i);
    return g;
}

void LabelForm::checkItem(QButtonGroup *group, int index)
{
    // An index with no button leaves the group as it is.
    if (QAbstractButton *b = group->button(index))
        b->setChecked(true);
}

// checkedId is −1 when nothing is checked, and qMax turns that into item 0.
int LabelForm::checkedItem(const QButtonGroup *group) { return qMax(0, group->checkedId()); }

void LabelForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // done clears m_shown, so a dialog that is shown again after closing runs FormShow again.
    if (!m_shown) {
        m_shown = true;
        runGuarded(this, [this] { FormShow(); });
    }
}

void LabelForm::done(int r)
{
    // FormClose runs only when FormShow has run, and once per showing even if done is called
    // twice.
    if (m_shown) {
        m_shown = false;
        runGuarded(this, [this] { FormClose(); });
    }
    QDialog::done(r);
}

bool LabelForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Only a move to another control counts as leaving: a message box taking the focus does not.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        auto *e = qobject_cast<QLineEdit *>(watched);
        // Only fields registered through watchExits are rewritten. The event still goes on to the
        // base filter either way.
        if (e && m_exits.contains(e) && why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            fieldExit(e);
    }
    return QDialog::eventFilter(watched, event);
}
