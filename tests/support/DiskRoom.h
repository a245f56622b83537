#pragma once
// A disk that fills: the file of a connection is compacted, then may grow only by so many pages
// more on that connection, as on a disk with little room left. SQLite answers a write past it as
// a full disk (SQLITE_FULL). The room comes back with room() or at the end of the scope.
#include "platform/Db.h"

class DiskRoom
{
public:
    DiskRoom(Db::Connection &c, int pagesLeft) : m_c(c)
    {
        m_c.vacuum();
        const int pages = m_c.scalar(QStringLiteral("PRAGMA page_count")).toInt();
        // A pragma takes no bound value; the number is ours.
        m_c.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + pagesLeft));
    }
    ~DiskRoom()
    {
        try {
            room();
        } catch (...) {
        }
    }
    DiskRoom(const DiskRoom &) = delete;
    DiskRoom &operator=(const DiskRoom &) = delete;

    void room() { m_c.exec(QStringLiteral("PRAGMA max_page_count = 1073741823")); }

private:
    Db::Connection &m_c;
};
