#pragma once
// How fields take the focus across the program.
class QCoreApplication;
class QEvent;
class QLineEdit;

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

// A field the librarian types numbers into by hand (a scanner's codes are read whole by the desk's
// ScanReader): keys typed into it are the first part of a number until Enter (or Tab) ends it, and
// the focus coming back to the field (after a click elsewhere, a box, a choice) leaves them for the
// number's last keys to follow, instead of selecting them for the next keys to replace. A value
// the program put there is still selected.
void KeepTypedCode(QLineEdit *field);
// Whether field holds keys typed into it (or inserted as typed) whose Enter or Tab has not come yet.
bool HoldsUnendedCode(const QLineEdit *field);
