#pragma once
// Registration statistics by fiscal year, counts: the copies not discarded by NDC middle class
// and by the fiscal year of their registration, nine single years and one column for the rest.
#include "circulation/StatisticsForm.h"

#include <memory>

namespace Ui { class TSyukei04; }
class QGroupBox;

class TSyukei04 : public TStatisticsForm
{
    Q_OBJECT
public:
    explicit TSyukei04(QWidget *parent = nullptr);
    ~TSyukei04() override;

    QGroupBox *RadioGroup1;

    // 0: copies without a master class are counted as "未分類"; 1: under their own class number
    // with an empty name.
    int RadioGroup1Index() const;
    void setRadioGroup1Index(int index);

protected:
    Statistics::WorkTable Tally(Progress &progress) override;
    Statistics::ReportDef ReportLayout() const override;

private:
    std::unique_ptr<Ui::TSyukei04> ui;
    int m_nendo = 0;
};
