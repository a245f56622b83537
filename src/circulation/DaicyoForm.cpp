/*
 * Runs the register-report dialog, configured by a DaicyoDef: by number or by period, with or
 * without discarded copies, and optionally over a range of codes. FormShow opens the saved
 * settings row through DM->OpenRegist and copies it into the controls, or binds them to it.
 * FormClose writes the row back through SaveRegistRow when the dialog ends, but only after a load.
 * Button1 turns the controls into a Selection and a ReportSpec and previews the report.
 */
#include "circulation/DaicyoForm.h"

#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Report.h"
#include "ui_DaicyoForm.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

const QString kNotNumber = u"入力したデータは数値ではありません。"_s;
const QString kRangeIncomplete = u"範囲指定が不備です。"_s;

} // namespace

QDate RegistDate(DataSet &row, const QString &field)
{
    const QDate d = Db::parseDateTime(row.value(field)).date();
    // An empty or unparsable stored date falls back to today.
    return d.isValid() ? d : Clock::today();
}

// Writes the settings row and always closes it once it was open. If the post fails inside
// runGuarded, the table is left editing, so cancel drops the half-written values before the close.
void SaveRegistRow(QWidget *owner, const std::function<void(DataSet &)> &write)
{
    DataSet *t = DM->RegistTB;
    if (!t->isActive())
        return;
    runGuarded(owner, [t, &write] {
        if (t->state() == DataSet::Browse)
            t->edit();
        write(*t);
        t->post();
    });
    if (t->state() != DataSet::Browse)
        t->cancel();
    t->close();
}

void PreviewRegister(QWidget *owner, const Daicyo::Query &query, Daicyo::ReportSpec setup)
{
    DataSet *head = DM->Head;
    // Head is opened only if it was closed. The scope guard closes it again only in that case, on
    // every return path.
    const bool opened = !head->isActive();
    head->open();
    const auto closeHead = qScopeGuard([head, opened] {
        if (opened)
            head->close();
    });
    // setup is a by-value copy, so the library name is filled in locally.
    setup.libraryName = DM->frxHead().meisyou;
    Report::ReportDocument doc;
    DialogProgress progress(owner);
    // A negative result from layoutReport ends the call without a preview.
    if (Daicyo::layoutReport(doc, DM->FDConnectionMain, query, setup, &progress) < 0)
        return;
    doc.preview(owner);
}

TDaicyoForm::TDaicyoForm(QWidget *parent, const DaicyoDef &def)
    : QDialog(parent), ui(std::make_unique<Ui::TDaicyoForm>()), m_def(def)
{
    ui->setupUi(this);
    setWindowTitle(def.caption);
    RadioGroup1 = ui->RadioGroup1;
    RadioGroup2 = ui->RadioGroup2;
    Panel1 = ui->Panel1;
    Panel2 = ui->Panel2;
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    DBLookupComboBox1 = ui->DBLookupComboBox1;
    DBLookupComboBox2 = ui->DBLookupComboBox2;
    Button1 = ui->Button1;

    m_kind = new QButtonGroup(this);
    m_kind->addButton(ui->RadioGroup1_0, 0);
    m_kind->addButton(ui->RadioGroup1_1, 1);
    m_discarded = new QButtonGroup(this);
    m_discarded->addButton(ui->RadioGroup2_0, 0);
    m_discarded->addButton(ui->RadioGroup2_1, 1);
    // idToggled fires both for the button turned on and for the one turned off. Acting only on
    // "on" updates the panels once per change.
    connect(m_kind, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroup1Click();
    });
    connect(m_discarded, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroup1Click();
    });

    // Book numbers and codes are digits: no input method.
    for (QLineEdit *e : {REdit1, REdit2, Edit1, Edit2})
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    REdit1->installEventFilter(this);
    REdit2->installEventFilter(this);
    EnterMovesFocus::install({REdit1, REdit2, DateEdit1, DateEdit2});
    // Only for defs that ask for it: Enter in Edit1 moves the focus to Edit2.
    if (def.enterToSecondCode)
        Edit1->installEventFilter(this);

    // New-books reports hide both choices. rangeKind is then fixed at 1, the period range.
    RadioGroup1->setVisible(!def.newBooks);
    RadioGroup2->setVisible(!def.newBooks);
    ui->Panel3->setVisible(def.group != Daicyo::Group::None);
    ui->LabelRange->setText(def.rangeLabel);

    connect(Button1, &QPushButton::clicked, this, &TDaicyoForm::Button1Click);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Runs before any settings are loaded. With no button checked, checkedId is -1 and qMax makes
    // it 0, so the number panel shows unless newBooks.
    RadioGroup1Click();
}

TDaicyoForm::~TDaicyoForm() = default;

int TDaicyoForm::rangeKind() const { return m_def.newBooks ? 1 : qMax(0, m_kind->checkedId()); }
int TDaicyoForm::discardedChoice() const { return qMax(0, m_discarded->checkedId()); }

// Any stored value other than 1 checks button 0. For example, a P1 of 5 selects the number range.
void TDaicyoForm::setRangeKind(int index)
{
    if (QAbstractButton *b = m_kind->button(index == 1 ? 1 : 0))
        b->setChecked(true);
}

void TDaicyoForm::setDiscardedChoice(int index)
{
    if (QAbstractButton *b = m_discarded->button(index == 1 ? 1 : 0))
        b->setChecked(true);
}

void TDaicyoForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Runs on every showing while nothing is loaded. FormClose clears m_loaded, so the next
    // showing reloads the row.
    if (!m_loaded)
        FormShow();
}

void TDaicyoForm::FormShow()
{
    runGuarded(this, [this] {
        if (m_def.master)
            m_def.master->open();
        const bool seedNumbers = m_def.seedNumbers;
        // The callback sets D1 and D2 to the current time with seedNumbers, or to today without
        // it. With seedNumbers it also sets S1 to "1" and S2 to "9999999".
        DM->OpenRegist(m_def.registId, [seedNumbers](DataSet &row) {
            const QVariant now = seedNumbers ? QVariant(Clock::now()) : QVariant(Clock::today());
            row.setValue(u"D1"_s, now);
            row.setValue(u"D2"_s, now);
            if (seedNumbers) {
                row.setValue(u"S1"_s, u"1"_s);
                row.setValue(u"S2"_s, u"9999999"_s);
            }
        });
        // Set as soon as the row is open, so FormClose writes it back even if a later step in this
        // block throws.
        m_loaded = true;
        DataSet &row = *DM->RegistTB;
        setRangeKind(row.fieldByName(u"P1"_s).asInteger());
        setDiscardedChoice(row.fieldByName(u"P2"_s).asInteger());
        DateEdit1->setDate(RegistDate(row, u"D1"_s));
        DateEdit2->setDate(RegistDate(row, u"D2"_s));
        // Without a group, the number texts are copied once and saved back by FormClose. With a
        // group, the controls are bound and write straight into the row.
        if (m_def.group == Daicyo::Group::None) {
            REdit1->setText(row.fieldByName(u"S1"_s).asString());
            REdit2->setText(row.fieldByName(u"S2"_s).asString());
        } else {
            bindFields();
        }
        // The panel is refreshed after setRangeKind, because the stored kind may have changed the
        // checked button.
        RadioGroup1Click();
    });
}

void TDaicyoForm::bindFields()
{
    // Bindings are made at most once per dialog, so reopening the row never adds a second binding
    // to a control.
    if (m_bound)
        return;
    m_bound = true;
    DataSet *row = DM->RegistTB;
    new LineEditBinding(REdit1, row, u"S1"_s);
    new LineEditBinding(REdit2, row, u"S2"_s);
    new LineEditBinding(Edit1, row, u"P3"_s);
    new LineEditBinding(Edit2, row, u"P4"_s);
    // Each combo box shares its field with an edit, P3 or P4, so picking a master entry and typing
    // a code both change the same value.
    new LookupComboBinding(DBLookupComboBox1, row, u"P3"_s, m_def.master, m_def.masterKey, m_def.masterName);
    new LookupComboBinding(DBLookupComboBox2, row, u"P4"_s, m_def.master, m_def.masterKey, m_def.masterName);
}

void TDaicyoForm::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TDaicyoForm::FormClose()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    SaveRegistRow(this, [this](DataSet &row) {
        // New-books reports leave P1 and P2 untouched. The S1 and S2 texts are written only for
        // ungrouped, non-new-books reports; grouped reports have already written them through
        // their bindings.
        if (!m_def.newBooks) {
            row.setValue(u"P1"_s, rangeKind());
            row.setValue(u"P2"_s, discardedChoice());
        }
        // Dates are stored as the start of their day.
        row.setValue(u"D1"_s, DateEdit1->date().startOfDay());
        row.setValue(u"D2"_s, DateEdit2->date().startOfDay());
        if (m_def.group == Daicyo::Group::None && !m_def.newBooks) {
            row.setValue(u"S1"_s, REdit1->text());
            row.setValue(u"S2"_s, REdit2->text());
        }
    });
    // The master is closed only after the row is saved, and only when this def has one.
    if (m_def.master)
        m_def.master->close();
}

void TDaicyoForm::RadioGroup1Click()
{
    // Panel1 holds the number range and Panel2 the period range. Exactly one of them is shown.
    Panel1->hide();
    Panel2->hide();
    if (rangeKind() == 0)
        Panel1->show();
    else
        Panel2->show();
}

bool TDaicyoForm::numberTest(QLineEdit *edit)
{
    bool ok = false;
    // toInt fails on empty text and on values outside the int range. The error is shown, but the
    // focus is not kept in the field.
    edit->text().toInt(&ok);
    if (!ok)
        Dialogs::instance().error(this, kNotNumber);
    return ok;
}

bool TDaicyoForm::REdit1Exit() { return numberTest(REdit1); }
bool TDaicyoForm::REdit2Exit() { return numberTest(REdit2); }

// TabFocusReason makes the move look like a Tab press to the receiving field.
void TDaicyoForm::Edit1KeyPress() { Edit2->setFocus(Qt::TabFocusReason); }

bool TDaicyoForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == REdit1 || watched == REdit2)) {
        // Leaving the field for another control of the screen, not the screen losing the focus.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            watched == REdit1 ? REdit1Exit() : REdit2Exit();
    } else if (event->type() == QEvent::KeyPress && watched == Edit1) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Edit1KeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

Daicyo::Selection TDaicyoForm::selection() const
{
    Daicyo::Selection s;
    s.byPeriod = rangeKind() == 1;
    s.fromNumber = REdit1->text();
    s.toNumber = REdit2->text();
    s.fromDate = DateEdit1->date();
    s.toDate = DateEdit2->date();
    s.leaveOutDiscarded = discardedChoice() == 1;
    s.group = m_def.group;
    // The codes go through Daicyo::numberOf, while the number range stays as the typed texts.
    s.fromCode = Daicyo::numberOf(Edit1->text());
    s.toCode = Daicyo::numberOf(Edit2->text());
    return s;
}

void TDaicyoForm::Button1Click()
{
    runGuarded(this, [this] {
        // A code or number typed but not yet left goes into the row first.
        if (DM->RegistTB->isActive())
            DM->RegistTB->updateRecord();
        // A grouped report needs both codes. An entry made only of blanks counts as empty.
        if (m_def.group != Daicyo::Group::None && (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty())) {
            Dialogs::instance().information(this, kRangeIncomplete);
            return;
        }
        const Daicyo::Selection s = selection();
        Daicyo::ReportSpec setup;
        // The title and the range line both follow byPeriod, so they always describe the same
        // range.
        setup.title = s.byPeriod ? m_def.titleByPeriod : m_def.titleByNumber;
        setup.rangeLine = s.byPeriod ? Daicyo::periodRangeLine(s.fromDate, s.toDate)
                                    : Daicyo::numberRangeLine(s.fromNumber, s.toNumber);
        setup.group = m_def.group;
        setup.layout = m_def.newBooks ? Daicyo::Layout::NewBooks : Daicyo::Layout::Register;
        // New-books reports query only by the two dates. Every other report uses the full
        // selection.
        PreviewRegister(this, m_def.newBooks ? Daicyo::newBooksQuery(s.fromDate, s.toDate) : Daicyo::registerQuery(s),
                        setup);
    });
}
