#pragma once
// National library look-ups of the data module (TDM::NDLN, NDLN2, NDLNA, NDLNB): the pieces
// that read the answers, apart from the requests.
#include "core/U_Lookup.h"

#include <QString>

// The book-page address prefix of the service ("https://<host>/books/"); a hit's book id follows it.
QString NdlBookPrefix();

// The book id of a hit: its link after the book-page address prefix (empty without such a link).
QString NdlBookId(const QString &item);

// The text of the OpenSearch item an ISBN look-up takes its values from: the national library's
// own record when the answer holds one, else the first item; the whole answer when it has none.
QString NdlIsbnItem(const QString &answer);

// Overwrites the members of `r` that a detailed record (dcndl) holds.
void ParseNdlDetail(const QString &text, TLookupRecord &r);
