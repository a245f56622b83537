#pragma once
// The book form's list page "一覧表": every copy in a grid, narrowed by a status, a piece of
// the title and the beginning of the ISBN; flags changed in place with a question each,
// a copy opened on the record page, the grid exported to a spreadsheet.
#include "catalogue/FBookPage.h"

#include <QVariantList>
#include <memory>

namespace Ui { class TFBOOKListPage; }
class DataGrid;
class DataSet;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TFBOOKListPage : public FBookPage
{
    Q_OBJECT
public:
    TFBOOKListPage(TFBOOK *form, QWidget *sheet);
    ~TFBOOKListPage() override;

    // The selections of "RadioGroup5", in the order of its items.
    enum Selection { All, NotForLoan, Discarded, Held, OnLoan, Reserved };

    DataSet *BOOKTB;
    DataGrid *DBGrid1;
    QGroupBox *RadioGroup5;
    QGroupBox *RadioGroup1;
    QLineEdit *Edit5;
    QLineEdit *Edit2;
    QPushButton *Button16, *Button27, *Button1, *Button5;

    int selection() const;
    void setSelection(int s);
    bool isEditable() const;
    void setEditable(bool on);

    // The list's condition on Book for a selection, a piece of the title and the beginning of
    // the ISBN; the typed texts are bound values (into params), matched as they stand.
    static QString FilterText(int selection, const QString &title, const QString &isbn, QVariantList *params);

    void ApplyFilter();
    void Button16Click(); // エクセル出力
    void Button27Click(); // 選択／解除
    void Button1Click();  // 図書登録画面へ
    void Button5Click();  // 列選択
    void RadioGroup1Click();

    void formShown() override;
    void pageSelected() override;
    void formClosing() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpGrid();
    void flagChanged(int field);
    void updateDiscardCount();
    // Reads the list again with its filter, opening it when the form could not.
    void reread();

    std::unique_ptr<Ui::TFBOOKListPage> ui;
    QButtonGroup *m_selection;
    QButtonGroup *m_editMode;
    bool m_asking = false;
};
