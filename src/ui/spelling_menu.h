#pragma once

class QMenu;

// Edit › Spelling: Check Spelling While Typing (remembered), and one line saying so when no
// dictionary is installed.
QMenu* addSpellingMenu(QMenu* edit);
