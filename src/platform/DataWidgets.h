#pragma once
// Controls bound to a field of a DataSet, a record navigator, and Enter moving to the next field.
//
// A binding attaches to a widget that already exists (made in a .ui file, keeping its name) and
// becomes its child. Filling the widget from the record never starts an edit; the user's first
// change puts the data set into Edit, and the value is written when the user leaves the control
// (Enter, focus out) or, at the latest, when the record is posted.
#include <QPointer>
#include <QWidget>

class DataSet;
class Field;
struct FieldDef;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

class FieldBinding : public QObject
{
    Q_OBJECT
public:
    ~FieldBinding() override;

    QWidget *widget() const { return m_widget; }
    DataSet *dataSet() const { return m_ds; }
    QString fieldName() const { return m_field; }

    // Read-only controls show the field but never change it; calculated and read-only fields,
    // and query data sets, are read-only whatever this says.
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }

    // True while the control holds a change not yet written into the record.
    bool isPending() const { return m_pending; }
    // Shows the field of the current record, dropping a pending change.
    void load();
    // Writes a pending change into the record. A value the field refuses throws Db::Error, the
    // control shows the record's value again and the focus stays in (returns to) it.
    void updateRecord();

protected:
    FieldBinding(QWidget *widget, DataSet *ds, const QString &field);

    // field is null while the data set is closed or has no such field.
    virtual void showValue(const Field *field) = 0;
    virtual QVariant enteredValue() const = 0; // may throw Db::Error
    virtual void applyReadOnly(bool on) = 0;
    virtual void configure(const FieldDef &) {}

    bool isLoading() const { return m_loading; }
    // The user changed the control: the record goes into Edit and the change is pending.
    void userChanged();
    // Writes now; a refused value is shown in the error box and the focus kept.
    void commit();
    // Writes on focus out.
    void commitOnFocusOut();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setWidgetReadOnly(bool on);
    void report(const QString &message);
    void keepFocus();

    QPointer<QWidget> m_widget;
    QPointer<DataSet> m_ds;
    QString m_field;
    bool m_readOnly = false;
    bool m_widgetReadOnly = false; // as last applied; controls start writable
    bool m_pending = false;
    bool m_loading = false;
    bool m_starting = false;  // our own edit() call is running
    bool m_writing = false;   // our own setValue() is running
    bool m_reporting = false; // the error box is up
};

// A single-line edit showing the field's display text; the field size limits its length.
class LineEditBinding : public FieldBinding
{
    Q_OBJECT
public:
    LineEditBinding(QLineEdit *edit, DataSet *ds, const QString &field);
    QLineEdit *lineEdit() const;

protected:
    void showValue(const Field *field) override;
    QVariant enteredValue() const override;
    void applyReadOnly(bool on) override;
    void configure(const FieldDef &def) override;
};

// A date typed as yyyy/MM/dd (also yyyy-MM-dd, without leading zeros); empty is NULL.
// Written as the text "YYYY-MM-DD".
class DateEditBinding : public LineEditBinding
{
    Q_OBJECT
public:
    DateEditBinding(QLineEdit *edit, DataSet *ds, const QString &field);

protected:
    void showValue(const Field *field) override;
    QVariant enteredValue() const override;
    void configure(const FieldDef &) override {}
};

// A check box writing 1/0 when clicked; NULL shows unchecked.
class CheckBoxBinding : public FieldBinding
{
    Q_OBJECT
public:
    CheckBoxBinding(QCheckBox *box, DataSet *ds, const QString &field);

protected:
    void showValue(const Field *field) override;
    QVariant enteredValue() const override;
    void applyReadOnly(bool on) override;
};

// A drop-down list of the rows of a lookup data set: shows the list text of the row whose key
// equals the field and writes the chosen row's key. listFields "A;B" shows both, space-separated.
class LookupComboBinding : public FieldBinding
{
    Q_OBJECT
public:
    LookupComboBinding(QComboBox *combo, DataSet *ds, const QString &field, DataSet *lookup,
                       const QString &keyField, const QString &listFields);
    // Reads the lookup rows again (done by itself when the lookup data set changes).
    void reloadList();

protected:
    void showValue(const Field *field) override;
    QVariant enteredValue() const override;
    void applyReadOnly(bool on) override;

private:
    QComboBox *combo() const;
    QPointer<DataSet> m_lookup;
    QString m_keyField;
    QStringList m_listFields;
};

// A multi-line text.
class MemoBinding : public FieldBinding
{
    Q_OBJECT
public:
    MemoBinding(QPlainTextEdit *edit, DataSet *ds, const QString &field);

protected:
    void showValue(const Field *field) override;
    QVariant enteredValue() const override;
    void applyReadOnly(bool on) override;
};

// Enter or Return in a watched control moves the focus on, as Tab would; the key itself is
// swallowed. Barcode scanners end their input with Enter.
class EnterMovesFocus : public QObject
{
    Q_OBJECT
public:
    static void install(QWidget *widget);
    static void install(const QList<QWidget *> &widgets);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

// Buttons that move through a data set and edit it; each is enabled by the data set's state.
class DataNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button {
        First = 0x1, Prior = 0x2, Next = 0x4, Last = 0x8, Insert = 0x10,
        Delete = 0x20, Edit = 0x40, Post = 0x80, Cancel = 0x100, Refresh = 0x200,
        Moves = First | Prior | Next | Last,
        All = 0x3ff
    };
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)

    explicit DataNavigator(QWidget *parent = nullptr);

    void setDataSet(DataSet *ds);
    DataSet *dataSet() const { return m_ds; }
    void setVisibleButtons(Buttons buttons);
    Buttons visibleButtons() const { return m_visible; }
    QAbstractButton *button(Button b) const;
    // Moves, insert and refresh stay enabled while a record is edited; they post the change
    // (or drop an unchanged edit) first. Off: only delete, post and cancel while editing.
    void setMovesWhileEditing(bool on);
    // Runs a button's action as a click does.
    void click(Button b);

signals:
    // After the button's action has run without error.
    void clicked(DataNavigator::Button button);

private:
    void updateButtons();
    QPointer<DataSet> m_ds;
    QList<QPair<Button, QToolButton *>> m_buttons;
    Buttons m_visible = All;
    bool m_movesWhileEditing = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataNavigator::Buttons)
