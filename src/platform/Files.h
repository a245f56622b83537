#pragma once
// Folder operations: create a folder path, copy a folder tree with progress, delete a tree.
#include <QString>
#include <functional>

class Progress;

namespace Files {

// Creates every missing folder along the path, outermost first. A folder that cannot be
// created is passed over (its inner ones then fail too). Returns how many were created.
int createPath(const QString &path);

// Asked once per file that already exists at the destination; true replaces it, false keeps it.
using ReplaceQuestion = std::function<bool(const QString &existingFile)>;

// Copies the folder source, with everything in it, into the folder destination (which must
// exist): the copy is destination/<name of source>/... Keeps the files' modification times.
// Stops at the first file that cannot be copied and returns false with a message in *error;
// a cancel through progress returns false with an empty message.
bool copyFolder(const QString &source, const QString &destination, Progress *progress,
                const ReplaceQuestion &replace, QString *error);

// Deletes the folder with everything in it; true when nothing of it is left.
bool removeTree(const QString &path);

} // namespace Files
