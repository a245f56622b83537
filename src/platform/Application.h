#pragma once
// What every run sets up once the application object exists: the program and the tests alike,
// so that tests see the texts users see.
#include <QString>

namespace Application {

// Qt's own Japanese translation for standard buttons and dialogs; line edits selecting their text on focus.
void setUp();

// Loads Qt's Japanese translation from folder (Qt's translations folder when empty), in place of
// the one loaded before. False when the folder holds none: Qt's texts are then English and the
// dialogs give their buttons texts of their own.
bool loadQtTranslation(const QString &folder = {});

// True while Qt's standard texts are Japanese.
bool qtSpeaksJapanese();

} // namespace Application
