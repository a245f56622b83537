#pragma once
// How fields take the focus across the program.
class QCoreApplication;
class QEvent;

// Installs, once for the whole application: a line edit that gets the focus from the keyboard or
// from the program (also back from a closed pop-up or message box) selects its whole text, so
// that the next scan or typed entry replaces what the field held instead of being appended to it;
// a mouse click still places the caret. A field inside a scrolled panel is brought into view when
// the keyboard or the program moves the focus to it.
void InstallFieldFocusRules(QCoreApplication *app);

// True for a focus-out that leaves a field for another control of its own window, the one a
// field's leaving check is for. False when a message box, a pop-up or another window takes the
// focus: the focus comes back to the field afterwards, and a check run then would run again for
// its own message box.
bool LeavesTheField(const QEvent *focusOut);
