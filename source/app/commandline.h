// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The program takes no arguments of its own but --help and --version, which
// it answers without a display, as a packager's script or a terminal without
// one calls them. Any other command line starts the program as usual, and
// the application object takes Qt's own options from it.

// The text that answers the command line, or nothing if it asks for none.
// Needs the application object (any kind) for the program's name.
std::optional<QString> commandLineAnswer(const QStringList &arguments);

// Prints that answer, where there is one, and returns the exit code. Called
// before the application object exists: it makes a display-less one itself,
// and only when the command line asks.
std::optional<int> answerCommandLine(int argc, char *argv[]);
