// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "systemtimeseparator.h"
#include "systemtimeseparator_unix.h"
#include "timeseparator.h"

#include <iconv.h>
#include <langinfo.h>

#include <string>

namespace {

// strftime's optional flags, field width and E/O modifier come between the
// '%' and the conversion character.
std::size_t skipConversionPrefix(std::string_view format, std::size_t pos)
{
    while (pos < format.size() && std::string_view("_-0^#").find(format[pos]) != std::string_view::npos)
        ++pos;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9')
        ++pos;
    if (pos < format.size() && (format[pos] == 'E' || format[pos] == 'O'))
        ++pos;
    return pos;
}

constexpr bool isHourConversion(char c)
{
    return c == 'H' || c == 'I' || c == 'k' || c == 'l';
}

// The C library gives a locale's texts in that locale's own character set
// (GB2312, Big5, EUC-JP...), which need not be the process's UTF-8.
std::optional<QString> decode(std::string_view text, const char *codeset)
{
    if (text.empty())
        return QString();
    iconv_t converter = iconv_open("UTF-8", codeset);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value is (iconv_t)-1
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string input(text);
    std::string output(text.size() * 4, '\0'); // no character grows more than that
    char *in = input.data();
    char *out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return QString::fromUtf8(output.data(), qsizetype(output.size()));
}

// The character set of LC_TIME's texts. CODESET is LC_CTYPE's, which may be
// another locale's; the GNU C library names LC_TIME's own.
const char *timeCodeset()
{
#ifdef __GLIBC__
    return nl_langinfo(_NL_TIME_CODESET);
#else
    return nl_langinfo(CODESET);
#endif
}

} // namespace

std::optional<QString> TimeSeparator::inTimeFormat(std::string_view format, std::string_view ampmFormat,
                                                   const char *codeset)
{
    std::string literal;
    bool afterHour = false;
    for (std::size_t pos = 0; pos < format.size(); ++pos) {
        if (format[pos] != '%') {
            literal += format[pos];
            continue;
        }
        pos = skipConversionPrefix(format, pos + 1);
        if (pos >= format.size())
            break;
        const char conversion = format[pos];
        switch (conversion) {
        case '%':
            literal += '%';
            continue;
        case 'n':
            literal += '\n';
            continue;
        case 't':
            literal += '\t';
            continue;
        case 'T': // %H:%M:%S
        case 'R': // %H:%M
            return QStringLiteral(":");
        case 'r':
            if (!ampmFormat.empty())
                return inTimeFormat(ampmFormat, {}, codeset);
            break;
        case 'M':
            if (afterHour)
                return decode(literal, codeset);
            break;
        default:
            break;
        }
        afterHour = isHourConversion(conversion);
        literal.clear();
    }
    return std::nullopt;
}

QString TimeSeparator::system()
{
    const std::optional<QString> separator = inTimeFormat(nl_langinfo(T_FMT), nl_langinfo(T_FMT_AMPM),
                                                          timeCodeset());
    if (!separator)
        return fromSetting(std::nullopt);
    return fromSetting(QStringView(*separator));
}
