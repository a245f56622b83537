#include "platform/DataGrid.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {
// A changed record is posted, an untouched one dropped (a new row left empty goes away).
void finishEdit(DataSet &ds)
{
    if (ds.state() != DataSet::Edit && ds.state() != DataSet::Insert)
        return;
    ds.updateRecord();
    if (ds.modified())
        ds.post();
    else
        ds.cancel();
}
} // namespace

// ---- model

DataSetModel::DataSetModel(DataSet *ds, QObject *parent) : QAbstractTableModel(parent) { setDataSet(ds); }

void DataSetModel::setDataSet(DataSet *ds)
{
    if (m_ds)
        m_ds->disconnect(this);
    m_ds = ds;
    if (ds) {
        connect(ds, &DataSet::rowsChanged, this, &DataSetModel::reset);
        connect(ds, &DataSet::rowChanged, this, &DataSetModel::recordChanged);
        // The current record's values come from its edit buffer while it is edited.
        connect(ds, &DataSet::fieldChanged, this, [this] { rowChanged(currentRow()); });
        connect(ds, &DataSet::stateChanged, this, [this] {
            // A record being inserted comes and goes as a row of its own.
            if (!m_ds->isActive() || m_ds->insertPos() != m_insertRow)
                reset();
            else
                rowChanged(currentRow());
        });
    }
    reset();
}

void DataSetModel::reset()
{
    beginResetModel();
    m_insertRow = m_ds ? m_ds->insertPos() : -1;
    m_columns.clear();
    if (m_ds) {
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
    endResetModel();
}

void DataSetModel::rowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataSetModel::recordChanged(int pos) { rowChanged(rowOf(pos)); }

int DataSetModel::rowOf(int pos) const { return m_insertRow >= 0 && pos >= m_insertRow ? pos + 1 : pos; }

int DataSetModel::currentRow() const
{
    if (!m_ds || !m_ds->isActive())
        return -1;
    return m_insertRow >= 0 ? m_insertRow : m_ds->recNo();
}

void DataSetModel::selectRow(int row)
{
    if (!m_ds || row == currentRow())
        return;
    const int inserted = m_insertRow;
    const int before = m_ds->recordCount();
    finishEdit(*m_ds);
    // Rows below a new record move up one when it was dropped instead of written.
    const bool dropped = inserted >= 0 && m_ds->recordCount() == before;
    m_ds->setRecNo(dropped && row > inserted ? row - 1 : row);
}

QVariant DataSetModel::valueAt(int row, int field) const
{
    if (m_insertRow < 0 || row < m_insertRow)
        return m_ds->valueAt(row, field);
    if (row == m_insertRow)
        return m_ds->field(field).value();
    return m_ds->valueAt(row - 1, field);
}

void DataSetModel::setColumns(const QStringList &fields)
{
    m_fields = fields;
    reset();
}

void DataSetModel::setTitle(const QString &field, const QString &title)
{
    m_titles.insert(field.toLower(), title);
    const int c = columnOf(field);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

int DataSetModel::fieldAt(int column) const { return column >= 0 && column < m_columns.size() ? m_columns[column] : -1; }

int DataSetModel::columnOf(const QString &field) const
{
    const int f = m_ds ? m_ds->findField(field) : -1;
    return f < 0 ? -1 : int(m_columns.indexOf(f));
}

const FieldDef *DataSetModel::def(int column) const
{
    const int f = fieldAt(column);
    return f < 0 || !m_ds ? nullptr : &m_ds->fieldDefs().at(f);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_ds ? 0 : m_ds->recordCount() + (m_insertRow >= 0 ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    const FieldDef *d = def(index.column());
    if (!d || !index.isValid())
        return {};
    const bool check = d->type == FieldType::Boolean;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return check ? QVariant() : QVariant(DataSet::displayText(*d, valueAt(index.row(), m_columns[index.column()])));
    case Qt::CheckStateRole:
        if (!check)
            return {};
        return valueAt(index.row(), m_columns[index.column()]).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (d->type == FieldType::Integer || d->type == FieldType::SmallInt || d->type == FieldType::Float
            || d->type == FieldType::AutoInc)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    const FieldDef *d = def(section);
    if (!d)
        return {};
    const QString title = m_titles.value(d->name.toLower());
    if (!title.isEmpty())
        return title;
    return d->label.isEmpty() ? d->name : d->label;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const FieldDef *d = def(index.column());
    if (!d || m_readOnly || d->readOnly || d->calculated || !m_ds->sql().isEmpty())
        return f;
    return f | (d->type == FieldType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const FieldDef *d = def(index.column());
    if (!d)
        return false;
    QVariant v;
    if (role == Qt::CheckStateRole && (flags(index) & Qt::ItemIsUserCheckable))
        v = value.toInt() == Qt::Checked;
    else if (role == Qt::EditRole && (flags(index) & Qt::ItemIsEditable))
        v = value;
    else
        return false;
    if (role == Qt::EditRole && value.toString() == data(index, Qt::EditRole).toString())
        return true; // an editor left unchanged starts no edit
    const QString name = d->name;
    bool done = false;
    runGuarded(nullptr, [&] {
        selectRow(index.row());
        if (m_ds->state() == DataSet::Browse)
            m_ds->edit();
        m_ds->setValue(name, v);
        done = true;
    });
    return done;
}

// ---- footer

class DataGrid::Footer : public QWidget
{
public:
    explicit Footer(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const int c = m_grid->m_model->columnOf(m_grid->m_footerField);
        if (c < 0)
            return;
        QPainter p(this);
        QHeaderView *h = m_grid->horizontalHeader();
        const int x = h->sectionViewportPosition(c); // the footer lies right under the viewport
        p.drawText(QRect(x + 2, 0, h->sectionSize(c) - 6, height()), Qt::AlignRight | Qt::AlignVCenter,
                   m_grid->footerText());
    }

private:
    DataGrid *m_grid;
};

// ---- cell editors

// Text editors as long as the field allows, without input-method composition where asked.
class DataGrid::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        const int f = m_grid->m_model->fieldAt(index.column());
        DataSet *ds = m_grid->dataSet();
        if (!editor || f < 0 || !ds)
            return editor;
        const FieldDef &d = ds->fieldDefs().at(f);
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && d.type == FieldType::String && d.size > 0)
            line->setMaxLength(d.size);
        if (m_grid->m_noInputMethod.contains(d.name, Qt::CaseInsensitive))
            editor->setAttribute(Qt::WA_InputMethodEnabled, false);
        return editor;
    }

private:
    DataGrid *m_grid;
};

// ---- grid

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new DataSetModel(nullptr, this))
{
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // One record at a time; a click on a title sorts and does not select the column.
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        followDataSet();
        if (m_footer)
            m_footer->update();
    });
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataSet(DataSet *ds)
{
    if (DataSet *old = m_model->dataSet())
        old->disconnect(this);
    m_model->setDataSet(ds);
    m_sortStep = 0;
    horizontalHeader()->setSortIndicatorShown(false);
    if (ds)
        connect(ds, &DataSet::afterScroll, this, [this] { followDataSet(); });
    followDataSet();
}

void DataGrid::followDataSet(int column)
{
    DataSet *ds = dataSet();
    if (m_following || !ds || !ds->isActive())
        return;
    const int row = m_model->currentRow();
    if (row < 0 || row >= m_model->rowCount() || (currentIndex().isValid() && currentIndex().row() == row))
        return;
    m_following = true;
    const QModelIndex idx = m_model->index(row, std::max(0, column >= 0 ? column : currentIndex().column()));
    setCurrentIndex(idx);
    scrollTo(idx);
    m_following = false;
}

bool DataGrid::postPending()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || (ds->state() != DataSet::Edit && ds->state() != DataSet::Insert))
        return true;
    bool ok = false;
    runGuarded(this, [&] {
        finishEdit(*ds);
        ok = true;
    });
    return ok;
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    DataSet *ds = dataSet();
    if (m_following || !ds || !ds->isActive() || !current.isValid() || current.row() == m_model->currentRow())
        return;
    m_following = true;
    runGuarded(this, [&] { m_model->selectRow(current.row()); });
    m_following = false;
    // Where the post was refused the data set stays on its record, and so does the grid; where
    // rows were read again the grid finds its record anew.
    const int column = current.column();
    if (!currentIndex().isValid() || currentIndex().row() != m_model->currentRow())
        QMetaObject::invokeMethod(this, [this, column] { followDataSet(column); }, Qt::QueuedConnection);
}

void DataGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    // A message box or pop-up over the grid, or a cell editor in it, is not leaving it.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason
        && !isAncestorOf(QApplication::focusWidget()))
        postPending();
}

void DataGrid::keyPressEvent(QKeyEvent *e)
{
    if (m_enterAction && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // An open editor hands its value over first and then comes back through closeEditor.
        if (state() != EditingState)
            m_enterAction();
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The delegate ends an editor with SubmitModelCache on Enter or Return only.
    const bool enter = hint == QAbstractItemDelegate::SubmitModelCache && m_enterAction;
    QTableView::closeEditor(editor, enter ? QAbstractItemDelegate::NoHint : hint);
    if (enter)
        m_enterAction();
}

void DataGrid::setSortable(bool on)
{
    horizontalHeader()->setSectionsClickable(on);
    disconnect(horizontalHeader(), &QHeaderView::sectionClicked, this, nullptr);
    if (on)
        connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
}

void DataGrid::titleClicked(int column)
{
    DataSet *ds = dataSet();
    const int f = m_model->fieldAt(column);
    if (!ds || !ds->isActive() || f < 0)
        return;
    const FieldDef &d = ds->fieldDefs().at(f);
    if (d.calculated && ds->sql().isEmpty())
        return; // a table is ordered by SQL, which knows nothing of calculated fields
    if (!postPending())
        return;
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

QString DataGrid::footerText() const { return QString::number(m_model->rowCount()); }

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
        m_footer->setGeometry(vp.x(), vp.bottom() + 1, vp.width(), h);
        m_footer->update();
    }
    m_placing = false;
}
