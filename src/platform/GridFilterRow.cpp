/*
 * Runs a row of line edits above a DataGrid's columns and turns what is typed into a LIKE filter
 * on the grid's data set. rebuild makes one entry per model column when the column fields change,
 * and place lines each entry up with its header section whenever the header, scroll bar, grid or
 * row moves or resizes. Typing stores the text by field and restarts the pause timer; its timeout
 * or Return calls apply, which builds the condition and sets it on the data set only when it
 * differs from the last one applied.
 */
#include "platform/GridFilterRow.h"

#include "platform/DataGrid.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds of quiet after the last keystroke before the typed texts are applied.
constexpr int kPauseMs = 300;

// A typed text as a LIKE pattern that matches it anywhere, its wildcards taken literally.
QString containsPattern(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first, or the escapes added for % and _ would be doubled too: "5%_a"
    // becomes the pattern "%5\%\_a%".
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u'%' + escaped + u'%';
}

} // namespace

GridFilterRow::GridFilterRow(DataGrid *grid, QWidget *parent) : QWidget(parent), m_grid(grid)
{
    setObjectName(u"filterRow"_s);
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &GridFilterRow::apply);
    QLineEdit probe;
    setFixedHeight(probe.sizeHint().height());

    QAbstractItemModel *model = grid->model();
    connect(model, &QAbstractItemModel::modelReset, this, &GridFilterRow::rebuild);
    connect(model, &QAbstractItemModel::columnsInserted, this, &GridFilterRow::rebuild);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &GridFilterRow::rebuild);
    QHeaderView *header = grid->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &GridFilterRow::place);
    connect(header, &QHeaderView::sectionMoved, this, &GridFilterRow::place);
    connect(header, &QHeaderView::geometriesChanged, this, &GridFilterRow::place);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &GridFilterRow::place);
    m_watched = grid;
    grid->installEventFilter(this);
    rebuild();
}

QLineEdit *GridFilterRow::entry(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return m_entries.at(i);
    return nullptr;
}

QString GridFilterRow::condition(const QHash<QString, QString> &texts, QVariantList *params)
{
    QStringList fields = texts.keys();
    // Sorted because QHash order is arbitrary: the same texts then always give the same condition
    // string, which apply compares with the one last applied.
    fields.sort(Qt::CaseInsensitive);
    QStringList terms;
    for (const QString &f : std::as_const(fields)) {
        const QString text = texts.value(f);
        // An empty text adds no term and no parameter; when every text is empty the condition is
        // an empty string.
        if (text.isEmpty())
            continue;
        // The ESCAPE character matches the backslashes containsPattern puts before literal
        // wildcards.
        terms << Db::quoteIdent(f) + u" LIKE ? ESCAPE '\\'"_s;
        params->append(containsPattern(text));
    }
    return terms.join(u" AND "_s);
}

void GridFilterRow::apply()
{
    m_pause.stop();
    DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!ds)
        return;
    QVariantList params;
    const QString where = condition(m_texts, &params);
    // Nothing is reset or refreshed when the filter is unchanged, for example on Return right
    // after the pause timer already applied the same texts.
    if (where == m_applied && params == m_appliedParams)
        return;
    m_applied = where;
    m_appliedParams = params;
    runGuarded(window(), [ds, &where, &params] {
        ds->setFilter(where, params);
        if (ds->isActive()) {
            ds->post();
            ds->refresh();
        }
    });
}

void GridFilterRow::clear()
{
    m_texts.clear();
    for (QLineEdit *e : std::as_const(m_entries))
        e->clear();
    apply();
}

void GridFilterRow::rebuild()
{
    if (!m_grid)
        return;
    DataSetModel *model = m_grid->dataModel();
    QStringList fields;
    for (int c = 0; c < model->columnCount(); ++c) {
        // A column with no field gets an empty name, so its entry never matches a field in the
        // data set.
        const int f = model->fieldAt(c);
        fields << (f >= 0 ? model->dataSet()->fieldDefs().at(f).name : QString());
    }
    // A refresh resets the model too: keep the fields, and the one being typed in, when the
    // columns stay the same.
    if (fields != m_fields) {
        // Entries are remade only when the column list changes; typed texts live on in m_texts, so
        // an entry made again for the same field gets its text back.
        qDeleteAll(m_entries);
        m_entries.clear();
        m_fields = fields;
        for (const QString &field : std::as_const(m_fields)) {
            auto *e = new QLineEdit(this);
            e->setObjectName(u"filter_"_s + field);
            e->setText(m_texts.value(field));
            // Calculated fields have no column to compare with.
            const int f = model->dataSet() ? model->dataSet()->findField(field) : -1;
            // Disabled when the field is not found or is calculated, so it never adds a term.
            e->setEnabled(f >= 0 && !model->dataSet()->fieldDefs().at(f).calculated);
            // textEdited, unlike textChanged, does not fire for setText or clear, so filling an
            // entry in rebuild or clear does not start the pause.
            connect(e, &QLineEdit::textEdited, this, [this, field](const QString &text) {
                m_texts.insert(field, text);
                m_pause.start();
            });
            connect(e, &QLineEdit::returnPressed, this, &GridFilterRow::apply);
            m_entries << e;
        }
    }
    place();
}

void GridFilterRow::place()
{
    if (!m_grid)
        return;
    QHeaderView *header = m_grid->horizontalHeader();
    // Lined up with the grid's cells: the viewport starts after the frame and the row header.
    const int left = m_grid->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    for (int c = 0; c < m_entries.size(); ++c) {
        QLineEdit *e = m_entries.at(c);
        // A column scrolled partly out of view keeps only its visible part.
        int x = left + header->sectionViewportPosition(c);
        int w = header->sectionSize(c);
        // Example: left 20, section position -30, size 100 gives x -10, so the entry is cut to
        // width 70 starting at x 20.
        if (x < left) {
            w -= left - x;
            x = left;
        }
        // A hidden column, or one scrolled fully out of view, has its entry hidden rather than
        // given a zero or negative width.
        if (m_grid->isColumnHidden(c) || w <= 0) {
            e->hide();
            continue;
        }
        e->setGeometry(x, 0, w, height());
        e->show();
    }
}

bool GridFilterRow::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type t = e->type();
    // Compared with m_watched, not m_grid, so the grid's own events still match while it is being
    // destroyed.
    if ((t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show) && watched == m_watched)
        place();
    return QWidget::eventFilter(watched, e);
}

void GridFilterRow::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    place();
}
