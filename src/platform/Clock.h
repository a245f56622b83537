#pragma once
// Today's date and time; a test may fix it.
#include <QDateTime>

namespace Clock {
QDateTime now();
inline QDate today() { return now().date(); }
void set(const QDateTime &fixed); // an invalid value returns to the real clock
}
