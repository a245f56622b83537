/*
 * Gives the shared register screen the new-books settings: registId 34, one title for both kinds
 * of range, and newBooks set, with no group or master.
 */
#include "circulation/U_Daicyo_NewBooks.h"

#include "core/U_DM.h"

using namespace Qt::StringLiterals;

namespace {

DaicyoDef definition()
{
    DaicyoDef d;
    d.registId = 34;
    d.caption = u"新着図書"_s;
    d.titleByNumber = d.titleByPeriod = u"新 着 図 書 一 覧"_s;
    d.newBooks = true;
    return d;
}

} // namespace

TDaicyo_NewBooks::TDaicyo_NewBooks(QWidget *parent) : TDaicyoForm(parent, definition()) {}
