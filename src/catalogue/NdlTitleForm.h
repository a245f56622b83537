#pragma once
// What the two national-library title-search screens share: the title, author and publisher
// fields (Enter moves between them), the search that lists the hits in the local work table
// wk, the grid over wk with a filter row, and the hit's book page opened in the browser.
#include <QDialog>
#include <QString>

class DataGrid;
class DataSet;
class GridFilterRow;
class QLineEdit;
class QPushButton;

class TNdlTitleForm : public QDialog
{
    Q_OBJECT
public:
    ~TNdlTitleForm() override;

    // The screen's own table object over wk on the local connection.
    DataSet *hits() const { return m_wk; }
    GridFilterRow *filterRow() const { return m_filterRow; }

    // "検索実行": the hits of the three fields, read as they stand.
    void SearchClick();
    // "書誌の詳細": the current hit's page at the national library.
    void DetailClick();
    // The book page of the current hit; empty without a hit or without a book id.
    QString bookPageAddress();

protected:
    explicit TNdlTitleForm(QWidget *parent);
    // Called by each screen after its setupUi.
    void setUpSearch(QLineEdit *title, QLineEdit *author, QLineEdit *publisher, QPushButton *search,
                     QPushButton *detail, DataGrid *grid);
    // Runs once, when the screen is first shown.
    virtual void FormActivate() = 0;
    // Opens the address with the default browser.
    virtual void openBookPage(const QString &address);

    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLineEdit *m_title = nullptr;

private:
    DataSet *m_wk;
    QList<QLineEdit *> m_fields;
    QPushButton *m_search = nullptr;
    DataGrid *m_grid = nullptr;
    GridFilterRow *m_filterRow = nullptr;
    bool m_shown = false;
};
