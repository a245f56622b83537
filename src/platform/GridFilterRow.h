#pragma once
// A filter row for a DataGrid: one entry field above each column, lined up with the column.
// The grid lists the records whose values contain every text typed (case-insensitive for
// Latin letters); an empty field puts no condition. The row drives the filter of the grid's
// table or query data set, so it suits grids whose data set carries no filter of its own.
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class DataGrid;
class QLineEdit;

class GridFilterRow : public QWidget
{
    Q_OBJECT
public:
    // Place the row just above the grid in the form's layout.
    explicit GridFilterRow(DataGrid *grid, QWidget *parent = nullptr);

    // The entry field over the column of this field; nullptr when the grid does not show it.
    QLineEdit *entry(const QString &field) const;
    // Applies the typed texts now instead of after the short pause that follows typing.
    void apply();
    void clear();

    // The filter condition for the texts by field name, with its bound values; empty for none.
    static QString condition(const QHash<QString, QString> &texts, QVariantList *params);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void place();

    QPointer<DataGrid> m_grid;
    // The grid as the events it gets name it: compared without a cast, since the grid may be
    // half destroyed (its own part gone) when the last of them arrive.
    const QObject *m_watched = nullptr;
    QStringList m_fields;            // the field of each grid column
    QList<QLineEdit *> m_entries;    // one per column
    QHash<QString, QString> m_texts; // typed texts by field name
    QString m_applied;
    QVariantList m_appliedParams;
    QTimer m_pause;
};
