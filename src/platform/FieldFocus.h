#pragma once
// How fields take the focus across the program.
class QCoreApplication;

// Installs, once for the whole application: a line edit that gets the focus from the keyboard or
// from the program (also back from a closed pop-up or message box) selects its whole text, so
// that the next scan or typed entry replaces what the field held instead of being appended to it;
// a mouse click still places the caret. A field inside a scrolled panel is brought into view when
// the keyboard or the program moves the focus to it.
void InstallFieldFocusRules(QCoreApplication *app);
