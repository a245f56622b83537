#pragma once
// Windows that fit the screen: school PCs often have 1366×768 screens.
class QWidget;

// A window larger than the available area of its screen gets that size, centred, and its
// content scrolls where it needs more room than that. A window that fits is left alone.
// Call it before showing the window, or after resizing a shown one.
void FitToScreen(QWidget *window);
