#pragma once
// The lending-record readjustment: the copies' on-loan and reserved flags, the users' counts of
// books on loan and the pupil numbers in the lending records, rebuilt from the records.
#include <QDialog>
#include <memory>

namespace Ui { class TCyosei; }
namespace Db { class Connection; }

// Rebuilds the derived values from kashibo and yoyaku. Runs inside the caller's transaction;
// throws Db::Error when a statement fails.
void ReadjustLendingRecords(Db::Connection &c);

class TCyosei : public QDialog
{
    Q_OBJECT
public:
    explicit TCyosei(QWidget *parent = nullptr);
    ~TCyosei() override;

    // "実　　行": the rebuild in one transaction, committed once the end message is acknowledged;
    // a failure rolls everything back and says so.
    void Button1Click();

private:
    std::unique_ptr<Ui::TCyosei> ui;
};
