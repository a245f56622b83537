#pragma once
// The purge of the lending records: the finished records lent up to a day, then the readjustment.
#include <QDate>
#include <QDialog>
#include <memory>

namespace Ui { class Tkoushin3; }
namespace Db { class Connection; }
class QDateEdit;

// Deletes every record lent on or before the day whose kashiFlg is not "1" (an empty or missing
// flag included); records on loan stay.
void PurgeLendingRecords(Db::Connection &c, const QDate &upTo);

class Tkoushin3 : public QDialog
{
    Q_OBJECT
public:
    explicit Tkoushin3(QWidget *parent = nullptr);
    ~Tkoushin3() override;

    QDateEdit *DateEdit1;

    // "実　　行": asks; on Yes purges and opens the readjustment. The form ends in any case.
    void Button1Click();

private:
    std::unique_ptr<Ui::Tkoushin3> ui;
};
