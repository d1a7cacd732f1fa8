// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "application.h"
#include "commandline.h"
#include "displaycheck.h"
#include "periodictimer.h"
#include "version.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Where Qt has the X11 platform, whose options the program takes.
constexpr bool hasX11 = qtHasX11AndWayland;

// Runs an action when it receives a user event; the action may throw.
class Handler : public QObject
{
public:
    // Has to be set before an event is delivered: calling an empty std::function throws
    // std::bad_function_call, which a test would take for the failure it meant to cause.
    std::function<void()> action;
    int handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Raised before the action runs, so an event whose action throws is counted too.
        ++handled;
        action();
        return true;
    }
};

// Closes the first message box that comes up, remembering what it said.
class MessageBoxReader : public QObject
{
public:
    MessageBoxReader()
    {
        connect(&m_poll, &QTimer::timeout, this, &MessageBoxReader::closeMessageBox);
        // The box runs an event loop of its own, and a timer is delivered there as well; that is
        // how the reader gets to act while the box blocks the code that opened it.
        m_poll.start(10);
    }

    QString title;
    QString text;

private:
    void closeMessageBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Both texts are copied out before accept(), after which the box may be gone.
        title = box->windowTitle();
        text = box->text();
        box->accept();
        // One box is all the reader closes. A second one would stay open, where openMessageBoxes()
        // counts it.
        m_poll.stop();
    }

    QTimer m_poll;
};

// Counts every visible box among the top-level windows, where activeModalWidget() would give one
// at most. The tests use it to tell that no box is left and that two are never open together.
int openMessageBoxes()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        // A box that exists but is hidden does not count; other kinds of window make the cast
        // null.
        return qobject_cast<const QMessageBox *>(window) && window->isVisible();
    }));
}

} // namespace

Q_DECLARE_METATYPE(WindowSystemEnvironment)

class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs these slots in the order they are declared. One whose name ends in _data fills
    // the table for the slot of the same name, which then runs once for each row.
    void identity();
    void platformDefaults_data();
    void platformDefaults();
    void commandLine_data();
    void commandLine();
    void environmentIsReadAsQtReadsIt_data();
    void environmentIsReadAsQtReadsIt();
    void missingDisplay_data();
    void missingDisplay();
    void exceptionIsShownAndTheLoopGoesOn_data();
    void exceptionIsShownAndTheLoopGoesOn();
    void failuresInARowShowOneBoxAtATime();
    void anExceptionFromTheTickIsShownAndTheTickGoesOn_data();
    void anExceptionFromTheTickIsShownAndTheTickGoesOn();
    void theTickGoesOnWhileAnErrorIsShown();
};

// Sets nothing itself: it reads what is in place once main() has made the Application object.
void tst_Application::identity()
{
    QCOMPARE(QApplication::applicationName(), u"Kavrelotin");
    QCOMPARE(QApplication::applicationVersion(), QLatin1String(kavrelotinVersion));
    // The window's app_id on Wayland, by which a dock finds its menu entry
    // and icon: the desktop entry's name.
    QCOMPARE(QGuiApplication::desktopFileName(), u"org.kavrelotin.kavrelotin");
}

// On X11 the window's pixels go through the socket unless the user chose
// shared memory; QT_XCB_NO_MITSHM is read when the application object is made.
void tst_Application::platformDefaults_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    // A default-made QByteArray is null, which stands for a variable that is not set. The row
    // below gives a real value, which has to come through unchanged.
    QTest::newRow("nothing chosen") << QByteArray() << QByteArray("1");
    QTest::newRow("the user's shared memory") << QByteArray("0") << QByteArray("0");
}

void tst_Application::platformDefaults()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);

    // The optional keeps a variable that was not set apart from one set to an empty value, so that
    // the guard below can put back either state.
    const std::optional<QByteArray> saved = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")
            ? std::optional(qgetenv("QT_XCB_NO_MITSHM"))
            : std::nullopt;
    // A failed QCOMPARE returns from the function at once; the guard restores the variable on that
    // way out too, so the later tests see the environment they started with.
    const auto restore = qScopeGuard([&saved] {
        if (saved)
            qputenv("QT_XCB_NO_MITSHM", *saved);
        else
            qunsetenv("QT_XCB_NO_MITSHM");
    });
    // isNull() and not isEmpty(): an empty value would still be a variable that is set.
    if (given.isNull())
        qunsetenv("QT_XCB_NO_MITSHM");
    else
        qputenv("QT_XCB_NO_MITSHM", given);
    // Called directly because the application object exists already; only the variable it leaves
    // behind is looked at here.
    Application::choosePlatformDefaults();
    QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), expected);
}

// --help and --version are answered, whatever else the line holds; Qt's
// own options start the program; anything else is a mistake, named.
void tst_Application::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Request>("request");
    // What this column holds depends on the request: the whole text for Version, the beginning for
    // Help, a part of the message for Mistake, and nothing for Run.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("platform");

    using enum CommandLine::Request;
    // Built from the program's version constant, so a new version needs no change in the table.
    const QString version = QStringLiteral("Kavrelotin %1\n").arg(QLatin1String(kavrelotinVersion));
    // The usage line names the running program.
    const QString help = QStringLiteral("Usage: ");
    QTest::newRow("--version") << QStringList{u"--version"_s} << Version << version << QString();
    QTest::newRow("-v") << QStringList{u"-v"_s} << Version << version << QString();
    QTest::newRow("-version") << QStringList{u"-version"_s} << Version << version << QString();
    // The platform is expected even though the program will only print its version: the options
    // are read to the end before the request is settled.
    QTest::newRow("after a Qt option") << QStringList{u"-platform"_s, u"offscreen"_s, u"--version"_s} << Version
                                       << version << u"offscreen"_s;
    QTest::newRow("--help") << QStringList{u"--help"_s} << Help << help << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << Help << help << QString();
    QTest::newRow("-?") << QStringList{u"-?"_s} << Help << help << QString();
    QTest::newRow("-help") << QStringList{u"-help"_s} << Help << help << QString();
    // With both given, the version wins over the help.
    QTest::newRow("both") << QStringList{u"--help"_s, u"--version"_s} << Version << version << QString();
    QTest::newRow("nothing") << QStringList{} << Run << QString() << QString();
    QTest::newRow("-platform") << QStringList{u"-platform"_s, u"xcb"_s} << Run << QString() << u"xcb"_s;
    QTest::newRow("--platform") << QStringList{u"--platform"_s, u"wayland"_s} << Run << QString() << u"wayland"_s;
    QTest::newRow("-style") << QStringList{u"-style"_s, u"Fusion"_s} << Run << QString() << QString();
    QTest::newRow("-style=") << QStringList{u"-style=Fusion"_s} << Run << QString() << QString();
    QTest::newRow("a session manager's") << QStringList{u"-session"_s, u"10d4e3f_1"_s} << Run << QString()
                                         << QString();
    QTest::newRow("flags") << QStringList{u"-reverse"_s, u"-widgetcount"_s} << Run << QString() << QString();
    QTest::newRow("the window's") << QStringList{u"-qwindowgeometry"_s, u"300x100+0+0"_s, u"-qwindowtitle"_s,
                                                 u"T"_s}
                                  << Run << QString() << QString();
    QTest::newRow("-stylesheet=, which Qt reads") << QStringList{u"-stylesheet=a.qss"_s} << Run << QString()
                                                  << QString();
    // Qt reads these only with the value in the next argument.
    QTest::newRow("--platform=") << QStringList{u"--platform=offscreen"_s} << Mistake
                                 << u"'-platform offscreen'"_s << u"offscreen"_s;
    // The expected part of the message is the spelling that works, with the value taken from the
    // argument, so that the user can copy it.
    QTest::newRow("-session=") << QStringList{u"-session=10d4e3f_1"_s} << Mistake << u"'-session 10d4e3f_1'"_s
                               << QString();
    // The same options are valid or a mistake depending on the platform the tests are built for,
    // so each side has rows of its own.
    if (hasX11) {
        QTest::newRow("the X11 platform's") << QStringList{u"-display"_s, u":1"_s, u"-nograb"_s, u"-geometry"_s,
                                                           u"300x100"_s, u"-name"_s, u"kavrelotin"_s}
                                            << Run << QString() << QString();
        QTest::newRow("-display=") << QStringList{u"-display=:1"_s} << Mistake << u"'-display :1'"_s << QString();
        // Two dashes are accepted as a spelling of the option, but the advice names it with one.
        QTest::newRow("--display=") << QStringList{u"--display=:1"_s} << Mistake << u"'-display :1'"_s
                                    << QString();
    } else {
        // Nothing reads them where Qt has no X11.
        QTest::newRow("-display") << QStringList{u"-display"_s, u":1"_s} << Mistake << u"'display'"_s << QString();
        QTest::newRow("-nograb") << QStringList{u"-nograb"_s} << Mistake << u"'nograb'"_s << QString();
    }
    QTest::newRow("a mistyped option") << QStringList{u"--verison"_s} << Mistake << u"'verison'"_s << QString();
    // A mistake later on the line does not lose the platform read before it: xcb is still
    // reported.
    QTest::newRow("an unknown one") << QStringList{u"-platform"_s, u"xcb"_s, u"--stopwatch"_s} << Mistake
                                    << u"'stopwatch'"_s << u"xcb"_s;
    QTest::newRow("a file name") << QStringList{u"times.txt"_s} << Mistake << u"'times.txt'"_s << QString();
    // The option is the last argument, so there is no value to take and the platform stays empty.
    QTest::newRow("a missing value") << QStringList{u"-platform"_s} << Mistake << u"'-platform'"_s << QString();
}

void tst_Application::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Request, request);
    QFETCH(QString, answer);
    QFETCH(QString, platform);

    // The program's own name goes first, as in argv; without it the first option of a row would
    // stand in its place.
    const CommandLine given(QStringList{u"kavrelotin"_s} + arguments);
    QCOMPARE(given.request(), request);
    QCOMPARE(given.platform(), platform);
    const QString text = given.answer();
    switch (request) {
    // Nothing to print when the program is to start. The text is passed as the message of the
    // check, so a failure shows what was said.
    case CommandLine::Request::Run:
        QVERIFY2(text.isEmpty(), qPrintable(text));
        break;
    case CommandLine::Request::Help:
        // The help lists the options a user is likely to want, and those
        // of the window systems only where there is a choice: not -reverse,
        // which changes nothing in this window, nor -platform and -display
        // on Windows.
        QVERIFY2(text.startsWith(answer) && text.contains(u"--version") && text.contains(u"--style")
                         && text.contains(u"--platform") == hasX11 && text.contains(u"--display") == hasX11
                         && !text.contains(u"reverse"),
                 qPrintable(text));
        break;
    case CommandLine::Request::Version:
        // Compared whole, with the line break at the end, where the other answers are only
        // searched.
        QCOMPARE(text, answer);
        break;
    case CommandLine::Request::Mistake:
        // A mistake is told in a single line, so a line break anywhere in it fails the row.
        QVERIFY2(text.contains(answer) && !text.contains(u'\n'), qPrintable(text));
        break;
    }
}

// What the environment and the command line say of the window systems:
// each variable set alone, the rest unset, and a runtime folder of the
// test's own holding the socket file named.
void tst_Application::environmentIsReadAsQtReadsIt_data()
{
    // Each entry is NAME=value; the test splits it at the first equals sign.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("socketFile");
    QTest::addColumn<QString>("platformOption");
    QTest::addColumn<bool>("displayOption");
    // The platform and the names of the flags that are set, joined by spaces. With DISPLAY=:5
    // alone the platform is empty and x11 is set, which gives "platform= x11".
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing") << QStringList() << QString() << QString() << false << u"platform="_s;
    QTest::newRow("DISPLAY") << QStringList{u"DISPLAY=:5"_s} << QString() << QString() << false
                             << u"platform= x11"_s;
    // A variable that is set but empty counts as no display.
    QTest::newRow("an empty DISPLAY") << QStringList{u"DISPLAY="_s} << QString() << QString() << false
                                      << u"platform="_s;
    // The option has the same effect as the variable, though DISPLAY itself is not set.
    QTest::newRow("-display alone") << QStringList() << QString() << QString() << true << u"platform= x11"_s;
    QTest::newRow("WAYLAND_DISPLAY") << QStringList{u"WAYLAND_DISPLAY=wayland-1"_s} << QString() << QString()
                                     << false << u"platform= wayland-display"_s;
    QTest::newRow("WAYLAND_SOCKET") << QStringList{u"WAYLAND_SOCKET=3"_s} << QString() << QString() << false
                                    << u"platform= wayland-socket"_s;
    QTest::newRow("a Wayland session") << QStringList{u"XDG_SESSION_TYPE=wayland"_s} << QString() << QString()
                                       << false << u"platform= wayland-session"_s;
    // Only a session of type wayland sets a flag; the X11 session by itself says nothing of a
    // display.
    QTest::newRow("an X11 session") << QStringList{u"XDG_SESSION_TYPE=x11"_s} << QString() << QString() << false
                                    << u"platform="_s;
    QTest::newRow("wayland-0 in the runtime folder") << QStringList() << u"wayland-0"_s << QString() << false
                                                     << u"platform= default-socket"_s;
    // The default socket is wayland-0 by name; another one in the folder is not picked up.
    QTest::newRow("another socket in the runtime folder") << QStringList() << u"wayland-1"_s << QString() << false
                                                          << u"platform="_s;
    // The list is handed on as it was written, not split here; missingDisplay_data() has the rows
    // that judge lists.
    QTest::newRow("QT_QPA_PLATFORM") << QStringList{u"QT_QPA_PLATFORM=wayland;xcb"_s} << QString() << QString()
                                     << false << u"platform=wayland;xcb"_s;
    QTest::newRow("-platform before QT_QPA_PLATFORM") << QStringList{u"QT_QPA_PLATFORM=wayland"_s} << QString()
                                                      << u"xcb"_s << false << u"platform=xcb"_s;
}

void tst_Application::environmentIsReadAsQtReadsIt()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, socketFile);
    QFETCH(QString, platformOption);
    QFETCH(bool, displayOption);
    QFETCH(QString, expected);

    // A variable a row sets has to be listed here too: this list decides what is cleared before
    // the row and restored after it.
    const char *const read[] = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE",
                                "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};
    std::vector<std::pair<const char *, std::optional<QByteArray>>> saved;
    for (const char *name : read) {
        // Saved and cleared in one pass, so the desktop session the tests run in cannot add a flag
        // to a row.
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    // Made before anything below can fail, so a check that returns early still leaves the
    // environment as it was.
    const auto restore = qScopeGuard([&saved] {
        for (const auto &[name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    });
    const QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Set for every row, also those without a socket file: the search for a default socket then
    // meets an empty folder instead of the user's own.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (!socketFile.isEmpty()) {
        // A plain file is enough, as no row connects to it. The file is closed at the end of the
        // block and removed with the folder.
        QFile socket(runtime.filePath(socketFile));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    // Section 0 is the name and everything from section 1 on is the value, so "DISPLAY=" gives an
    // empty value and later equals signs would stay in it.
    for (const QString &variable : variables)
        qputenv(variable.section(u'=', 0, 0).toLatin1().constData(), variable.section(u'=', 1).toLocal8Bit());

    // Has to come after the variables and the folder are in place, since it takes its picture of
    // the environment now.
    const WindowSystemEnvironment environment = WindowSystemEnvironment::current(platformOption, displayOption);
    QStringList found{u"platform="_s + environment.platform};
    // The order here is the order of the names in the expected strings.
    const std::pair<bool, const char16_t *> flags[] = {
        {environment.x11Display, u"x11"},
        {environment.waylandDisplay, u"wayland-display"},
        {environment.waylandSocket, u"wayland-socket"},
        {environment.waylandSession, u"wayland-session"},
        {environment.defaultWaylandSocket, u"default-socket"},
    };
    for (const auto &[set, name] : flags) {
        if (set)
            found.append(QString::fromUtf16(name));
    }
    // One comparison of the joined string covers the flags that should be set and those that
    // should not, and a failure shows them all.
    QCOMPARE(found.join(u' '), expected);
}

// Qt's own choice of window system, and the display each needs.
void tst_Application::missingDisplay_data()
{
    QTest::addColumn<WindowSystemEnvironment>("environment");
    QTest::addColumn<QString>("missing");

    // The starting point of most rows: a system whose default is xcb, with no display of any kind
    // and no platform chosen.
    const WindowSystemEnvironment none{.defaultPlatform = u"xcb"_s};
    // Applies a change to a copy, so each row starts from the same untouched "none" and names only
    // what differs.
    const auto with = [&](auto change) {
        WindowSystemEnvironment environment = none;
        change(environment);
        return environment;
    };
    // Shared by the rows in which X11 is the only platform left to try.
    const QString display = u"cannot open a window: no display (DISPLAY is not set)"_s;
    QTest::newRow("nothing") << none << display;
    QTest::newRow("X11") << with([](auto &e) { e.x11Display = true; }) << QString();
    QTest::newRow("Wayland") << with([](auto &e) { e.waylandDisplay = true; }) << QString();
    QTest::newRow("a launcher's connection alone: X11 is tried")
            << with([](auto &e) { e.waylandSocket = true; }) << display;
    QTest::newRow("a launcher's connection, a Wayland session")
            << with([](auto &e) { e.waylandSocket = e.waylandSession = true; }) << QString();
    QTest::newRow("a Wayland session without a display")
            << with([](auto &e) { e.waylandSession = true; })
            << u"cannot open a window: no display (WAYLAND_DISPLAY and DISPLAY are not set)"_s;
    QTest::newRow("a Wayland session, its default socket")
            << with([](auto &e) { e.waylandSession = e.defaultWaylandSocket = true; }) << QString();
    // The socket alone is not enough: without a Wayland session the default stays xcb, which still
    // lacks its display.
    QTest::newRow("the default socket outside a Wayland session")
            << with([](auto &e) { e.defaultWaylandSocket = true; }) << display;
    QTest::newRow("wayland chosen, only X11 there")
            << with([](auto &e) { e.platform = u"wayland"_s, e.x11Display = true; })
            << u"cannot open a window: no display (WAYLAND_DISPLAY is not set)"_s;
    QTest::newRow("wayland-egl chosen") << with([](auto &e) { e.platform = u"wayland-egl"_s, e.waylandDisplay = true; })
                                        << QString();
    // The name is matched without regard to case, in this row and the next.
    QTest::newRow("XCB chosen, in capitals") << with([](auto &e) { e.platform = u"XCB"_s; }) << display;
    QTest::newRow("Wayland chosen, a capital, only X11 there")
            << with([](auto &e) { e.platform = u"Wayland"_s, e.x11Display = true; })
            << u"cannot open a window: no display (WAYLAND_DISPLAY is not set)"_s;
    QTest::newRow("xcb with arguments, chosen")
            << with([](auto &e) { e.platform = u"xcb:nograb"_s, e.waylandDisplay = true; }) << display;
    // One usable entry is enough for a list: wayland has no display, xcb has one, so nothing is
    // missing.
    QTest::newRow("a list, the second there")
            << with([](auto &e) { e.platform = u"wayland;xcb"_s, e.x11Display = true; }) << QString();
    QTest::newRow("offscreen") << with([](auto &e) { e.platform = u"offscreen"_s; }) << QString();
    // The display for xcb is missing, but vnc might still open, so no message is given.
    QTest::newRow("a list ending in one not judged")
            << with([](auto &e) { e.platform = u"xcb;vnc"_s; }) << QString();
    // No default platform is set here, unlike in "none", and then no display is asked for.
    QTest::newRow("a system with its own") << WindowSystemEnvironment{} << QString();
    // Qt there names the window systems it has.
    QTest::newRow("xcb chosen on a system with its own")
            << WindowSystemEnvironment{.platform = u"xcb"_s} << QString();
}

void tst_Application::missingDisplay()
{
    QFETCH(WindowSystemEnvironment, environment);
    QFETCH(QString, missing);

    // The leading colons pick the program's function, which this slot of the same name would hide.
    // No message becomes an empty string, which is what the rows without a missing display hold.
    QCOMPARE(::missingDisplay(environment).value_or(QString()), missing);
}

void tst_Application::exceptionIsShownAndTheLoopGoesOn_data()
{
    // A column of functions lets each row throw a type of its own.
    QTest::addColumn<std::function<void()>>("failure");
    QTest::addColumn<QString>("message");

    QTest::newRow("standard exception")
            << std::function<void()>([] { throw std::runtime_error("the tick failed"); })
            << "the tick failed";
    // An int does not derive from std::exception and has no text to show, so a fixed message is
    // expected.
    QTest::newRow("anything else") << std::function<void()>([] { throw 42; })
                                   << "An unexpected error occurred.";
}

void tst_Application::exceptionIsShownAndTheLoopGoesOn()
{
    QFETCH(std::function<void()>, failure);
    QFETCH(QString, message);

    Handler failing;
    failing.action = failure;
    Handler healthy;
    healthy.action = [] {};

    MessageBoxReader reader;
    // Posted events of equal priority are delivered in the order they were posted, so the healthy
    // handler gets its event only after the failing one has thrown.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&healthy, new QEvent(QEvent::User));
    // Runs the event loop between its checks; the two events and the reader's timer are delivered
    // there.
    QTRY_COMPARE(healthy.handled, 1);

    // Exactly one: the event that failed is not delivered a second time.
    QCOMPARE(failing.handled, 1);
    QCOMPARE(reader.title, u"Kavrelotin");
    QCOMPARE(reader.text, message);
}

// Failures in a row, as from a handler that throws on every tick: the first
// is shown, and the ones that come while its box is open (its event loop goes
// on delivering events) open no box of their own. Closing it shows the last
// of them once, with their number, and then no box is left.
void tst_Application::failuresInARowShowOneBoxAtATime()
{
    constexpr int laterFailures = 30;
    int failures = 0;
    Handler failing;
    // Numbers each message by raising the count as it throws, so the texts tell which failure a
    // box is showing.
    failing.action = [&failures] { throw std::runtime_error("failure " + std::to_string(++failures)); };

    int mostOpen = 0;
    QStringList shown;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        // Taken before the search for a modal box, so every poll contributes to the maximum.
        mostOpen = std::max(mostOpen, openMessageBoxes());
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The same box is seen by many polls; its text is added only when it differs from the last
        // one, which makes the list one entry per box.
        if (shown.isEmpty() || shown.last() != box->text())
            shown.append(box->text());
        if (shown.size() == 1 && failures == 1) {
            // More failures while the first box is open; it is closed once
            // they have all come.
            for (int i = 0; i < laterFailures; ++i)
                QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
            return;
        }
        // Reached at 1 + 30 = 31 failures. The count stays there, so the second box is closed by
        // the poll that finds it.
        if (failures == 1 + laterFailures)
            box->accept();
    });
    reader.start(10);

    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    // Waits for the texts of both boxes first; asking for no open box at this point could succeed
    // before the first one has come up.
    QTRY_COMPARE(shown.size(), 2);
    QTRY_COMPARE(openMessageBoxes(), 0);
    // Several more polls at 10 ms, in which a third box would be noticed by the comparison that
    // follows.
    QTest::qWait(50);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(mostOpen, 1);
    QCOMPARE(failures, 1 + laterFailures);
    QCOMPARE(shown.at(0), u"failure 1");
    // 30 is laterFailures and 31 is the first failure plus those, so changing the constant means
    // changing this text.
    QCOMPARE(shown.at(1), u"30 more errors occurred while the message was shown. The last one:\nfailure 31");
}

void tst_Application::anExceptionFromTheTickIsShownAndTheTickGoesOn_data()
{
    QTest::addColumn<PeriodicTimer::Source>("source");
    // Where the system has no kernel timer or refuses one, PeriodicTimer uses its QTimer and this
    // row tests the same way as the next.
    QTest::newRow("the kernel timer") << PeriodicTimer::Source::KernelTimer;
    QTest::newRow("the QTimer") << PeriodicTimer::Source::QTimer;
}

// The tick's handler throws once: the failure is shown as any handler's is,
// whichever way the ticks come, and the ticks go on after it.
void tst_Application::anExceptionFromTheTickIsShownAndTheTickGoesOn()
{
    QFETCH(PeriodicTimer::Source, source);

    PeriodicTimer tick(nullptr, source);
    tick.setInterval(1);
    int ticks = 0;
    connect(&tick, &PeriodicTimer::timeout, this, [&ticks] {
        // Equal to 3 and not above it: one tick throws, so one box comes up, and the count goes on
        // rising afterwards.
        if (++ticks == 3)
            throw std::runtime_error("the tick failed");
    });
    MessageBoxReader reader;
    tick.start();
    // Met once the reader has seen the box; the next line waits until it has also been closed.
    QTRY_COMPARE(reader.text, u"the tick failed");
    QTRY_COMPARE(openMessageBoxes(), 0);
    // Ticks also arrive while the box is open. Counting from here shows that they go on after it
    // is closed.
    const int afterTheBox = ticks;
    QTRY_VERIFY(ticks >= afterTheBox + 10);
    QCOMPARE(reader.title, u"Kavrelotin");
}

// The message box's event loop takes the tick timer's expiries as the
// window's does, so the display goes on counting behind the box.
void tst_Application::theTickGoesOnWhileAnErrorIsShown()
{
    PeriodicTimer tick;
    tick.setInterval(1);
    int ticks = 0;
    connect(&tick, &PeriodicTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start();

    constexpr int enough = 10;
    // Stays at -1 if no box is ever seen, which cannot pass for a count of ticks.
    int ticksWhileShown = -1;
    bool closed = false;
    QElapsedTimer shown;
    int ticksWhenShown = 0;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The clock is invalid until it is started, so this holds only for the first poll that
        // finds the box.
        if (!shown.isValid()) {
            shown.start();
            ticksWhenShown = ticks;
        }
        // With 12 ticks at the first sight of the box and 22 now, 10 came while it was shown,
        // which is enough to close it.
        ticksWhileShown = ticks - ticksWhenShown;
        // Closed when enough ticks have come, or after a while without.
        if (ticksWhileShown >= enough || shown.hasExpired(2000)) {
            // The 2000 ms limit closes the box even when no tick arrives, so the test ends in the
            // comparison of the count and not with a box left open.
            box->accept();
            closed = true;
        }
    });
    reader.start(10);

    Handler failing;
    failing.action = [] { throw std::runtime_error("the tick failed"); };
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QTRY_VERIFY(closed);
    // Checked apart from the wait above, as the box is also closed when the time runs out with too
    // few ticks.
    QCOMPARE_GE(ticksWhileShown, enough);
}

int main(int argc, char *argv[])
{
    // The texts compared are Qt's English ones (the command line's answers,
    // which the program gives before it loads any translation), whatever
    // language the user running the tests reads.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Made before the tests, which need its event loop and its handling of exceptions, and
    // destroyed after the test object.
    Application app(argc, argv);
    tst_Application test;
    // The number of failed tests becomes the exit status, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
