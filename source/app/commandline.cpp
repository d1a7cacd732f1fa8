// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "commandline.h"

#include "displaycheck.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("commandline", text);
}

// The X11 platform's options, -display among them, exist where Qt has that
// platform; with it, Qt's application classes also take -geometry, -title
// and -icon for the -qwindow options.
constexpr bool hasX11 = qtHasX11AndWayland;

// Qt's own options that the help does not list, as Qt 6.4's application
// classes and platforms take them, and how each takes a value: Qt reads it
// from the next argument, and a few also joined with '=' (-style=Fusion).
enum class Value { None, Next, NextOrJoined };
struct QtOption
{
    const char16_t *name = nullptr;
    Value value = Value::None;
    bool x11 = false;
};
constexpr QtOption hiddenQtOptions[] = {
    {u"platformpluginpath", Value::Next},
    {u"platformtheme", Value::Next},
    {u"plugin", Value::Next},
    {u"qwindowgeometry", Value::Next},
    {u"qwindowtitle", Value::Next},
    {u"qwindowicon", Value::Next},
    {u"session", Value::Next},
    {u"stylesheet", Value::NextOrJoined},
    {u"qmljsdebugger", Value::NextOrJoined},
    {u"reverse", Value::None},
    {u"testability", Value::None},
    {u"widgetcount", Value::None},
    {u"qdevel", Value::None},
    {u"qdebug", Value::None},
    {u"geometry", Value::Next, true},
    {u"title", Value::Next, true},
    {u"icon", Value::Next, true},
    {u"name", Value::Next, true},
    {u"visual", Value::Next, true},
    {u"nograb", Value::None, true},
    {u"dograb", Value::None, true},
};

// An option written -name=value (or --name=value) that Qt reads only as
// -name value: the parser takes both forms, Qt would not see the value.
QString joinedValueQtIgnores(const QStringList &arguments, const QStringList &valueOnlyNext)
{
    for (const QString &argument : arguments.sliced(std::min<qsizetype>(1, arguments.size()))) {
        if (argument == u"--")
            break;
        const qsizetype equals = argument.indexOf(u'=');
        if (!argument.startsWith(u'-') || equals < 0)
            continue;
        const QString name = argument.first(equals).remove(0, argument.startsWith(u"--") ? 2 : 1);
        if (valueOnlyNext.contains(name))
            return tr("Qt reads '-%1 %2', not '%3'.").arg(name, argument.mid(equals + 1), argument);
    }
    return {};
}
} // namespace

CommandLine::CommandLine(const QStringList &arguments)
    : m_help({u"h"_s, u"help"_s, u"?"_s}, tr("Shows this help.")),
      m_version({u"v"_s, u"version"_s}, tr("Shows the version.")),
      m_platform(u"platform"_s, tr("The window system to use: xcb (X11), wayland."), u"name"_s),
      m_display(u"display"_s, tr("The X display to open."), u"name"_s)
{
    // Qt's options are single words after one dash, as -platform.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption style(u"style"_s, tr("The widget style of the buttons."), u"style"_s);
    // Where Qt has one window system only, choosing one means little to a
    // user: -platform is taken, and not listed.
    if (hasX11) {
        m_parser.setApplicationDescription(tr("A stopwatch with a seven-segment display. It takes Qt's standard "
                                              "options, among them\n-platform, -display and -style below."));
        m_parser.addOptions({m_help, m_version, m_platform, m_display, style});
    } else {
        m_parser.setApplicationDescription(tr("A stopwatch with a seven-segment display. It takes Qt's standard "
                                              "options, among them -style below."));
        m_platform.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOptions({m_help, m_version, m_platform, style});
    }
    QStringList valueOnlyNext{u"platform"_s};
    if (hasX11)
        valueOnlyNext.append(u"display"_s);
    for (const QtOption &option : hiddenQtOptions) {
        if (option.x11 && !hasX11)
            continue;
        QCommandLineOption hidden(QString::fromUtf16(option.name));
        if (option.value != Value::None)
            hidden.setValueName(u"value"_s);
        if (option.value == Value::Next)
            valueOnlyNext.append(hidden.names());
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
    } else if (const QString joined = joinedValueQtIgnores(arguments, valueOnlyNext); !joined.isEmpty()) {
        m_request = Request::Mistake;
        m_mistake = joined;
    }
}

bool CommandLine::namesDisplay() const
{
    return hasX11 && m_parser.isSet(m_display);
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
