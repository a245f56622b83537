#pragma once
// A populated main data file damaged the ways disks, USB sticks and network shares damage files,
// written into the file's bytes (or left beside it) as the fault leaves them. Beside the one
// damaged record of DamagedRecord.h, these damage the file's pages and its structure.
#include <QList>
#include <QMetaType>
#include <QString>

enum class FileDamage {
    PageBytes,     // random bytes (from a seed) written into a leaf page of Book
    ZeroedLeaf,    // a leaf page of Book zeroed, as an unwritten sector reads back
    FreeList,      // bytes written over the first trunk page of the free list
    HeaderCut,     // the file cut short inside its 100-byte header
    HotJournal,    // a writer killed midway left its rollback journal whole: no damage, the next
                   // opening puts the file back as it was
    DamagedJournal,// a writer killed midway left its rollback journal, whose copy of a Book page is damaged
    JournalIndexes,// a writer of Book.key1 killed midway left its journal with the page numbers of
                   // Book's records damaged: played back, it puts the index back but not the rows,
                   // so that the index no longer matches its table, while the tree is whole
    SchemaFormat,  // the header's schema format number (bytes 44-47) overwritten
    PageSize,      // the header's page size (bytes 16-17) overwritten
    ReservedBytes, // the header's count of reserved bytes per page (byte 20) overwritten
    PayloadFractions, // the header's payload fractions (bytes 21-23) overwritten
    Removed,       // the file removed (the caller keeps its connection open to it)
};
Q_DECLARE_METATYPE(FileDamage)

// Books 1 to `books` (replacing rows of those numbers) with titles, authors, readings and ISBNs through a connection of its own,
// the last third deleted again so that the file has free pages, as a file in use has.
void fillForDamage(const QString &file, int books = 900);

// Damages the file; seed chooses the bytes of PageBytes. Every connection of this process must
// have the file closed, except for Removed. False (with why) when the file does not lend itself.
bool damageFile(const QString &file, FileDamage damage, QString *why, int seed = 0);

// The leaf pages of the table's b-tree, in order of their page numbers.
QList<quint32> leafPages(const QString &file, const QString &table);

// What SQLite answers a VACUUM of a copy of the file (with its journal, if any), as its primary
// result code: the answer the program meets, without touching the file itself.
int vacuumAnswer(const QString &file);
