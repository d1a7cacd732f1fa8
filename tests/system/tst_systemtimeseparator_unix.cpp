// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "systemtimeseparator.h"
#include "systemtimeseparator_unix.h"
#include "timeseparator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <clocale>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

using OptionalString = std::optional<QString>;
// Tests the way from a C library time format to the separator in three stages. Table rows feed
// inTimeFormat directly, then TimeSeparator::system is asked under locales chosen with setlocale,
// and last the locale sources installed on the machine are run through inTimeFormat and
// fromSetting. LocaleSources parses those sources itself, so that last test needs no generated
// locales. The LC_TIME locale belongs to the whole process, so it is set back to C after each
// test.
Q_DECLARE_METATYPE(OptionalString)

namespace {
// The time formats of the C library's locale sources (the files localedef
// compiles), read without compiling them: LC_TIME's t_fmt and t_fmt_ampm,
// with <Uxxxx> characters decoded to UTF-8 and "copy" followed.
class LocaleSources
{
public:
    // An empty member means that no such format was found, which is also what a file that cannot
    // be opened gives.
    struct TimeFormats
    {
        QByteArray format;
        QByteArray ampmFormat;
    };

    explicit LocaleSources(QString folder) : m_folder(std::move(folder)) {}

    QStringList names() const { return QDir(m_folder).entryList(QDir::Files); }

    // Reads the locale's own LC_TIME first and fills only the gaps from the locale it copies, by
    // calling itself one level deeper.
    TimeFormats timeFormats(const QString &name, int depth = 0)
    {
        if (const auto known = m_cache.constFind(name); known != m_cache.cend())
            return *known;
        TimeFormats formats;
        QFile file(m_folder + u'/' + name);
        // A name enters the cache only when its formats are complete, so locales copying each
        // other in a circle would recurse without end. Counting from 0, the limit lets a chain of
        // nine files be read and stops at the tenth.
        if (depth > 8 || !file.open(QIODevice::ReadOnly))
            return formats;
        QString copied;
        bool inTime = false;
        for (const QString &line : joinedLines(QString::fromUtf8(file.readAll()))) {
            const QString trimmed = line.trimmed();
            // Other categories can have copy lines too, so keywords count only inside LC_TIME. The
            // space at the end of "t_fmt " keeps a t_fmt_ampm line from being taken for it.
            if (trimmed == u"LC_TIME")
                inTime = true;
            else if (trimmed == u"END LC_TIME")
                break;
            else if (inTime && trimmed.startsWith(u"copy "))
                copied = unquote(trimmed.mid(5));
            else if (inTime && trimmed.startsWith(u"t_fmt "))
                formats.format = unquote(trimmed.mid(6)).toUtf8();
            else if (inTime && trimmed.startsWith(u"t_fmt_ampm "))
                formats.ampmFormat = unquote(trimmed.mid(11)).toUtf8();
        }
        // Done after the loop, so a format the locale gives itself wins wherever its copy line
        // stands.
        if (!copied.isEmpty()) {
            const TimeFormats inherited = timeFormats(copied, depth + 1);
            if (formats.format.isEmpty())
                formats.format = inherited.format;
            if (formats.ampmFormat.isEmpty())
                formats.ampmFormat = inherited.ampmFormat;
        }
        m_cache.insert(name, formats);
        return formats;
    }

private:
    // Lines ending in the escape character '/' go on in the next line.
    static QStringList joinedLines(const QString &text)
    {
        QStringList lines;
        QString pending;
        for (const QString &line : text.split(u'\n')) {
            // Comment lines are dropped before their ending is looked at: one that ends in '/'
            // joins nothing, and one in the middle of a continued value does not end it.
            if (line.startsWith(u'%'))
                continue;
            if (line.endsWith(u'/')) {
                // The '/' goes and the text waits for the next line that is kept: "ab/" followed
                // by "cd" becomes "abcd".
                pending += line.chopped(1);
                continue;
            }
            lines.append(pending + line);
            pending.clear();
        }
        return lines;
    }

    // The first quoted string, with <Uxxxx> decoded and "//" unescaped.
    static QString unquote(const QString &value)
    {
        // Without a pair of quotes the result is empty, which timeFormats treats as not given.
        const qsizetype first = value.indexOf(u'"');
        const qsizetype last = value.indexOf(u'"', first + 1);
        if (first < 0 || last < 0)
            return {};
        QString text = value.mid(first + 1, last - first - 1);
        static const QRegularExpression character(QStringLiteral("<U([0-9A-Fa-f]{4,8})>"));
        QString decoded;
        qsizetype at = 0;
        // Copies the text before each match, then the decoded character, and moves on past the
        // match. From %H<U003A>%M it takes "%H", then ":" from hexadecimal 3A, and the "%M" left
        // over is added after the loop.
        for (auto match = character.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            decoded += text.mid(at, found.capturedStart() - at);
            const char32_t codePoint = found.captured(1).toUInt(nullptr, 16);
            // Up to eight digits can name a character outside the BMP, which needs two QChars;
            // fromUcs4 makes both.
            decoded += QString::fromUcs4(&codePoint, 1);
            at = found.capturedEnd();
        }
        decoded += text.mid(at);
        return decoded.replace(QStringLiteral("//"), QStringLiteral("/"));
    }

    QString m_folder;
    // By locale name, with inherited formats already filled in, so a locale that many others copy
    // is parsed once.
    QHash<QString, TimeFormats> m_cache;
};
} // namespace

// On Unix the separator is read from the C library's time format for the
// locale of LC_TIME.
class tst_SystemTimeSeparatorUnix : public QObject
{
    Q_OBJECT

private slots:
    void inTimeFormat_data();
    void inTimeFormat();
    void followsTheLocale_data();
    void followsTheLocale();
    void everyLocaleGivesASeparator();
    void cleanup();
};

void tst_SystemTimeSeparatorUnix::inTimeFormat_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("ampmFormat");
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<OptionalString>("expected");

    const OptionalString none;
    const QByteArray utf8("UTF-8");
    QTest::newRow("C locale") << QByteArray("%H:%M:%S") << QByteArray() << utf8 << OptionalString(":");
    QTest::newRow("%T") << QByteArray("%T") << QByteArray() << utf8 << OptionalString(":");
    QTest::newRow("%R") << QByteArray("%R") << QByteArray() << utf8 << OptionalString(":");
    QTest::newRow("%r, colons") << QByteArray("%r") << QByteArray("%I:%M:%S %p") << utf8 << OptionalString(":");
    QTest::newRow("%r, full stops") << QByteArray("%r") << QByteArray("%I.%M.%S %p") << utf8 << OptionalString(".");
    // The hour and minutes of %r are in the am/pm format; when that is empty there is nothing to
    // read a separator from.
    QTest::newRow("%r unknown") << QByteArray("%r") << QByteArray() << utf8 << none;
    QTest::newRow("Finnish") << QByteArray("%H.%M.%S") << QByteArray() << utf8 << OptionalString(".");
    QTest::newRow("Norwegian, text before the hour") << QByteArray("kl. %H.%M %z") << QByteArray() << utf8 << OptionalString(".");
    QTest::newRow("%k") << QByteArray("%k:%M:%S") << QByteArray() << utf8 << OptionalString(":");
    QTest::newRow("%l and am/pm first") << QByteArray("%p %l:%M") << QByteArray() << utf8 << OptionalString(":");
    QTest::newRow("alternative digits") << QByteArray("%OH:%OM:%OS") << QByteArray() << utf8 << OptionalString(":");
    // Flags and width stand between the percent sign and the letter: in %02M the 0 is a flag, the
    // 2 a width and M the field.
    QTest::newRow("flags and width") << QByteArray("%-H:%02M") << QByteArray() << utf8 << OptionalString(":");
    // inTimeFormat gives the whole text, space included; cutting it down to what the stopwatch can
    // use is left to fromSetting.
    QTest::newRow("Korean") << QByteArray("%H시 %M분 %S초") << QByteArray() << utf8 << OptionalString(u"시 "_s);
    QTest::newRow("several characters") << QByteArray("%H h %M") << QByteArray() << utf8 << OptionalString(" h ");
    // Found but empty, which is not the same as none: hour and minutes are both there and nothing
    // separates them.
    QTest::newRow("nothing between") << QByteArray("%H%M%S") << QByteArray() << utf8 << OptionalString("");
    // Reads as %H, %% and %M, so the text between is one literal percent sign.
    QTest::newRow("escaped percent") << QByteArray("%H%%%M") << QByteArray() << utf8 << OptionalString("%");
    QTest::newRow("no minutes") << QByteArray("%H") << QByteArray() << utf8 << none;
    QTest::newRow("minutes before hours") << QByteArray("%M:%H") << QByteArray() << utf8 << none;
    // The text of %p depends on the time of day, so it cannot serve as a fixed separator.
    QTest::newRow("a field between") << QByteArray("%H%p%M") << QByteArray() << utf8 << none;
    QTest::newRow("empty") << QByteArray() << QByteArray() << utf8 << none;
    QTest::newRow("dangling percent") << QByteArray("%H:%") << QByteArray() << utf8 << none;
    // Legacy character sets: 时 in GB2312 and 時 in Big5 and in EUC-JP.
    QTest::newRow("GB2312") << QByteArray("%H\xca\xb1%M\xb7\xd6") << QByteArray() << QByteArray("GB2312")
                            << OptionalString(u"时"_s);
    // A hex escape in C++ takes in every hex digit that follows it. Here a backslash, a percent
    // sign or the closing quote ends each one; a letter from A to F right after it would change
    // the byte.
    QTest::newRow("Big5") << QByteArray("%H\xae\xc9%M\xa4\xc0") << QByteArray() << QByteArray("BIG5")
                          << OptionalString(u"時"_s);
    QTest::newRow("EUC-JP") << QByteArray("%H\xbb\xfe%M\xca\xac") << QByteArray() << QByteArray("EUC-JP")
                            << OptionalString(u"時"_s);
    // The byte 0xff occurs nowhere in valid UTF-8. The answer must be none, not a replacement
    // character.
    QTest::newRow("invalid in its character set") << QByteArray("%H\xff%M") << QByteArray() << utf8 << none;
}

void tst_SystemTimeSeparatorUnix::inTimeFormat()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, ampmFormat);
    QFETCH(QByteArray, codeset);
    QFETCH(OptionalString, expected);

    const OptionalString found = TimeSeparator::inTimeFormat(format.toStdString(), ampmFormat.toStdString(),
                                                             codeset.constData());
    // Compared first so that none and an empty string count as different. QCOMPARE leaves the
    // function when it fails, so from here on either both have a value or neither has.
    QCOMPARE(found.has_value(), expected.has_value());
    if (found && expected)
        QCOMPARE(*found, *expected);
}

// The separator comes from the locale's LC_TIME. Locales other than C must
// have been generated on the machine; a missing one is skipped.
void tst_SystemTimeSeparatorUnix::followsTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("C") << QByteArray("C") << ":";
    QTest::newRow("English (US)") << QByteArray("en_US.UTF-8") << ":";
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << ":";
    QTest::newRow("Finnish") << QByteArray("fi_FI.UTF-8") << ".";
    QTest::newRow("Danish") << QByteArray("da_DK.UTF-8") << ":";
    // The same text as in the Korean row of inTimeFormat, but system() gives the final separator,
    // so ":" takes the place of the two characters.
    QTest::newRow("Korean: hour mark and space, too long") << QByteArray("ko_KR.UTF-8") << ":";
    QTest::newRow("Chinese: the hour mark") << QByteArray("zh_CN.UTF-8") << u"时"_s;
    QTest::newRow("Chinese in GB2312") << QByteArray("zh_CN.GB2312") << u"时"_s;
    QTest::newRow("Chinese in GB18030") << QByteArray("zh_CN.GB18030") << u"时"_s;
    QTest::newRow("Chinese (Taiwan) in Big5") << QByteArray("zh_TW.BIG5") << u"時"_s;
    QTest::newRow("Japanese in EUC-JP") << QByteArray("ja_JP.EUC-JP") << u"時"_s;
}

void tst_SystemTimeSeparatorUnix::followsTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, expected);

    // setlocale returns null for a locale it cannot find and leaves the current one in force, so
    // going on would test the wrong locale.
    if (!std::setlocale(LC_TIME, locale.constData()))
        QSKIP("This locale is not generated on this machine");
    QCOMPARE(TimeSeparator::system(), expected);
}

// Every time format in the C library's locale sources gives a separator of
// at most one character, and the ones known to differ give what they should.
void tst_SystemTimeSeparatorUnix::everyLocaleGivesASeparator()
{
    const QString folder = QStringLiteral("/usr/share/i18n/locales");
    if (!QDir(folder).exists())
        QSKIP("No locale sources on this machine (package locales)");
    LocaleSources sources(folder);

    QMap<QString, QStringList> bySeparator;
    int locales = 0;
    for (const QString &name : sources.names()) {
        const LocaleSources::TimeFormats formats = sources.timeFormats(name);
        // The folder also holds files that are not locales, such as transliteration tables; they
        // have no time format and are not counted.
        if (formats.format.isEmpty())
            continue;
        ++locales;
        // The formats were encoded with toUtf8, whatever character set the locale itself uses, so
        // none is named here.
        const OptionalString found = TimeSeparator::inTimeFormat(formats.format.toStdString(),
                                                                 formats.ampmFormat.toStdString());
        const QString separator = TimeSeparator::fromSetting(
                found ? std::optional<QStringView>(*found) : std::nullopt);
        // Counted in code points, so a surrogate pair is one character; an empty separator passes
        // as well.
        QVERIFY2(separator.toUcs4().size() <= 1, qPrintable(name));
        bySeparator[separator].append(name);
    }
    // Files without a format are skipped silently, so a parser that found nothing would pass the
    // loop. This count makes it fail.
    QVERIFY(locales > 300);
    for (auto it = bySeparator.cbegin(); it != bySeparator.cend(); ++it)
        qInfo("separator \"%s\": %lld locales, e.g. %s", qPrintable(it.key()), qlonglong(it->size()),
              qPrintable(it->mid(0, 4).join(u", ")));

    // For a separator that no locale gave, value() returns an empty list, so the check fails in
    // the ordinary way.
    QVERIFY(bySeparator.value(QStringLiteral(".")).contains(u"fi_FI"));
    QVERIFY(bySeparator.value(QStringLiteral(":")).contains(u"ko_KR"));
    QVERIFY(bySeparator.value(QStringLiteral(":")).contains(u"en_US"));
    QVERIFY(bySeparator.value(u"时"_s).contains(u"zh_CN"));
}

// QtTest calls this after each data row, also after one that failed or was skipped, so no row
// starts in the locale of the one before.
void tst_SystemTimeSeparatorUnix::cleanup()
{
    std::setlocale(LC_TIME, "C");
}

QTEST_GUILESS_MAIN(tst_SystemTimeSeparatorUnix)
#include "tst_systemtimeseparator_unix.moc"
