#pragma once
// Registration statistics by fiscal year, amounts: the prices of the copies not discarded by NDC
// middle class and by the fiscal year of their registration, five single years and the rest.
#include "circulation/StatisticsForm.h"

#include <memory>

namespace Ui { class TSyukei04B; }

class TSyukei04B : public TStatisticsForm
{
    Q_OBJECT
public:
    explicit TSyukei04B(QWidget *parent = nullptr);
    ~TSyukei04B() override;

protected:
    Statistics::WorkTable Tally(Progress &progress) override;
    Statistics::ReportDef ReportLayout() const override;

private:
    std::unique_ptr<Ui::TSyukei04B> ui;
    int m_nendo = 0;
};
