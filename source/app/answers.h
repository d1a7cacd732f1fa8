// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>

// Where the program's answers to its command line go: to the terminal's
// standard output (help, version) or error (a mistake, a missing display),
// one file for each system (answers_windows.cpp) and answers_generic.cpp
// elsewhere. A Windows program started without a console, as Explorer or a
// shortcut starts it, has neither stream, and shows the answer in a message
// box instead, as Qt's own command-line parser does.
enum class Answer { Information, Mistake };

// Whether the text reached the user.
bool tellUser(Answer kind, const QString &text);
