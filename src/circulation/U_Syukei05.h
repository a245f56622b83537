#pragma once
// Registration statistics by fund, counts: the copies not discarded and registered in a period,
// by NDC middle class and by fund source (the first five funds of the master and the others).
#include "circulation/StatisticsForm.h"

#include <memory>

namespace Ui { class TSyukei05; }
class QDateEdit;

class TSyukei05 : public TStatisticsForm
{
    Q_OBJECT
public:
    explicit TSyukei05(QWidget *parent = nullptr);
    ~TSyukei05() override;

    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;

    void FormShow() override;
    void FormClose() override;

protected:
    // The amounts screen: the same form summing prices instead of counting copies.
    TSyukei05(QWidget *parent, bool amounts);

    Statistics::WorkTable Tally(Progress &progress) override;
    Statistics::ReportDef ReportLayout() const override;

private:
    std::unique_ptr<Ui::TSyukei05> ui;
    bool m_amounts;
    QStringList m_headings;
};
