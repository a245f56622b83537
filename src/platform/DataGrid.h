#pragma once
// A table view over a data set: rows read as they come into view, display labels as titles,
// check boxes for Boolean fields, the current row kept in step with the data set's current
// record, sorting by a click on a title (ascending, descending, back to the stored order), and
// an optional footer that shows the number of rows under one column. Unless read-only, cells are
// edited in place: the record goes into edit, and the grid posts it when it leaves the row.
#include "platform/DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <functional>

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(DataSet *ds = nullptr, QObject *parent = nullptr);

    void setDataSet(DataSet *ds);
    DataSet *dataSet() const { return m_ds; }
    // The fields shown, in order; every field of the data set when empty.
    void setColumns(const QStringList &fields);
    void setTitle(const QString &field, const QString &title);
    int fieldAt(int column) const;   // -1 when out of range
    int columnOf(const QString &field) const;
    // The row of the current record; a record being inserted has a row of its own until it is
    // posted or cancelled. -1 when there is none.
    int currentRow() const;
    // Makes the record of a row the current one; a record being edited or inserted is posted
    // first (dropped when unchanged). Throws Db::Error when the post is refused.
    void selectRow(int row);
    // Unless the model is read-only, check-box and text cells put the record in edit and change
    // their field; the grid posts the change when it leaves the row.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    void reset();
    void recordChanged(int pos);
    void rowChanged(int row);
    int rowOf(int pos) const;
    QVariant valueAt(int row, int field) const;
    const FieldDef *def(int column) const;

    QPointer<DataSet> m_ds;
    QStringList m_fields;
    QHash<QString, QString> m_titles;
    QVector<int> m_columns; // field index of each column
    bool m_readOnly = true;
    int m_insertRow = -1;
};

class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataSet(DataSet *ds);
    DataSet *dataSet() const { return m_model->dataSet(); }
    DataSetModel *dataModel() const { return m_model; }
    void setColumns(const QStringList &fields) { m_model->setColumns(fields); }
    void setTitle(const QString &field, const QString &title) { m_model->setTitle(field, title); }
    void setReadOnly(bool on) { m_model->setReadOnly(on); }

    // Sorting by a click on a column title; the data set's own order comes back on the third click.
    void setSortable(bool on);
    // The number of rows in a footer under the column of this field; empty for no footer.
    void setFooterCount(const QString &field);
    QString footerText() const;
    // Cell editors of these fields take no input-method composition (numbers, codes).
    void setInputMethodOff(const QStringList &fields) { m_noInputMethod = fields; }
    // What Enter or Return does in the grid, also in a cell editor once its value is written;
    // none: what the view does.
    void setEnterAction(std::function<void()> action) { m_enterAction = std::move(action); }

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusOutEvent(QFocusEvent *e) override;
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool postPending();
    void followDataSet(int column = -1);
    void titleClicked(int column);
    void placeFooter();

    DataSetModel *m_model = nullptr;
    QString m_storedOrder;
    QString m_sortField;
    int m_sortStep = 0; // 0 stored order, 1 ascending, 2 descending
    bool m_following = false;
    QString m_footerField;
    class Footer;
    Footer *m_footer = nullptr;
    class Delegate;
    QStringList m_noInputMethod;
    std::function<void()> m_enterAction;
    QMetaObject::Connection m_scroll;
    bool m_placing = false;
};
