/*
 * Gives the shared register screen its NDC-class settings: registId 33, grouping by Ndc, the NDC
 * master keyed by NDC_ID, and enterToSecondCode set, which the storage-place register leaves
 * unset.
 */
#include "circulation/U_Daicyo_NDC.h"

#include "core/U_DM.h"

using namespace Qt::StringLiterals;

namespace {

DaicyoDef definition()
{
    DaicyoDef d;
    d.registId = 33;
    d.caption = u"NDC分類別台帳の印刷"_s;
    d.titleByNumber = u"ＮＤＣ分類別の図書台帳（登録番号指定）"_s;
    d.titleByPeriod = u"ＮＤＣ分類別の図書台帳（登録期間指定）"_s;
    d.group = Daicyo::Group::Ndc;
    d.rangeLabel = u"分類コードの範囲指定"_s;
    d.master = DM->NDC;
    d.masterKey = u"NDC_ID"_s;
    d.masterName = u"NDC"_s;
    d.enterToSecondCode = true;
    return d;
}

} // namespace

TDaicyo_NDC::TDaicyo_NDC(QWidget *parent) : TDaicyoForm(parent, definition()) {}
