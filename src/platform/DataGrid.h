#pragma once
// A table view over a data set: rows read as they come into view, display labels as titles,
// check boxes for Boolean fields, the current row kept in step with the data set's current
// record, sorting by a click on a title (ascending, descending, back to the stored order), and
// an optional footer that shows the number of rows under one column, a dialog that chooses the
// visible columns. An editable grid takes
// typed values into its cells and shows the record being inserted as a row of its own.
#include "platform/DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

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
    // Check-box cells put the record in edit and change their field unless the model is read-only;
    // the grid posts the change when it leaves the row.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    // Text cells take typed values too (implies not read-only).
    void setEditable(bool on);
    bool isEditable() const { return m_editable; }
    // The row header marks the current row: ▶ browsing, ✎ editing, ＊ inserting.
    void setRowIndicator(bool on);

    // While a record is inserted it has a row of its own at its insert position and the rows
    // below it move down by one; otherwise a row is the record of that position.
    int currentRow() const;          // -1 when the data set is closed or empty
    int positionOfRow(int row) const; // -1 for the row of the record being inserted

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // A row the data set cannot read shows unreadableText() (a check box partly checked), and the
    // failure is signalled once, whatever the data set reads afterwards, until
    // forgetFailureTold(): a view asks from inside its paint, where no exception may pass.
    QVariant data(const QModelIndex &index, int role) const override;
    // The same for a pass over the rows (an export): a row that cannot be read throws.
    QVariant readData(const QModelIndex &index, int role) const;
    static QString unreadableText();
    void forgetFailureTold() { m_failureTold = false; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    // Rows could not be read; message says why, in the words of the error box.
    void readFailed(const QString &message) const;

private:
    void reset();
    void recordChanged(int pos);
    void rowChanged(int row);
    void stateChanged();
    void moveIndicator();
    const FieldDef *def(int column) const;
    int insertRow() const;

    QPointer<DataSet> m_ds;
    QStringList m_fields;
    QHash<QString, QString> m_titles;
    QVector<int> m_columns; // field index of each column
    bool m_readOnly = true;
    bool m_editable = false;
    bool m_indicator = false;
    bool m_inserting = false;  // as the rows were last laid out
    int m_indicatorRow = -1;
    mutable bool m_failureTold = false;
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
    // Cells take typed values: a typed key or input-method text replaces a cell's value, F2 edits
    // it in place, a double-click opens it, leaving the row posts it,
    // Insert inserts a record, Down on the last row appends one, Esc cancels the edit and
    // Ctrl+Delete deletes the record after a confirmation.
    void setEditable(bool on);
    void setRowIndicator(bool on);
    using QTableView::edit; // opens the cell of an index, as a double-click does

    // Sorting by a click on a column title; the data set's own order comes back on the third click.
    void setSortable(bool on);
    // The number of rows in a footer under the column of this field; empty for no footer.
    void setFooterCount(const QString &field);
    QString footerText() const;

    // The column dialog: every column with a tick for the shown ones; OK shows the ticked
    // columns and hides the others. False when cancelled.
    bool chooseColumns();

signals:
    // Enter or Return in the grid, after an open cell has handed its value to the record.
    void enterPressed();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void updateGeometries() override;
    void showEvent(QShowEvent *e) override;

private:
    QWidget *openEditor() const;
    void commitEditor();
    void runKey(const std::function<void(DataSet &)> &action);
    bool postPending();
    void followDataSet();
    void titleClicked(int column);
    void placeFooter();

    DataSetModel *m_model = nullptr;
    QString m_storedOrder;
    QString m_sortField;
    int m_sortStep = 0; // 0 stored order, 1 ascending, 2 descending
    bool m_following = false;
    int m_column = 0; // the column to keep when the grid follows the data set
    QString m_footerField;
    class Footer;
    Footer *m_footer = nullptr;
    QMetaObject::Connection m_scroll;
    bool m_placing = false;
    QPointer<QWidget> m_window; // watched for its opening
};
