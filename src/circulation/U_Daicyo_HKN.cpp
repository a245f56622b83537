/*
 * Gives the shared register screen its storage-place settings: registId 32, a title for each kind
 * of range, grouping by Hkn, and the HKN master keyed by HKN_ID.
 */
#include "circulation/U_Daicyo_HKN.h"

#include "core/U_DM.h"

using namespace Qt::StringLiterals;

namespace {

DaicyoDef definition()
{
    DaicyoDef d;
    d.registId = 32;
    d.caption = u"保管場所別台帳の印刷"_s;
    d.titleByNumber = u"保管場所別の図書台帳（登録番号指定）"_s;
    d.titleByPeriod = u"保管場所別の図書台帳（登録期間指定）"_s;
    d.group = Daicyo::Group::Hkn;
    d.rangeLabel = u"保管場所コードの範囲指定"_s;
    d.master = DM->HKN;
    d.masterKey = u"HKN_ID"_s;
    d.masterName = u"HKN"_s;
    return d;
}

} // namespace

TDaicyo_HKN::TDaicyo_HKN(QWidget *parent) : TDaicyoForm(parent, definition()) {}
