#pragma once
// The list of new books "新着図書": copies registered in a period, with their contents note.
#include "circulation/DaicyoForm.h"

class TDaicyo_NewBooks : public TDaicyoForm
{
    Q_OBJECT
public:
    explicit TDaicyo_NewBooks(QWidget *parent = nullptr);
};
