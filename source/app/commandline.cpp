// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "commandline.h"

#include "application.h"
#include "displaycheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cstdio>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("commandline", text);
}

// Qt's own options, as Qt 6.4's application classes and X11 platform take
// them, each with whether a value follows. Only the three the help lists
// have a description.
struct QtOption
{
    const char16_t *name;
    bool takesValue;
};
constexpr QtOption hiddenQtOptions[] = {
    {u"platformpluginpath", true}, {u"platformtheme", true}, {u"plugin", true},
    {u"qwindowgeometry", true},    {u"geometry", true},      {u"qwindowtitle", true},
    {u"title", true},              {u"qwindowicon", true},   {u"icon", true},
    {u"session", true},            {u"name", true},          {u"visual", true},
    {u"stylesheet", true},         {u"qmljsdebugger", true}, {u"reverse", false},
    {u"testability", false},       {u"widgetcount", false},  {u"qdevel", false},
    {u"qdebug", false},            {u"nograb", false},       {u"dograb", false},
};
} // namespace

CommandLine::CommandLine(const QStringList &arguments)
    : m_help({u"h"_qs, u"help"_qs, u"?"_qs}, tr("Shows this help.")),
      m_version({u"v"_qs, u"version"_qs}, tr("Shows the version.")),
      m_platform(u"platform"_qs, tr("The window system to use: xcb (X11), wayland."), u"name"_qs),
      m_display(u"display"_qs, tr("The X display to open."), u"name"_qs)
{
    // Qt's options are single words after one dash, as -platform.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(tr("A stopwatch with a seven-segment display. It takes Qt's standard "
                                          "options, among them\n-platform, -display and -style below."));
    m_parser.addOptions({m_help, m_version, m_platform, m_display,
                         {u"style"_qs, tr("The widget style of the buttons."), u"style"_qs}});
    for (const QtOption &option : hiddenQtOptions) {
        QCommandLineOption hidden(QString::fromUtf16(option.name));
        if (option.takesValue)
            hidden.setValueName(u"value"_qs);
        hidden.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(hidden);
    }

    if (!m_parser.parse(arguments)) {
        m_request = Request::Mistake;
        m_mistake = m_parser.errorText();
    } else if (m_parser.isSet(m_version)) {
        m_request = Request::Version;
    } else if (m_parser.isSet(m_help)) {
        m_request = Request::Help;
    } else if (const QStringList stray = m_parser.positionalArguments(); !stray.isEmpty()) {
        m_request = Request::Mistake;
        m_mistake = tr("Unexpected argument '%1'.").arg(stray.constFirst());
    }
}

QString CommandLine::answer() const
{
    switch (m_request) {
    case Request::Run:
        break;
    case Request::Help:
        return m_parser.helpText();
    case Request::Version:
        return QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion());
    case Request::Mistake:
        return m_mistake;
    }
    return {};
}

std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine(arguments);
    const QString program = argc > 0 ? QFileInfo(arguments.constFirst()).fileName() : u"kavrelotin"_qs;

    switch (commandLine.request()) {
    case CommandLine::Request::Help:
    case CommandLine::Request::Version: {
        const QCoreApplication core(argc, argv);
        Application::setIdentity();
        std::fputs(commandLine.answer().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    case CommandLine::Request::Mistake:
        std::fprintf(stderr, "%s: %s %s\n", qPrintable(program), qPrintable(commandLine.answer()),
                     qPrintable(tr("Try '%1 --help'.").arg(program)));
        return 1;
    case CommandLine::Request::Run:
        break;
    }

    if (const std::optional<QString> missing = missingDisplay(WindowSystemEnvironment::current(commandLine))) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(*missing));
        return 1;
    }
    return std::nullopt;
}
