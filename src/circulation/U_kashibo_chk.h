#pragma once
// The double-loan check: the copies that have more than one open lending record.
#include <QDialog>
#include <memory>

namespace Ui { class Tkashibo_chk; }
class DataGrid;
class DataSet;

class Tkashibo_chk : public QDialog
{
    Q_OBJECT
public:
    explicit Tkashibo_chk(QWidget *parent = nullptr);
    ~Tkashibo_chk() override;

    // One row per copy with more than one open record: count, book number and title.
    DataSet *CHKQry;
    DataGrid *DBGrid1;

    // The main window's command: runs the check and shows the list, or says that all is well.
    static void Check(QWidget *owner);

private:
    std::unique_ptr<Ui::Tkashibo_chk> ui;
};
