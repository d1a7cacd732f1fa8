// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QCommandLineParser>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The program's command line: --help and --version, which it answers
// without a display, as a packager's script or a terminal without one calls
// them, and the options Qt takes itself (-platform, -display where Qt has
// X11, -session, as a session manager passes it...), in the forms Qt reads.
// Anything else is a mistake, which the program names and ends on, as is an
// argument that is not an option.
class CommandLine
{
public:
    enum class Request { Run, Help, Version, Mistake };

    explicit CommandLine(const QStringList &arguments);

    Request request() const { return m_request; }

    // What the program prints for the request: the help or the version
    // (which need the application object, any kind, for the program's
    // name), or what the mistake is, in a sentence.
    QString answer() const;

    // The window system chosen with -platform, empty if none was.
    QString platform() const { return m_parser.value(m_platform); }
    // Whether -display names an X display (where Qt has X11).
    bool namesDisplay() const;

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_platform;
    QCommandLineOption m_display;
    Request m_request = Request::Run;
    QString m_mistake;
};
