#pragma once
// The counter's search of a user by a part of the name, for a user who forgot the card.
#include <QDialog>
#include <memory>

namespace Ui { class TName_Search; }
class DataGrid;
class DataSet;
class QLineEdit;

class TName_Search : public QDialog
{
    Q_OBJECT
public:
    explicit TName_Search(QWidget *parent = nullptr);
    ~TName_Search() override;

    QLineEdit *Edit1;
    DataGrid *DBGrid1;
    DataSet *Query1;

    // Lists the users whose name holds the text anywhere.
    void Edit1KeyPress();
    // The user number of the hit under the cursor; empty when there is none.
    QString currentNameId() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TName_Search> ui;
};

extern TName_Search *Name_Search;
