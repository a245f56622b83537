/*
 * Binds existing form widgets to one field each of a DataSet, and adds a record navigator bar and
 * a filter that turns Enter into Tab. FieldBinding runs the flow and each subclass supplies
 * showValue, enteredValue, applyReadOnly and optionally configure. Data set signals call load to
 * fill the widget. A user change calls userChanged, which starts an edit and marks the change
 * pending, and commit, focus-out or the data set's updater writes it through updateRecord. The
 * flags m_loading, m_starting, m_writing and m_reporting stop loops that would otherwise form,
 * because filling the widget, starting an edit, writing a value and showing an error each raise
 * signals or events back into the binding. DataNavigator maps each tool button to a DataSet call
 * and re-enables the buttons from the state, record number and count.
 */
#include "platform/DataWidgets.h"

#include "platform/DataSet.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// ---- FieldBinding ------------------------------------------------------------------------

FieldBinding::FieldBinding(QWidget *widget, DataSet *ds, const QString &field)
    : QObject(widget), m_widget(widget), m_ds(ds), m_field(field)
{
    // Moving to another record refills the control; load also clears m_pending, so an unwritten
    // change is dropped.
    connect(ds, &DataSet::afterScroll, this, &FieldBinding::load);
    // Reloads only when the data set is no longer active, so the control empties; entering Edit or
    // Insert leaves the user's text alone.
    connect(ds, &DataSet::stateChanged, this, [this] {
        if (!m_ds->isActive())
            load();
    });
    // Shows a value set on the field from elsewhere; m_writing skips the signal raised by this
    // binding's own setValue, which reloads afterwards anyway.
    connect(ds, &DataSet::fieldChanged, this, [this](int f) {
        if (!m_writing && f == m_ds->findField(m_field))
            load(); // set by code: show it
    });
    // Lets the data set flush a pending change into the record; the QPointer check makes the call
    // do nothing once the binding is destroyed.
    ds->addUpdater(this, [self = QPointer(this)] {
        if (self)
            self->updateRecord();
    });
}

FieldBinding::~FieldBinding()
{
    // m_ds is a QPointer, so a data set deleted first is skipped.
    if (m_ds)
        m_ds->removeUpdaters(this);
}

void FieldBinding::setReadOnly(bool on)
{
    m_readOnly = on;
    load();
}

void FieldBinding::load()
{
    // m_starting is set while userChanged's own edit() runs; reloading then would overwrite what
    // the user just typed.
    if (m_starting || !m_widget)
        return;
    m_pending = false;
    // userChanged ignores change signals while this is set, such as QPlainTextEdit::textChanged
    // fired by setPlainText in showValue.
    QScopedValueRollback loading(m_loading, true);
    const int f = m_ds && m_ds->isActive() ? m_ds->findField(m_field) : -1;
    // A closed data set or unknown field name clears the control, read-only only as setReadOnly
    // asked.
    if (f < 0) {
        setWidgetReadOnly(m_readOnly);
        showValue(nullptr);
        return;
    }
    const Field field = m_ds->field(f);
    const FieldDef &def = field.def();
    configure(def);
    // Combines the binding's flag with the field definition and the data set; setReadOnly(false)
    // on a calculated field still leaves the control read-only.
    setWidgetReadOnly(m_readOnly || def.readOnly || def.calculated || !m_ds->isWritable());
    showValue(&field);
}

void FieldBinding::setWidgetReadOnly(bool on)
{
    // Touched only when it flips, so a control the form disabled or made read-only stays so.
    if (on != m_widgetReadOnly) {
        // m_widgetReadOnly starts false, so applyReadOnly is first called only when the control
        // must become read-only.
        m_widgetReadOnly = on;
        applyReadOnly(on);
    }
}

void FieldBinding::userChanged()
{
    if (m_loading || !m_ds)
        return;
    // Only the first change starts an edit; later keystrokes find the data set already in Edit or
    // Insert.
    if (m_ds->state() != DataSet::Edit && m_ds->state() != DataSet::Insert) {
        try {
            QScopedValueRollback starting(m_starting, true);
            m_ds->edit();
        } catch (const Db::Error &e) {
            // If edit() fails the change cannot be kept: the error is shown and the control goes
            // back to the record's value.
            report(Db::userMessage(e));
            load();
            return;
        }
    }
    m_pending = true;
}

void FieldBinding::updateRecord()
{
    // Nothing is written without a pending change, or once the data set has left Edit and Insert.
    if (!m_pending || !m_ds || (m_ds->state() != DataSet::Edit && m_ds->state() != DataSet::Insert))
        return;
    try {
        // enteredValue can throw before anything is written, as DateEditBinding does for text that
        // is not a date.
        const QVariant v = enteredValue();
        QScopedValueRollback writing(m_writing, true);
        // m_writing makes the fieldChanged handler skip the signal this setValue raises.
        m_ds->fieldByName(m_field).setValue(v);
    } catch (const Db::Error &) {
        // Said once: the control goes back to what the record holds, so a later post neither
        // refuses the same text again nor leaves it on screen unwritten.
        load();
        keepFocus();
        // Rethrown so the caller decides: commit reports it, while other callers see it propagate.
        throw;
    }
    load(); // shows the value as the field keeps it
}

void FieldBinding::commit()
{
    // While the error box is up, focus moving to it fires FocusOut and would commit again; this
    // stops a second box.
    if (m_reporting)
        return;
    try {
        updateRecord();
    } catch (const Db::Error &e) {
        report(Db::userMessage(e));
    }
}

void FieldBinding::commitOnFocusOut()
{
    m_widget->installEventFilter(this);
}

bool FieldBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::FocusOut && m_pending)
        commit();
    // Never consumes the event, so the widget still gets its focus-out.
    return false;
}

void FieldBinding::report(const QString &message)
{
    QScopedValueRollback reporting(m_reporting, true);
    // Without a widget the dialog has no parent window.
    Dialogs::instance().error(m_widget ? m_widget->window() : nullptr, message);
    keepFocus();
}

void FieldBinding::keepFocus()
{
    // Queued: the focus may be on its way to another control right now.
    if (QWidget *w = m_widget)
        QTimer::singleShot(0, w, [w] {
            w->setFocus(Qt::OtherFocusReason);
            // Selecting the restored text lets the user type over it at once.
            if (auto *e = qobject_cast<QLineEdit *>(w))
                e->selectAll();
        });
}

// ---- the kinds ---------------------------------------------------------------------------

LineEditBinding::LineEditBinding(QLineEdit *edit, DataSet *ds, const QString &field)
    : FieldBinding(edit, ds, field)
{
    // textEdited, unlike textChanged, fires only for user edits, so setText in showValue does not
    // count as a change.
    connect(edit, &QLineEdit::textEdited, this, &LineEditBinding::userChanged);
    connect(edit, &QLineEdit::returnPressed, this, &LineEditBinding::commit);
    commitOnFocusOut();
    // Virtual calls from the base constructor would not reach this class, so each subclass loads
    // at the end of its own constructor.
    load();
}

QLineEdit *LineEditBinding::lineEdit() const { return static_cast<QLineEdit *>(widget()); }

void LineEditBinding::showValue(const Field *field) { lineEdit()->setText(field ? field->displayText() : QString()); }

QVariant LineEditBinding::enteredValue() const { return lineEdit()->text(); }

void LineEditBinding::applyReadOnly(bool on) { lineEdit()->setReadOnly(on); }

void LineEditBinding::configure(const FieldDef &def)
{
    // Only tightens the limit: a form limit of 10 and a field size of 40 keeps 10. It runs on
    // every load.
    if (def.type == FieldType::String && def.size > 0)
        lineEdit()->setMaxLength(qMin(lineEdit()->maxLength(), def.size));
}

DateEditBinding::DateEditBinding(QLineEdit *edit, DataSet *ds, const QString &field)
    : LineEditBinding(edit, ds, field)
{
    // The LineEditBinding constructor's load ran before this class's overrides were active, so it
    // showed plain display text.
    load(); // again, now as a date
}

void DateEditBinding::showValue(const Field *field)
{
    if (!field || field->isNull()) {
        lineEdit()->clear();
        return;
    }
    // A value parseDateTime cannot read is shown as its raw string instead of being cleared.
    const QDateTime dt = Db::parseDateTime(field->value());
    lineEdit()->setText(dt.isValid() ? dt.date().toString(u"yyyy/MM/dd"_s) : field->asString());
}

QVariant DateEditBinding::enteredValue() const
{
    QString s = lineEdit()->text().trimmed();
    if (s.isEmpty())
        return QVariant();
    // Turning dashes into slashes lets the single format accept both separators.
    s.replace(u'-', u'/');
    const QDate d = QDate::fromString(s, u"yyyy/M/d"_s);
    if (!d.isValid())
        throw Db::Error(u"'%1' は有効な日付ではありません。"_s.arg(lineEdit()->text()));
    return Db::dateText(d);
}

CheckBoxBinding::CheckBoxBinding(QCheckBox *box, DataSet *ds, const QString &field)
    : FieldBinding(box, ds, field)
{
    // Only checked and unchecked are offered; a NULL field shows unchecked.
    box->setTristate(false);
    // A click writes at once: userChanged starts the edit and commit writes it and reports a
    // refusal.
    connect(box, &QCheckBox::clicked, this, [this] {
        userChanged();
        commit();
    });
    load();
}

void CheckBoxBinding::showValue(const Field *field)
{
    // Any nonzero integer value shows checked.
    static_cast<QCheckBox *>(widget())->setChecked(field && !field->isNull() && field->value().toLongLong() != 0);
}

QVariant CheckBoxBinding::enteredValue() const { return static_cast<QCheckBox *>(widget())->isChecked(); }

void CheckBoxBinding::applyReadOnly(bool on) { widget()->setEnabled(!on); }

LookupComboBinding::LookupComboBinding(QComboBox *combo, DataSet *ds, const QString &field, DataSet *lookup,
                                       const QString &keyField, const QString &listFields)
    : FieldBinding(combo, ds, field), m_lookup(lookup), m_keyField(keyField),
      m_listFields(listFields.split(u';', Qt::SkipEmptyParts))
{
    // activated fires only on a user choice, not on setCurrentIndex from showValue.
    connect(combo, &QComboBox::activated, this, [this] {
        userChanged();
        commit();
    });
    connect(lookup, &DataSet::rowsChanged, this, &LookupComboBinding::reloadList);
    connect(lookup, &DataSet::rowChanged, this, &LookupComboBinding::reloadList);
    reloadList();
}

QComboBox *LookupComboBinding::combo() const { return static_cast<QComboBox *>(widget()); }

void LookupComboBinding::reloadList()
{
    QComboBox *c = combo();
    if (!c)
        return;
    // Clearing drops the selection, so load at the end selects the field's row again.
    c->clear();
    if (m_lookup && m_lookup->isActive()) {
        const int key = m_lookup->findField(m_keyField);
        QList<int> list;
        // Unknown list field names become -1 and are left out of the text; an unknown key field
        // leaves the list empty through the loop's key >= 0 test.
        for (const QString &f : std::as_const(m_listFields))
            list << m_lookup->findField(f.trimmed());
        for (int pos = 0, n = m_lookup->recordCount(); key >= 0 && pos < n; ++pos) {
            QStringList parts;
            for (int f : std::as_const(list))
                if (f >= 0)
                    parts << m_lookup->valueAt(pos, f).toString();
            // With list fields "Code;Name" and a row holding A1 and Red, the item reads "A1 Red"
            // and carries the row's key as data.
            c->addItem(parts.join(u' '), m_lookup->valueAt(pos, key));
        }
    }
    load();
}

void LookupComboBinding::showValue(const Field *field)
{
    int index = -1;
    const QVariant key = field ? field->value() : QVariant();
    // Keys are compared as strings, so an integer key 5 matches item data "5". The first match
    // wins, and NULL or no match gives index -1, an empty box.
    if (!key.isNull()) {
        const QString k = key.toString();
        for (int i = 0; i < combo()->count() && index < 0; ++i)
            if (combo()->itemData(i).toString() == k)
                index = i;
    }
    combo()->setCurrentIndex(index);
}

QVariant LookupComboBinding::enteredValue() const
{
    // No selection writes NULL.
    return combo()->currentIndex() < 0 ? QVariant() : combo()->currentData();
}

void LookupComboBinding::applyReadOnly(bool on) { widget()->setEnabled(!on); }

MemoBinding::MemoBinding(QPlainTextEdit *edit, DataSet *ds, const QString &field)
    : FieldBinding(edit, ds, field)
{
    // textChanged also fires from setPlainText, which userChanged ignores through m_loading.
    connect(edit, &QPlainTextEdit::textChanged, this, &MemoBinding::userChanged);
    commitOnFocusOut();
    load();
}

void MemoBinding::showValue(const Field *field)
{
    static_cast<QPlainTextEdit *>(widget())->setPlainText(field ? field->asString() : QString());
}

QVariant MemoBinding::enteredValue() const { return static_cast<QPlainTextEdit *>(widget())->toPlainText(); }

void MemoBinding::applyReadOnly(bool on) { static_cast<QPlainTextEdit *>(widget())->setReadOnly(on); }

// ---- EnterMovesFocus ---------------------------------------------------------------------

void EnterMovesFocus::install(QWidget *widget)
{
    // The filter is a child of the widget and is deleted with it.
    widget->installEventFilter(new EnterMovesFocus(widget));
}

void EnterMovesFocus::install(const QList<QWidget *> &widgets)
{
    for (QWidget *w : widgets)
        install(w);
}

bool EnterMovesFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Only plain Enter or Return passes, keypad allowed; with any other modifier the key goes to
    // the widget unchanged.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A Tab press takes the focus where Tab would, honouring the form's tab order.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // Sent straight to the widget's normal Tab handling; this filter sees the Tab press too but
    // lets it through, since it is not Enter.
    QCoreApplication::sendEvent(watched, &tab);
    // Swallowing Enter means a line edit's returnPressed does not fire; the focus moving away
    // commits through focus-out instead.
    return true;
}

// ---- DataNavigator -----------------------------------------------------------------------

DataNavigator::DataNavigator(QWidget *parent) : QWidget(parent)
{
    struct Spec
    {
        Button button;
        const char16_t *text;
        const char16_t *name;
        const char16_t *tip;
    };
    // One entry per single Button, in the order the buttons appear left to right.
    static const Spec specs[] = {
        {First, u"|◀", u"nbFirst", u"先頭レコード"},     {Prior, u"◀", u"nbPrior", u"前のレコード"},
        {Next, u"▶", u"nbNext", u"次のレコード"},         {Last, u"▶|", u"nbLast", u"最終レコード"},
        {Insert, u"+", u"nbInsert", u"レコードの挿入"},   {Delete, u"−", u"nbDelete", u"レコードの削除"},
        {Edit, u"▲", u"nbEdit", u"レコードの編集"},       {Post, u"✓", u"nbPost", u"編集の確定"},
        {Cancel, u"✕", u"nbCancel", u"編集の取消"},       {Refresh, u"↻", u"nbRefresh", u"データの再読込"},
    };
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Spec &s : specs) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf16(s.text));
        b->setObjectName(QString::fromUtf16(s.name));
        b->setToolTip(QString::fromUtf16(s.tip));
        b->setFocusPolicy(Qt::NoFocus); // a click must not take the focus from a control being typed in
        b->setMinimumWidth(28);
        layout->addWidget(b);
        // Pairs kept for visibility, enabling and button().
        m_buttons.append({s.button, b});
        const Button which = s.button;
        connect(b, &QToolButton::clicked, this, [this, which] { click(which); });
    }
    layout->addStretch();
    // No data set yet, so every button starts disabled.
    updateButtons();
}

void DataNavigator::setDataSet(DataSet *ds)
{
    // Drops every connection from the old data set to this navigator.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        connect(ds, &DataSet::stateChanged, this, &DataNavigator::updateButtons);
        connect(ds, &DataSet::afterScroll, this, &DataNavigator::updateButtons);
        connect(ds, &DataSet::rowsChanged, this, &DataNavigator::updateButtons);
    }
    updateButtons();
}

void DataNavigator::setVisibleButtons(Buttons buttons)
{
    m_visible = buttons;
    // Changes visibility only; enabling is left to updateButtons.
    for (const auto &[b, w] : std::as_const(m_buttons))
        w->setVisible(buttons.testFlag(b));
}

QAbstractButton *DataNavigator::button(Button b) const
{
    for (const auto &[which, w] : m_buttons)
        if (which == b)
            return w;
    // Combined values such as Moves or All match no single button.
    return nullptr;
}

void DataNavigator::setMovesWhileEditing(bool on)
{
    m_movesWhileEditing = on;
    updateButtons();
}

void DataNavigator::click(Button b)
{
    DataSet *ds = m_ds;
    if (!ds)
        return;
    bool done = false;
    // done is set only when the switch finishes, so an exception leaving it means clicked is not
    // emitted.
    runGuarded(window(), [&] {
        switch (b) {
        case First: ds->first(); break;
        case Prior: ds->prior(); break;
        case Next: ds->next(); break;
        case Last: ds->last(); break;
        case Insert: ds->insert(); break;
        case Delete:
            // Declining still reaches done = true, so clicked(Delete) is emitted.
            if (Dialogs::instance().confirm(window(), u"レコードを削除しますか？"_s))
                ds->deleteRecord();
            break;
        case Edit: ds->edit(); break;
        case Post: ds->post(); break;
        case Cancel: ds->cancel(); break;
        case Refresh: ds->refresh(); break;
        default: break;
        }
        done = true;
    });
    // Runs whether or not the action succeeded.
    updateButtons();
    if (done)
        emit clicked(b);
}

void DataNavigator::updateButtons()
{
    DataSet *ds = m_ds;
    const DataSet::State state = ds ? ds->state() : DataSet::Inactive;
    const bool browse = state == DataSet::Browse;
    const bool editing = state == DataSet::Edit || state == DataSet::Insert;
    const bool writable = ds && ds->isWritable();
    const int count = ds ? ds->recordCount() : 0;
    const int pos = ds ? ds->recNo() : -1;
    Buttons on;
    if (browse || (editing && m_movesWhileEditing)) {
        // With 5 records, position 0 disables First and Prior and position 4 disables Next and
        // Last; with no records pos < count - 1 is false.
        on.setFlag(First, pos > 0);
        on.setFlag(Prior, pos > 0);
        on.setFlag(Next, pos >= 0 && pos < count - 1);
        on.setFlag(Last, pos >= 0 && pos < count - 1);
        on.setFlag(Insert, writable);
        on.setFlag(Delete, writable && count > 0);
        // Edit is offered only in Browse, not while already editing.
        on.setFlag(Edit, writable && count > 0 && browse);
        on.setFlag(Refresh);
    }
    // In Edit or Insert these three are on whatever the writability or setMovesWhileEditing.
    if (editing)
        on |= Delete | Post | Cancel;
    for (const auto &[b, w] : std::as_const(m_buttons))
        w->setEnabled(on.testFlag(b));
}
