// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <optional>

// What comes before the application object: the command line is read, and
// answered where it asks for help or the version or is mistaken, and the
// program ends where Qt would find no display to open the window on.
// Returns the exit code then, or nothing if the program is to start. It
// makes a display-less application object itself, only for the help and the
// version.
std::optional<int> answerCommandLine(int argc, char *argv[]);
