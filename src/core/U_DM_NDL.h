#pragma once
// National library look-ups of the data module (TDM::NDLN, NDLN2, NDLNA, NDLNB): the pieces
// that read the answers, apart from the requests.
#include "core/U_Lookup.h"

#include <QString>

// The book-page address prefix of the service ("https://<host>/books/"); a hit's book id follows it.
QString NdlBookPrefix();

// Overwrites the members of `r` that a detailed record (dcndl) holds.
void ParseNdlDetail(const QString &text, TLookupRecord &r);
