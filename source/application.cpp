// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "application.h"

#include "detectableautorepeat.h"
#include "version.h"

#include <QtWidgets/QMessageBox>

#include <exception>

// Delivers events so that an exception from a handler ends in a message box instead of unwinding
// through the event loop. notify() catches it and hands its text to showError(). The box runs an
// event loop of its own, so further errors can arrive while it is open; they are counted, and the
// last is kept for the next box.
Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kavrelotin"));
    setApplicationVersion(QString::fromLatin1(kavrelotinVersion));
    // Lets the desktop match the window to its menu entry and icon.
    setDesktopFileName(QStringLiteral("org.kavrelotin.Kavrelotin"));
    enableDetectableAutoRepeat();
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
    // After an exception the event counts as not handled.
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
        // Cleared before the next box opens, so that errors during that one are counted afresh.
        // Three errors during the first box give one follow-up with "3 more", not three boxes.
        m_errorsWhileShowing = 0;
    }
    m_showingError = false;
}
