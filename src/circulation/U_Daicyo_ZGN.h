#pragma once
// The register by fund "財源別台帳の印刷": one group of copies per fund source in a range of fund codes.
#include "circulation/DaicyoForm.h"

class TDaicyo_ZGN : public TDaicyoForm
{
    Q_OBJECT
public:
    explicit TDaicyo_ZGN(QWidget *parent = nullptr);
};
