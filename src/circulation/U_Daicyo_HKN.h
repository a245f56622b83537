#pragma once
// The register by storage place "保管場所別台帳の印刷": one group of copies per place in a range of place codes.
#include "circulation/DaicyoForm.h"

class TDaicyo_HKN : public TDaicyoForm
{
    Q_OBJECT
public:
    explicit TDaicyo_HKN(QWidget *parent = nullptr);
};
