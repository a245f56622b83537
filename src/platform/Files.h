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

struct CopyCounts
{
    int copied = 0; // files written into the copy
    int kept = 0;   // files of an earlier copy left as they were, as the question answered
};

// The folder a copy of source arrives as inside destination: source's name as given, not the
// name a link in it resolves to.
QString copyPlace(const QString &source, const QString &destination);

// Copies the folder source, with everything in it, into the folder destination (which must
// exist): the copy is copyPlace(source, destination)/... Keeps the files' modification times.
// replace is asked for every file that exists already, before anything is copied. The whole
// copy is built in a staging folder beside it (the files of an earlier copy that are not
// replaced, and those the source lacks, carried into it) and takes the earlier copy's place
// in one step once complete: a failure, a cancel or a killed run leaves the earlier copy as it
// was, never a mixture. What a killed run left beside the copy is cleared by the next run.
// Stops at the first file that cannot be copied and returns false with a message in *error;
// a cancel through progress returns false with an empty message. copy, when given, copies
// each file (to a path that does not exist yet) instead of the plain copy.
bool copyFolder(const QString &source, const QString &destination, Progress *progress,
                const ReplaceQuestion &replace, QString *error, const CopyFile &copy = {},
                CopyCounts *counts = nullptr);

// The folder beside target in which a copy of it is built before it replaces it.
QString stagingFolder(const QString &target);
// The name beside target under which an earlier copy waits while the new one is moved in,
// where the file system cannot exchange two folders in one step.
QString previousFolder(const QString &target);
// Puts back an earlier copy that a killed run left under previousFolder(target) without a copy
// in its place, or removes it when the new copy is there; true when nothing is left over.
bool recoverFolder(const QString &target);
// Moves the finished temporary file into the place of target, replacing an earlier target in
// one step; on failure the temporary file is removed, target is left as it was and *error names it.
bool commitFile(const QString &temporary, const QString &target, QString *error = nullptr);

// Deletes the folder with everything in it; true when nothing of it is left.
bool removeTree(const QString &path);

} // namespace Files
