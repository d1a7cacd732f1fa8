// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "startup.h"

#include "answers.h"
#include "application.h"
#include "commandline.h"
#include "displaycheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("commandline", text);
}
} // namespace

std::optional<int> answerCommandLine(int argc, char *argv[])
{
    // Converted by hand, as QCoreApplication::arguments() needs an application object and none
    // exists yet.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine(arguments);
    // argv may be empty, and constFirst() must not be called on an empty list.
    const QString program = argc > 0 ? QFileInfo(arguments.constFirst()).fileName() : u"kavrelotin"_s;
    // The name, for a message box's title too.
    Application::setIdentity();

    switch (commandLine.request()) {
    case CommandLine::Request::Help:
    case CommandLine::Request::Version: {
        // Must be made before answer() is called, which needs it for the program's name; it lasts
        // until the return value has been worked out.
        const QCoreApplication core(argc, argv);
        return tellUser(Answer::Information, commandLine.answer()) ? 0 : 1;
    }
    case CommandLine::Request::Mistake:
        // The three-argument arg() fills all places in one pass, so a "%2" typed by the user and
        // repeated in the answer stays as it is.
        tellUser(Answer::Mistake, QStringLiteral("%1: %2 %3\n").arg(program, commandLine.answer(),
                                                                   tr("Try '%1 --help'.").arg(program)));
        return 1;
    case CommandLine::Request::Run:
        break;
    }

    // Only a Run request gets here, so help and version are answered without a display.
    const WindowSystemEnvironment environment =
            WindowSystemEnvironment::current(commandLine.platform(), commandLine.namesDisplay());
    if (const std::optional<QString> missing = missingDisplay(environment)) {
        tellUser(Answer::Mistake, QStringLiteral("%1: %2\n").arg(program, *missing));
        return 1;
    }
    return std::nullopt;
}
