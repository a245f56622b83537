/*
 * Gives the shared register screen the plain register: registId 35, a title for each kind of
 * range, no group or master, and seedNumbers set.
 */
#include "circulation/U_Daicyo_Prt.h"

#include "core/U_DM.h"

using namespace Qt::StringLiterals;

namespace {

DaicyoDef definition()
{
    DaicyoDef d;
    d.registId = 35;
    d.caption = u"図書台帳の印刷"_s;
    d.titleByNumber = u"図　書　台　帳（登録番号指定）"_s;
    d.titleByPeriod = u"図　書　台　帳（登録期間指定）"_s;
    d.seedNumbers = true;
    return d;
}

} // namespace

TDaicyo_Prt::TDaicyo_Prt(QWidget *parent) : TDaicyoForm(parent, definition()) {}
