#pragma once
// The register by NDC class "NDC分類別台帳の印刷": one group of copies per class in a range of class codes.
#include "circulation/DaicyoForm.h"

class TDaicyo_NDC : public TDaicyoForm
{
    Q_OBJECT
public:
    explicit TDaicyo_NDC(QWidget *parent = nullptr);
};
