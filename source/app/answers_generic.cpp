// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "answers.h"

#include <cstdio>

bool tellUser(Answer kind, const QString &text)
{
    FILE *stream = kind == Answer::Information ? stdout : stderr;
    std::fputs(text.toLocal8Bit().constData(), stream);
    return std::fflush(stream) == 0;
}
