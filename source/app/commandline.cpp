// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "commandline.h"

#include "application.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

std::optional<QString> commandLineAnswer(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single words after one dash, as -platform.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
            "commandline", "A stopwatch with a seven-segment display. It takes Qt's standard options, among them\n"
                           "-platform, -display, -style and -reverse below."));
    const QCommandLineOption help({u"h"_qs, u"help"_qs, u"?"_qs},
                                  QCoreApplication::translate("commandline", "Shows this help."));
    const QCommandLineOption version({u"v"_qs, u"version"_qs},
                                     QCoreApplication::translate("commandline", "Shows the version."));
    // The options of Qt's a user is most likely to want.
    parser.addOptions({
            help,
            version,
            {u"platform"_qs, QCoreApplication::translate("commandline", "The window system to use: xcb (X11), wayland."),
             u"name"_qs},
            {u"display"_qs, QCoreApplication::translate("commandline", "The X display to open."), u"name"_qs},
            {u"style"_qs, QCoreApplication::translate("commandline", "The widget style of the buttons."),
             u"style"_qs},
            {u"reverse"_qs, QCoreApplication::translate("commandline", "Lays the window out right to left.")},
    });
    // Options it does not know are Qt's or nobody's, and not its concern.
    parser.parse(arguments);
    if (parser.isSet(version))
        return QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    if (parser.isSet(help))
        return parser.helpText();
    return std::nullopt;
}

std::optional<int> answerCommandLine(int argc, char *argv[])
{
    constexpr std::string_view asking[] = {"-h", "-?", "--help", "-help", "-v", "--version", "-version"};
    const std::span<char *> arguments(argv, static_cast<std::size_t>(argc));
    const bool asks = std::any_of(arguments.begin() + (argc > 0 ? 1 : 0), arguments.end(), [&](const char *argument) {
        return std::find(std::begin(asking), std::end(asking), argument) != std::end(asking);
    });
    if (!asks)
        return std::nullopt;
    const QCoreApplication core(argc, argv);
    Application::setIdentity();
    const std::optional<QString> answer = commandLineAnswer(QCoreApplication::arguments());
    if (!answer)
        return std::nullopt;
    std::fputs(answer->toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
