// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "answers.h"

#include <QtCore/QCoreApplication>

#include <qt_windows.h>

#include <cstdio>

bool tellUser(Answer kind, const QString &text)
{
    const bool information = kind == Answer::Information;
    // A console, or a stream a parent process gave, is there to write to.
    const HANDLE handle = GetStdHandle(information ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle && handle != INVALID_HANDLE_VALUE) {
        FILE *stream = information ? stdout : stderr;
        std::fprintf(stream, "%s", text.toLocal8Bit().constData());
        return std::fflush(stream) == 0;
    }
    const QString title = QCoreApplication::applicationName();
    const UINT icon = information ? MB_ICONINFORMATION : MB_ICONERROR;
    return MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()),
                       reinterpret_cast<const wchar_t *>(title.utf16()), MB_OK | icon)
            != 0;
}
