#pragma once
// Registration statistics by fund, amounts: the prices of the copies not discarded and
// registered in a period, by NDC middle class and by fund source.
#include "circulation/U_Syukei05.h"

class TSyukei05B : public TSyukei05
{
    Q_OBJECT
public:
    explicit TSyukei05B(QWidget *parent = nullptr);
};
