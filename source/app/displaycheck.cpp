// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "displaycheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

using namespace Qt::StringLiterals;

namespace {
// A variable set to an empty string counts as unset, so DISPLAY= with nothing after it is no
// display.
bool variableIsSet(const char *name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

// The window systems Qt tries, in its order (QGuiApplicationPrivate::
// createPlatformIntegration): a Wayland session before X11, its default
// where this is asked.
QStringList platformsTried(const WindowSystemEnvironment &environment)
{
    // Empty names are dropped: "wayland;;xcb" gives two platforms, and ";" alone gives none, on
    // which missingDisplay() reports nothing.
    if (!environment.platform.isEmpty())
        return environment.platform.split(u';', Qt::SkipEmptyParts);
    QStringList tried{u"xcb"_s};
    if (environment.waylandDisplay || environment.waylandSession)
        tried.prepend(u"wayland"_s);
    return tried;
}
} // namespace

WindowSystemEnvironment WindowSystemEnvironment::current(const QString &platformOption, bool displayOption)
{
    WindowSystemEnvironment environment;
    environment.platform = platformOption;
    // The option wins; the variable is read only when the option is empty.
    if (environment.platform.isEmpty())
        environment.platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Elsewhere this stays empty, and missingDisplay() returns at its first test.
    if (qtHasX11AndWayland)
        environment.defaultPlatform = u"xcb"_s;
    environment.x11Display = variableIsSet("DISPLAY") || displayOption;
    environment.waylandDisplay = variableIsSet("WAYLAND_DISPLAY");
    environment.waylandSocket = variableIsSet("WAYLAND_SOCKET");
    environment.waylandSession = qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // QDir takes an empty path as the current directory, so without the first test a wayland-0 in
    // the working directory would count as a socket.
    environment.defaultWaylandSocket = !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(u"wayland-0"_s));
    return environment;
}

std::optional<QString> missingDisplay(const WindowSystemEnvironment &environment)
{
    if (environment.defaultPlatform != u"xcb")
        return std::nullopt;
    QStringList unset;
    // One platform that may have a display is enough to end the search with nothing to report.
    // Only the part before the first colon is compared, so "XCB:option" is read as xcb.
    for (const QString &platform : platformsTried(environment)) {
        // Qt finds a platform plugin by its key whatever the case.
        const QString name = platform.section(u':', 0, 0).toLower();
        QString variable;
        if (name == u"xcb") {
            if (environment.x11Display)
                return std::nullopt;
            variable = u"DISPLAY"_s;
        } else if (name.startsWith(u"wayland")) {
            if (environment.waylandDisplay || environment.waylandSocket || environment.defaultWaylandSocket)
                return std::nullopt;
            variable = u"WAYLAND_DISPLAY"_s;
        } else {
            // This holds even after others have failed: "xcb;offscreen" without DISPLAY reports
            // nothing, as Qt can still fall back on the second.
            return std::nullopt;
        }
        // Several names can need the same variable: "wayland;wayland-egl" lists WAYLAND_DISPLAY
        // once.
        if (!unset.contains(variable))
            unset.append(variable);
    }
    if (unset.isEmpty())
        return std::nullopt;
    // At most two variables can be listed, in the order tried. A Wayland session with neither set
    // gives "WAYLAND_DISPLAY and DISPLAY are not set".
    const QString which = unset.size() == 1
            ? QCoreApplication::translate("display", "%1 is not set").arg(unset.constFirst())
            : QCoreApplication::translate("display", "%1 are not set").arg(unset.join(u" and "_s));
    return QCoreApplication::translate("display", "cannot open a window: no display (%1)").arg(which);
}
