// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT
//
// Runs a program as a parent that hands it one standard stream alone, a
// file, and no console, does:
//
//   kavrelotin-onestream.exe out|err FILE PROGRAM [ARGUMENT...]
//
// Its exit code is the program's, or 99 where the program has not ended
// within 20 seconds (a message box waiting for someone), and then the
// program is ended. Arguments are passed on quoted, and must hold no
// quotes.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc < 4)
        return 98;
    const bool toOutput = std::wcscmp(argv[1], L"out") == 0;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 97;
    std::wstring line;
    for (int i = 3; i < argc; ++i)
        line += L'"' + std::wstring(argv[i]) + L"\" ";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (toOutput)
        startup.hStdOutput = file;
    else
        startup.hStdError = file;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[3], line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &process))
        return 95;
    CloseHandle(file);
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
