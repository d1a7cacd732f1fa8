// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "application.h"

#include "detectableautorepeat.h"
#include "waylanddecorations.h"
#include "waylandshutdown.h"
#include "version.h"

#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtWidgets/QMessageBox>

#include <exception>

using namespace Qt::StringLiterals;

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setIdentity();
    // Lets the desktop match the window to its menu entry and icon.
    setDesktopFileName(QStringLiteral("org.kavrelotin.kavrelotin"));
    enableDetectableAutoRepeat();
    chooseWaylandDecorations();
    loadQtTranslations();
}

// main() makes the window after the application, so by now it is gone, and
// the connection to the window system can be readied for Qt to close.
Application::~Application()
{
    prepareWaylandShutdown();
}

void Application::setIdentity()
{
    // On X11 the name is also the window's class, which the desktop entry
    // names as its StartupWMClass.
    setApplicationName(QStringLiteral("Kavrelotin"));
    setApplicationVersion(QString::fromLatin1(kavrelotinVersion));
}

void Application::choosePlatformDefaults()
{
    // On X11 the window's pixels go to the server through the socket, not
    // through shared memory. The display repaints the same few digits every
    // frame, and with shared memory each repaint of pixels the server was
    // last sent waits for a round trip to the server first: that round trip
    // cost more CPU, in the program and in the server, than copying the
    // digits, and two wake-ups a frame.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

// Qt 6.4's Wayland plugin, asked whether it may decorate a window itself,
// first sets up its EGL client buffer integration, which loads Mesa, though
// the widgets paint into shared-memory buffers and never use it. Where the
// compositor draws the decorations, the program tells Qt to draw none, and
// the question is never asked. Qt reads that setting once, when the first
// window is shown, and by then the application object has connected: the
// compositor is asked on that connection, after Qt chose the platform.
// Where it leaves the decorations to the program, or gives no answer, Qt
// decides as it always does.
void Application::chooseWaylandDecorations()
{
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION") && compositorDecoratesWindows())
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
}

// Qt's own texts (a scroll bar's menu, a message box's buttons) in the
// user's language, beside the window's Russian captions: Qt's translations
// where Qt keeps them, the first of the user's languages that has one.
void Application::loadQtTranslations()
{
    if (m_qtTranslator.load(QLocale(), u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslator);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(tr("An unexpected error occurred."));
    }
    return false;
}

void Application::showError(const QString &message)
{
    if (m_showingError) {
        ++m_errorsWhileShowing;
        m_lastErrorWhileShowing = message;
        return;
    }
    m_showingError = true;
    QString text = message;
    for (;;) {
        QMessageBox::critical(activeWindow(), applicationName(), text);
        if (m_errorsWhileShowing == 0)
            break;
        text = m_errorsWhileShowing == 1
                ? tr("One more error occurred while the message was shown:\n%1").arg(m_lastErrorWhileShowing)
                : tr("%1 more errors occurred while the message was shown. The last one:\n%2")
                          .arg(m_errorsWhileShowing)
                          .arg(m_lastErrorWhileShowing);
        m_errorsWhileShowing = 0;
    }
    m_showingError = false;
}
