#pragma once
// The book register "図書台帳の印刷": copies by book number or registration period.
#include "circulation/DaicyoForm.h"

class TDaicyo_Prt : public TDaicyoForm
{
    Q_OBJECT
public:
    explicit TDaicyo_Prt(QWidget *parent = nullptr);
};
