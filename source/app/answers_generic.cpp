// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "answers.h"

#include <cstdio>

bool tellUser(Answer kind, const QString &text)
{
    FILE *stream = kind == Answer::Information ? stdout : stderr;
    std::fprintf(stream, "%s", text.toLocal8Bit().constData());
    return std::fflush(stream) == 0;
}
