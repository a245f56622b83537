/*
 * Gives the shared register screen its fund settings: registId 36, grouping by Zaigen, the ZAIGEN
 * master keyed by ZAIGEN_ID, and enterToSecondCode set, as in the NDC register.
 */
#include "circulation/U_Daicyo_ZGN.h"

#include "core/U_DM.h"

using namespace Qt::StringLiterals;

namespace {

DaicyoDef definition()
{
    DaicyoDef d;
    d.registId = 36;
    d.caption = u"財源別台帳の印刷"_s;
    d.titleByNumber = u"財源別の図書台帳（登録番号指定）"_s;
    d.titleByPeriod = u"財源別の図書台帳（登録期間指定）"_s;
    d.group = Daicyo::Group::Zaigen;
    d.rangeLabel = u"財源コードの範囲指定"_s;
    d.master = DM->ZAIGEN;
    d.masterKey = u"ZAIGEN_ID"_s;
    d.masterName = u"ZAIGEN"_s;
    d.enterToSecondCode = true;
    return d;
}

} // namespace

TDaicyo_ZGN::TDaicyo_ZGN(QWidget *parent) : TDaicyoForm(parent, definition()) {}
