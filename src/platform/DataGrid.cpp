/*
 * Binds a DataSet to a QTableView through DataSetModel and DataGrid. DataSetModel maps grid rows
 * to data-set positions, with one extra row for a record being inserted, and maps columns to field
 * indexes. DataGrid keeps the view's current cell and the data set's current record in step in
 * both directions. Its currentChanged moves the data set after posting or dropping a pending
 * record, and afterScroll moves the view back; m_following stops each move from echoing the other.
 * Typed values reach the record through setData, an updater registered with the data set, and
 * Enter in an open cell. Read failures are reported once per window opening, through a queued
 * readFailed.
 */
#include "platform/DataGrid.h"

#include "platform/Dialogs.h"
#include "platform/FieldFocus.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- model

DataSetModel::DataSetModel(DataSet *ds, QObject *parent) : QAbstractTableModel(parent) { setDataSet(ds); }

void DataSetModel::setDataSet(DataSet *ds)
{
    // m_ds is a QPointer, so a data set that was already destroyed reads as null here and is
    // skipped.
    if (m_ds)
        m_ds->disconnect(this);
    // Each of the connections below maps one data-set signal onto a model reset, a repaint of one
    // row, or a move of the row indicator.
    m_ds = ds;
    if (ds) {
        // A change to the set of rows lays the whole table out again. A change to one record
        // repaints only its row, after recordChanged has shifted it past the insert row.
        connect(ds, &DataSet::rowsChanged, this, &DataSetModel::reset);
        connect(ds, &DataSet::rowChanged, this, &DataSetModel::recordChanged);
        // The current record's values come from its edit buffer while it is edited.
        connect(ds, &DataSet::fieldChanged, this, [this] { rowChanged(currentRow()); });
        connect(ds, &DataSet::stateChanged, this, &DataSetModel::stateChanged);
        connect(ds, &DataSet::afterScroll, this, &DataSetModel::moveIndicator);
    }
    // The reset runs for null too, so a model cleared of its data set reports no columns and no
    // rows.
    reset();
}

// The row layout depends on m_inserting as it stood at the last reset. When the data set closes,
// or its insert state no longer matches that, the rows are laid out again; otherwise only the
// current row and the indicator repaint. Example: insert() turns insertRow() from -1 to a position
// while m_inserting is still false, so the model resets and gains a row.
void DataSetModel::stateChanged()
{
    // A record being inserted adds a row, and its post or cancel takes that row away.
    if (!m_ds->isActive() || (insertRow() >= 0) != m_inserting) {
        reset();
        return;
    }
    rowChanged(currentRow());
    moveIndicator();
}

// Rebuilds the column map between beginResetModel and endResetModel, so views see the new columns
// and row count only once the map and m_inserting agree.
void DataSetModel::reset()
{
    beginResetModel();
    m_columns.clear();
    if (m_ds) {
        // An empty list shows every field in data-set order. Otherwise listed names the data set
        // lacks are skipped, so a list of A, Missing, B gives two columns.
        if (m_fields.isEmpty()) {
            for (int i = 0; i < m_ds->fieldCount(); ++i)
                m_columns << i;
        } else {
            for (const QString &f : std::as_const(m_fields)) {
                const int i = m_ds->findField(f);
                if (i >= 0)
                    m_columns << i;
            }
        }
    }
    // Set only here, so rowCount, positionOfRow and recordChanged keep using the layout the view
    // was last told about until the next reset.
    m_inserting = insertRow() >= 0;
    // Row numbers may stand for other records after a reset, so the old indicator row is
    // forgotten, and moveIndicator marks the current row afresh.
    m_indicatorRow = -1;
    endResetModel();
    moveIndicator();
}

// The data set's insert position while a record is being inserted; -1 when nothing is inserted, or
// when the data set is missing or closed.
int DataSetModel::insertRow() const { return m_ds && m_ds->isActive() ? m_ds->insertPos() : -1; }

// While inserting, the current row is the insert row rather than recNo(), which still refers to
// the record that was current when the insert began.
int DataSetModel::currentRow() const
{
    if (!m_ds || !m_ds->isActive())
        return -1;
    const int ins = insertRow();
    return ins >= 0 ? ins : m_ds->recNo();
}

// Rows above the insert row keep their number, the insert row has no position, and rows below move
// up by one. With an insert row at 2: rows 0 and 1 map to 0 and 1, row 2 maps to -1, and row 5
// maps to 4.
int DataSetModel::positionOfRow(int row) const
{
    const int ins = m_inserting ? insertRow() : -1;
    if (ins < 0 || row < ins)
        return row;
    return row == ins ? -1 : row - 1;
}

// The reverse of positionOfRow for a data-set position. With an insert row at 2, position 2
// repaints row 3.
void DataSetModel::recordChanged(int pos)
{
    const int ins = m_inserting ? insertRow() : -1;
    rowChanged(ins >= 0 && pos >= ins ? pos + 1 : pos);
}

// Rows outside the current layout are ignored, and that covers -1 from a closed data set.
void DataSetModel::rowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Turning editing on clears read-only. Turning it off leaves m_readOnly as it is, so check boxes
// stay writable.
void DataSetModel::setEditable(bool on)
{
    m_editable = on;
    if (on)
        m_readOnly = false;
}

void DataSetModel::setRowIndicator(bool on)
{
    m_indicator = on;
    m_indicatorRow = -1;
    moveIndicator();
}

// Repaints the vertical header of both the old and the new indicator row, so the mark moves
// without a full header repaint. Rows that no longer exist are skipped.
void DataSetModel::moveIndicator()
{
    if (!m_indicator)
        return;
    const int old = m_indicatorRow;
    m_indicatorRow = currentRow();
    const int n = rowCount();
    for (int r : {old, m_indicatorRow})
        if (r >= 0 && r < n)
            emit headerDataChanged(Qt::Vertical, r, r);
}

void DataSetModel::setColumns(const QStringList &fields)
{
    m_fields = fields;
    reset();
}

// Titles are keyed by lower-cased field name, in step with findField's case-insensitive lookup.
// The header repaints only when the field is shown.
void DataSetModel::setTitle(const QString &field, const QString &title)
{
    m_titles.insert(field.toLower(), title);
    const int c = columnOf(field);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

int DataSetModel::fieldAt(int column) const { return column >= 0 && column < m_columns.size() ? m_columns[column] : -1; }

// Gives -1 for a field that is not in the data set, and for a field no column shows.
int DataSetModel::columnOf(const QString &field) const
{
    const int f = m_ds ? m_ds->findField(field) : -1;
    return f < 0 ? -1 : int(m_columns.indexOf(f));
}

// Null for a column out of range, or when no data set is attached.
const FieldDef *DataSetModel::def(int column) const
{
    const int f = fieldAt(column);
    return f < 0 || !m_ds ? nullptr : &m_ds->fieldDefs().at(f);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A child index has no rows, since the table is flat. One extra row is counted while an insert
    // is laid out.
    return parent.isValid() || !m_ds ? 0 : m_ds->recordCount() + (m_inserting ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QString DataSetModel::unreadableText() { return u"（読み込めません）"_s; }

// Only the display, edit and check-state roles of a real field take the guarded path. Other roles
// go straight to readData, which reads no record values for them.
QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    const FieldDef *d = def(index.column());
    if (!d || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole))
        return readData(index, role);
    const bool check = d->type == FieldType::Boolean;
    // An unreadable cell shows a partly checked box for a Boolean field and the placeholder text
    // for any other field, never both.
    const auto unreadable = [&]() -> QVariant {
        if (role == Qt::CheckStateRole)
            return check ? QVariant(Qt::PartiallyChecked) : QVariant();
        return check ? QVariant() : QVariant(unreadableText());
    };
    // A cause the data set recorded while reading the list is reported before any cell is read,
    // and at most once until forgetFailureTold.
    if (!m_failureTold && !m_ds->unreadableCause().isEmpty()) {
        // Rows were left unread when the list was read: said as the list is first shown.
        m_failureTold = true;
        emit readFailed(u"一覧の一部の行を読み込めませんでした。\n"_s + m_ds->unreadableCause());
    }
    // A position the data set already marks unreadable skips both attempts. Otherwise readData is
    // tried at most twice, and an exception is reported only when nothing has been reported yet.
    const int pos = positionOfRow(index.row());
    // A second try: the read that failed may have read this row before it met the failure.
    for (int attempt = 0; attempt < 2 && !m_ds->unreadable(pos); ++attempt) {
        try {
            return readData(index, role);
        } catch (const std::exception &e) {
            if (!m_failureTold) {
                m_failureTold = true;
                emit readFailed(u"一覧の一部の行を読み込めませんでした。\n"_s + Db::userMessage(e));
            }
        }
    }
    return unreadable();
}

// Nothing is caught here: a row that cannot be read throws to the caller. The insert row, at
// position -1, shows the current field value, which comes from the edit buffer while inserting.
QVariant DataSetModel::readData(const QModelIndex &index, int role) const
{
    const FieldDef *d = def(index.column());
    if (!d || !index.isValid())
        return {};
    const bool check = d->type == FieldType::Boolean;
    const int f = m_columns[index.column()];
    const int pos = positionOfRow(index.row());
    const auto value = [&] { return pos < 0 ? m_ds->field(f).value() : m_ds->valueAt(pos, f); };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A Boolean field shows no text; its cell is a check box only.
        return check ? QVariant() : QVariant(DataSet::displayText(*d, value()));
    case Qt::CheckStateRole:
        if (!check)
            return {};
        return value().toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        // Numeric types align right. Other types fall back to the view's default alignment.
        if (d->type == FieldType::Integer || d->type == FieldType::SmallInt || d->type == FieldType::Float
            || d->type == FieldType::AutoInc)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

// With the indicator on, every vertical section except the current row shows empty text, so the
// row numbers are replaced by the marks.
QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical && role == Qt::DisplayRole && m_indicator) {
        if (section != currentRow())
            return QString();
        const DataSet::State st = m_ds->state();
        return st == DataSet::Insert ? u"＊"_s : st == DataSet::Edit ? u"✎"_s : u"▶"_s;
    }
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    const FieldDef *d = def(section);
    if (!d)
        return {};
    // A title set through setTitle comes first, then the field's label, then its name.
    const QString title = m_titles.value(d->name.toLower());
    if (!title.isEmpty())
        return title;
    return d->label.isEmpty() ? d->name : d->label;
}

// Nothing is editable when the model, the field or the data set is read-only, or when the field is
// calculated. A Boolean field becomes checkable even on a model that is not editable; a text field
// becomes editable only on an editable model.
Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const FieldDef *d = def(index.column());
    if (!d || m_readOnly || d->readOnly || d->calculated || !m_ds->isWritable())
        return f;
    if (d->type == FieldType::Boolean)
        f |= Qt::ItemIsUserCheckable;
    else if (m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

// Only the role that matches the cell's flags is taken. done is set after every step inside
// runGuarded has run, so true means the value reached the record.
bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const FieldDef *d = def(index.column());
    if (!d)
        return false;
    const bool check = role == Qt::CheckStateRole && (flags(index) & Qt::ItemIsUserCheckable);
    const bool text = role == Qt::EditRole && (flags(index) & Qt::ItemIsEditable);
    if (!check && !text)
        return false;
    const QString name = d->name;
    bool done = false;
    runGuarded(nullptr, [&] {
        // A click on another row posts the pending record and moves there first, so the value
        // lands on the clicked record rather than on the one left behind.
        if (currentRow() != index.row()) {
            // Once posted, a record being inserted stands where its row is, so rows are positions again.
            m_ds->post();
            m_ds->setRecNo(index.row());
        }
        if (m_ds->state() == DataSet::Browse)
            m_ds->edit();
        // A check box sends a Qt::CheckState integer, which is stored as a bool. Text goes to
        // setValue as typed, and the data set converts it.
        m_ds->setValue(name, check ? QVariant(value.toInt() == Qt::Checked) : value);
        done = true;
    });
    return done;
}

// ---- footer

class DataGrid::Footer : public QWidget
{
public:
    // A strip under the viewport in the button colour, which draws the row count right-aligned
    // inside the footer field's column.
    explicit Footer(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is drawn while the footer field is not a shown column.
        const int c = m_grid->m_model->columnOf(m_grid->m_footerField);
        if (c < 0)
            return;
        QPainter p(this);
        QHeaderView *h = m_grid->horizontalHeader();
        const int x = h->sectionViewportPosition(c); // the footer lies right under the viewport
        // The 2 px inset on the left and the 6 px narrower width keep the text off the section
        // borders.
        p.drawText(QRect(x + 2, 0, h->sectionSize(c) - 6, height()), Qt::AlignRight | Qt::AlignVCenter,
                   m_grid->footerText());
    }

private:
    DataGrid *m_grid;
};

// ---- grid

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new DataSetModel(nullptr, this))
{
    // The model is parented to the grid and lives as long as it; setDataSet swaps only the data
    // set under it.
    setModel(m_model);
    // One record at a time; a click on a title sorts and does not select the column.
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    // A model reset loses the view's current cell, so the grid puts it back on the data set's
    // current record and repaints the footer count.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        followDataSet();
        if (m_footer)
            m_footer->update();
    });
    // Said once the paint that met the failure is over.
    connect(m_model, &DataSetModel::readFailed, this,
            [this](const QString &message) { tellError(window(), message); }, Qt::QueuedConnection);
}

// The top-level window is watched so that eventFilter clears the model's failure flag when that
// window is shown. The filter moves with the grid when the grid lands in another window.
void DataGrid::showEvent(QShowEvent *e)
{
    QTableView::showEvent(e);
    // Rows that cannot be read are told once each time the window opens, not on every search,
    // filter or sort that reads the list again.
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
}

// Removes the updater that commits the open cell, so the data set never calls into a destroyed
// grid.
DataGrid::~DataGrid()
{
    if (DataSet *ds = m_model->dataSet())
        ds->removeUpdaters(this);
}

// The old data set is disconnected and its updater removed before the model switches. The sort
// cycle starts again at the stored order.
void DataGrid::setDataSet(DataSet *ds)
{
    if (DataSet *old = m_model->dataSet()) {
        old->disconnect(this);
        old->removeUpdaters(this);
    }
    m_model->setDataSet(ds);
    m_sortStep = 0;
    horizontalHeader()->setSortIndicatorShown(false);
    if (ds) {
        connect(ds, &DataSet::afterScroll, this, &DataGrid::followDataSet);
        // A post from elsewhere (a navigator button) takes the value still being typed in a cell.
        ds->addUpdater(this, [this] { commitEditor(); });
    }
    followDataSet();
}

// Cells open on a double-click, F2 or any typed key only while the grid is editable.
void DataGrid::setEditable(bool on)
{
    m_model->setEditable(on);
    setEditTriggers(on ? DoubleClicked | EditKeyPressed | AnyKeyPressed : NoEditTriggers);
    // Japanese comes from the input method, not as key presses: the grid takes its text.
    setAttribute(Qt::WA_InputMethodEnabled, on);
}

void DataGrid::setRowIndicator(bool on)
{
    m_model->setRowIndicator(on);
    // The row header is made wide enough for the widest mark plus 8 px.
    verticalHeader()->setMinimumWidth(on ? fontMetrics().horizontalAdvance(u"＊"_s) + 8 : 0);
}

// Puts the view's current cell on the data set's current row, in the column the user was in or
// else the last one remembered, and scrolls to it. m_following is held around setCurrentIndex so
// that currentChanged does not move the data set back.
void DataGrid::followDataSet()
{
    DataSet *ds = dataSet();
    if (m_following || !ds || !ds->isActive())
        return;
    const int row = m_model->currentRow();
    // Nothing to do when the row lies outside the layout or the view is already on it.
    if (row < 0 || row >= m_model->rowCount() || (currentIndex().isValid() && currentIndex().row() == row))
        return;
    m_following = true;
    const QModelIndex idx = m_model->index(row, currentIndex().isValid() ? currentIndex().column() : m_column);
    setCurrentIndex(idx);
    scrollTo(idx);
    m_following = false;
}

// True when nothing is pending, or when the pending record was posted or dropped. False when that
// failed, and callers then keep the current record.
bool DataGrid::postPending()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || (ds->state() != DataSet::Edit && ds->state() != DataSet::Insert))
        return true;
    bool ok = false;
    runGuarded(this, [&] {
        // Open editors hand their text to the record first, through the data set's updaters, so
        // the post takes what is still being typed.
        ds->updateRecord();
        // A new record left untouched goes away, as the data set's own moves drop it.
        if (ds->state() == DataSet::Insert && !ds->modified())
            ds->cancel();
        else
            ds->post();
        ok = true;
    });
    return ok;
}

// A move in the view drives the data set: the pending record is posted or dropped first, then the
// data set moves to the position the chosen row now stands for.
void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_column = current.column();
    DataSet *ds = dataSet();
    // Moves made by followDataSet, and moves to the row already current, go no further.
    if (m_following || !ds || !ds->isActive() || !current.isValid() || current.row() == m_model->currentRow())
        return;
    m_following = true;
    // Taken before the post, to tell afterwards whether an insert was posted (one more record) or
    // dropped (same count).
    const int inserted = ds->insertPos();
    const int before = ds->recordCount();
    if (postPending()) {
        // Once posted, a record being inserted stands where its row was, so rows are positions
        // again; dropped, it takes its row with it.
        const bool dropped = inserted >= 0 && ds->recordCount() == before;
        // Example: with an insert at 3 and a click on row 6, a dropped insert takes row 3 away, so
        // the record sits at position 5. A posted insert stays at 3, and position 6 is right as it
        // is.
        const int pos = dropped && current.row() > inserted ? current.row() - 1 : current.row();
        runGuarded(this, [&] { ds->setRecNo(pos); });
    }
    m_following = false;
    // Where the post was refused the data set stays on its record, and so does the grid; a posted
    // insert lays the rows out again, which drops the view's current cell.
    if (m_model->currentRow() != current.row() || !currentIndex().isValid())
        QMetaObject::invokeMethod(this, &DataGrid::followDataSet, Qt::QueuedConnection);
}

void DataGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    // A message box or pop-up over the grid is not leaving it, nor is a cell's own editor.
    const QWidget *to = QApplication::focusWidget();
    // When LeavesTheField(e) holds and focus has not gone to one of the grid's own children, the
    // pending record is posted.
    if (LeavesTheField(e) && !(to && isAncestorOf(to)))
        postPending();
}

// The open cell editor is the visible direct child of the viewport while the view is in
// EditingState; null otherwise.
QWidget *DataGrid::openEditor() const
{
    if (state() != EditingState)
        return nullptr;
    const auto children = viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->isVisible())
            return w;
    return nullptr;
}

void DataGrid::commitEditor()
{
    if (QWidget *editor = openEditor())
        commitData(editor);
}

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A cell of the current record that opens puts the record in edit, before the cell opens:
    // the change of state repaints the row, which fills an open cell again from the record and
    // would drop the typed key or input-method text that opened it.
    DataSet *ds = dataSet();
    // The record is put in edit here only when the cell is editable, it belongs to the current
    // record in Browse, and the trigger is one the grid accepts. Any other cell opens without this
    // step.
    const bool opens = ds && ds->isActive() && state() != EditingState && index.isValid()
                       && index.row() == m_model->currentRow() && ds->state() == DataSet::Browse
                       && (m_model->flags(index) & Qt::ItemIsEditable)
                       && (trigger == AllEditTriggers || (trigger & editTriggers()));
    if (opens) {
        bool editing = false;
        runGuarded(this, [&] {
            ds->edit();
            editing = true;
        });
        // If the data set refused to enter edit, the cell stays closed.
        if (!editing)
            return false;
    }
    if (!QTableView::edit(index, trigger, event)) {
        // If the view then declined to open the cell, an edit begun here with nothing changed is
        // cancelled, and the record returns to Browse.
        if (opens && ds->state() == DataSet::Edit && !ds->modified())
            runGuarded(this, [ds] { ds->cancel(); });
        return false;
    }
    if (QWidget *editor = openEditor()) {
        // The filter lets Enter in the editor commit and close the cell; see eventFilter.
        editor->installEventFilter(this);
        // F2 edits the value in place, the caret after its end; a typed key replaces it.
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && trigger == EditKeyPressed)
            line->end(false);
    }
    return true;
}

// Events of the watched window only clear the failure flag on Show. A key press on any other
// watched object comes from a cell editor: Return or Enter there commits the cell, closes it and
// emits enterPressed, and the editor never sees the key.
bool DataGrid::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_window) {
        if (e->type() == QEvent::Show)
            m_model->forgetFailureTold();
        // When the grid is itself the top-level window, its events go on to the checks below.
        if (watched != this)
            return false;
    }
    if (e->type() == QEvent::KeyPress && watched != this) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *editor = static_cast<QWidget *>(watched);
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit enterPressed();
            return true;
        }
    }
    return QTableView::eventFilter(watched, e);
}

// While no cell is open, the grid itself tells the input method whether it may send text, so that
// composed text can open a cell in inputMethodEvent.
QVariant DataGrid::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled && state() != EditingState)
        return m_model->isEditable() && isEnabled();
    return QTableView::inputMethodQuery(query);
}

void DataGrid::inputMethodEvent(QInputMethodEvent *e)
{
    // Text the input method commits on a cell not yet open opens it with that text, as a typed
    // key does.
    if (m_model->isEditable() && state() != EditingState && !e->commitString().isEmpty()
        && currentIndex().isValid() && edit(currentIndex(), AnyKeyPressed, nullptr)) {
        if (QWidget *editor = openEditor()) {
            // The same event goes to the new editor, so the committed text lands in the cell
            // instead of being lost.
            QApplication::sendEvent(editor, e);
            return;
        }
    }
    QTableView::inputMethodEvent(e);
}

// Key actions run only on an open data set, and always inside runGuarded.
void DataGrid::runKey(const std::function<void(DataSet &)> &action)
{
    DataSet *ds = dataSet();
    if (ds && ds->isActive())
        runGuarded(this, [&] { action(*ds); });
}

// Enter on an editable grid is consumed after the signal, so it never reaches a dialog's default
// button. On a read-only grid it is signalled, and the view handles it as well.
void DataGrid::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_model->isEditable()) {
        emit enterPressed(); // and kept from the dialog's default button
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        emit enterPressed();
    // The editing keys below apply only while the grid is editable and no cell is open; otherwise
    // the view handles the key as usual.
    if (!m_model->isEditable() || state() == EditingState) {
        QTableView::keyPressEvent(e);
        return;
    }
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Insert without Ctrl inserts at the current record. Ctrl+Delete asks first, and deletes only
    // from a data set that has records.
    if (key == Qt::Key_Insert && !ctrl) {
        runKey([](DataSet &ds) { ds.insert(); });
    } else if (key == Qt::Key_Delete && ctrl) {
        runKey([this](DataSet &ds) {
            if (!ds.isEmpty() && Dialogs::instance().confirm(window(), u"レコードを削除しますか？"_s))
                ds.deleteRecord();
        });
    } else if (key == Qt::Key_Escape && dataSet()
               && (dataSet()->state() == DataSet::Edit || dataSet()->state() == DataSet::Insert)) {
        runKey([](DataSet &ds) { ds.cancel(); }); // else Esc is the window's, which may close on it
    } else if (key == Qt::Key_Down && m_model->currentRow() == m_model->rowCount() - 1) {
        // Down on the last row starts a new record, unless that row is a new record still empty.
        runKey([](DataSet &ds) {
            // A new record that is still unmodified is left as it is, so holding Down does not
            // stack up empty records.
            if (ds.state() != DataSet::Insert || ds.modified()) {
                ds.post();
                ds.append();
            }
        });
    } else {
        QTableView::keyPressEvent(e);
    }
}

// Disconnecting before connecting keeps repeated calls from wiring titleClicked twice.
void DataGrid::setSortable(bool on)
{
    horizontalHeader()->setSectionsClickable(on);
    disconnect(horizontalHeader(), &QHeaderView::sectionClicked, this, nullptr);
    if (on)
        connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
}

// Cycles the clicked column through ascending, descending, and the order the data set had before
// the first sort click; a click on another column starts at ascending. Example: three clicks on A
// give A, then A:D, then the saved order with the indicator hidden.
void DataGrid::titleClicked(int column)
{
    DataSet *ds = dataSet();
    const int f = m_model->fieldAt(column);
    if (!ds || !ds->isActive() || f < 0)
        return;
    const FieldDef &d = ds->fieldDefs().at(f);
    if (d.calculated && ds->sql().isEmpty())
        return; // a table is ordered by SQL, which knows nothing of calculated fields
    // A pending record that cannot be posted blocks the sort, since the refresh would read the
    // rows again.
    if (!postPending())
        return;
    // The data set's own order is saved only when the cycle leaves it, so it survives moving from
    // one column to another.
    if (m_sortStep == 0)
        m_storedOrder = ds->indexFieldNames();
    m_sortStep = d.name == m_sortField ? (m_sortStep + 1) % 3 : 1;
    m_sortField = d.name;
    const QString order = m_sortStep == 1 ? d.name : m_sortStep == 2 ? QString(d.name + u":D"_s) : m_storedOrder;
    runGuarded(this, [&] {
        ds->setIndexFieldNames(order);
        ds->refresh();
    });
    horizontalHeader()->setSortIndicatorShown(m_sortStep != 0);
    horizontalHeader()->setSortIndicator(column, m_sortStep == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// An empty field removes the footer. Otherwise one footer is created on first use and repaints on
// every column resize, column move or horizontal scroll, because it draws at the column's viewport
// position.
void DataGrid::setFooterCount(const QString &field)
{
    m_footerField = field;
    if (field.isEmpty()) {
        delete m_footer;
        m_footer = nullptr;
    } else if (!m_footer) {
        m_footer = new Footer(this);
        m_footer->setObjectName(u"footer"_s);
        connect(horizontalHeader(), &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
        connect(horizontalHeader(), &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
        m_footer->show();
    }
    updateGeometries();
}

// Counts the model's rows, the insert row included.
QString DataGrid::footerText() const { return QString::number(m_model->rowCount()); }

// m_placing stops re-entry while the margin and the footer are placed, since a change to the
// viewport margins can lay the view out again.
void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (m_placing)
        return;
    m_placing = true;
    // The table view keeps no bottom margin of its own: the footer takes one line there.
    const QMargins m = viewportMargins();
    const int h = m_footer ? fontMetrics().height() + 6 : 0;
    if (m.bottom() != h)
        setViewportMargins(m.left(), m.top(), m.right(), h);
    if (m_footer) {
        const QRect vp = viewport()->geometry();
        // The footer sits directly under the viewport, in the bottom margin reserved above, and
        // spans the viewport's width.
        m_footer->setGeometry(vp.x(), vp.bottom() + 1, vp.width(), h);
        m_footer->update();
    }
    m_placing = false;
}

// Columns are listed in their visual order, and each item carries its logical index in
// Qt::UserRole, so hiding reaches the right column even after columns were moved.
bool DataGrid::chooseColumns()
{
    QDialog dialog(window());
    dialog.setObjectName(u"GridColumnDialog"_s);
    dialog.setWindowTitle(u"列の選択"_s);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(u"Columns"_s);
    QHeaderView *h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        auto *item = new QListWidgetItem(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), list);
        item->setData(Qt::UserRole, c);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(isColumnHidden(c) ? Qt::Unchecked : Qt::Checked);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (execModal(&dialog) != QDialog::Accepted)
        return false;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        setColumnHidden(item->data(Qt::UserRole).toInt(), item->checkState() != Qt::Checked);
    }
    return true;
}
