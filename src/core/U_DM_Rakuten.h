#pragma once
// The Rakuten Books look-up of the data module (TDM::rakuten): the pieces that read the answer.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The first item of a BooksBook/Search answer; empty when the answer is not JSON or has no item.
QJsonObject RakutenFirstItem(const QString &answer);

// A member's value as text: a string as it is, a number (the price) in digits, anything else empty.
QString RakutenText(const QJsonValue &value);
