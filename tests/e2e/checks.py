# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""What the end-to-end suites of every platform check alike: the interval a
frozen display shows, a count that runs, and the pictures of the display as
it is restyled. Each takes what it reads and does as functions, so that a
window read through AT-SPI and one read off its pixels share them."""

import sys
import time

from realwindow import milliseconds, settled_reading, wait_until


def measured_interval(start, stop):
    """The bounds, in ms, of the time between two bracketed events: each
    (before, after) in monotonic seconds, around the moment the program took
    it."""
    low = (stop[0] - start[1]) * 1000
    high = (stop[1] - start[0]) * 1000
    return low, high


def started(click, read_text, shown_before=0):
    """The bracket of a click that starts the count (Start, or Stop
    resuming), given the bracket of its sending: it ends at the first
    reading that shows the count beyond shown_before, by which the program
    has taken the click however busy the machine."""
    wait_until(lambda: milliseconds(read_text() or "00:00.000") > shown_before, timeout=5,
               what="the count to start")
    return click[0], time.monotonic()


def assert_shows_interval(case, read_text, start, stop, plus=0, slack=0):
    """Once the display has settled, it shows the interval between the
    start and the stop, plus what it showed before, within slack ms either
    side; returns what it shows. The stop's bracket, from its sending, ends
    when the settled text was first read: the program showed that text by
    then."""
    text, seen = settled_reading(read_text)
    shown = milliseconds(text)
    low, high = measured_interval(start, (stop[0], seen))
    low, high = low + plus, high + plus
    print(f"  shown {shown} ms, measured {low:.1f}..{high:.1f} ms,"
          f" deviation from the middle {shown - (low + high) / 2:+.1f} ms", file=sys.stderr)
    case.assertGreaterEqual(shown, low - slack)
    case.assertLessEqual(shown, high + slack)
    return shown


def assert_counting(read_text):
    """The display's count moves on by 50 ms within five seconds."""
    first = milliseconds(read_text())
    wait_until(lambda: milliseconds(read_text() or "00:00.000") >= first + 50, timeout=5,
               what="the count to advance")


def pictures_after_releases(release, picture, count, settle=0.05):
    """The display's picture before and after each of count releases, each
    once the display has changed and settled."""
    pictures = [picture()]
    for _ in range(count):
        before = pictures[-1].tobytes()
        release()
        wait_until(lambda: picture().tobytes() != before, timeout=5, what="the display to change")
        time.sleep(settle)
        pictures.append(picture())
    return pictures
