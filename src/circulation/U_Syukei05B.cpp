/*
 * Fund screen that passes true to sum prices, with its own title.
 */
#include "circulation/U_Syukei05B.h"

using namespace Qt::StringLiterals;

TSyukei05B::TSyukei05B(QWidget *parent) : TSyukei05(parent, true)
{
    setWindowTitle(u"財源別登録図書集計（金額）"_s);
}
