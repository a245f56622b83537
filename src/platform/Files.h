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
// Copies one file to a destination that does not exist; false with a message in *error.
using CopyFile = std::function<bool(const QString &from, const QString &to, QString *error)>;

// The plain copy of one file, keeping its modification time.
bool copyFile(const QString &from, const QString &to, QString *error);

// Copies the folder source, with everything in it, into the folder destination (which must
// exist): the copy is destination/<name of source>/... Keeps the files' modification times.
// Stops at the first file that cannot be copied and returns false with a message in *error;
// a cancel through progress returns false with an empty message. copy, when given, copies
// each file instead of the plain copy.
bool copyFolder(const QString &source, const QString &destination, Progress *progress,
                const ReplaceQuestion &replace, QString *error, const CopyFile &copy = {});

// Deletes the folder with everything in it; true when nothing of it is left.
bool removeTree(const QString &path);

} // namespace Files
