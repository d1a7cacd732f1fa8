# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""Reads the text off a picture of the seven-segment display.

Where no accessibility bus reaches the program (a Windows build under Wine),
the pixels are what a person reads too. The display places its nine digit
cells the way Qt's QLCDNumber does; each segment is looked for at its middle.
"""

DIGITS = 9

# Segments by number: 0 top, 1 upper left, 2 upper right, 3 middle, 4 lower
# left, 5 lower right, 6 bottom; 8 and 9 are the colon's dots.
CHARACTERS = {
    frozenset({0, 1, 2, 4, 5, 6}): "0",
    frozenset({2, 5}): "1",
    frozenset({0, 2, 3, 4, 6}): "2",
    frozenset({0, 2, 3, 5, 6}): "3",
    frozenset({1, 2, 3, 5}): "4",
    frozenset({0, 1, 3, 5, 6}): "5",
    frozenset({0, 1, 3, 4, 5, 6}): "6",
    frozenset({0, 2, 5}): "7",
    frozenset({0, 1, 2, 3, 4, 5, 6}): "8",
    frozenset({0, 1, 2, 3, 5, 6}): "9",
    frozenset({3}): "-",
    frozenset({8, 9}): ":",
    frozenset(): " ",
}


def _layout(width, height):
    """The cells' length of a segment, advance and first position."""
    digit_space = 2  # the small decimal point sits between two cells
    seg_len = min(width * 5 // (DIGITS * (5 + digit_space) + digit_space), height * 5 // 12)
    advance = seg_len * (5 + digit_space) // 5
    x_offset = (width - DIGITS * advance + seg_len // 5) // 2
    y_offset = (height - seg_len * 2) // 2
    return seg_len, advance, x_offset, y_offset


def _middles(seg_len):
    """Where, within a cell, each segment's middle lies."""
    w = seg_len // 5
    half = seg_len // 2
    return {
        0: (half, w // 2),
        1: (w // 2, half),
        2: (seg_len - 1 - w // 2, half),
        3: (half, seg_len),
        4: (w // 2, seg_len + 1 + half),
        5: (seg_len - 1 - w // 2, seg_len + 1 + half),
        6: (half, seg_len * 2 - w // 2),
        8: (half, half + w // 2),
        9: (half, 3 * seg_len // 2 + w // 2),
        7: (seg_len + w, seg_len * 2 - w // 2),  # the small point after the cell
    }


def _lit(picture, x, y, background):
    """Whether the pixels around (x, y) differ clearly from the background."""
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            pixel = picture.getpixel((x + dx, y + dy))[:3]
            if sum(abs(a - b) for a, b in zip(pixel, background)) > 120:
                return True
    return False


def read(picture, scale=1, cells=range(DIGITS)):
    """The text a picture of the display (at a device pixel ratio of scale)
    shows, such as "00:01.234", or None where a cell is no known character.
    cells: the cells read, where something covers the others (their
    background is taken between them)."""
    width, height = picture.size
    seg_len, advance, x_offset, y_offset = _layout(round(width / scale), round(height / scale))
    middles = _middles(seg_len)
    middle = width // 2 if len(cells) == DIGITS else \
        round((x_offset + advance * (cells[0] + cells[-1] + 1) / 2) * scale)
    background = picture.getpixel((middle, 1 + scale))[:3]
    text = ""
    for cell in cells:
        left = x_offset + advance * cell
        lit = {number for number, (x, y) in middles.items()
               if _lit(picture, round((left + x) * scale), round((y_offset + y) * scale), background)}
        character = CHARACTERS.get(frozenset(lit - {7}))
        if character is None:
            return None
        text += character
        if 7 in lit:
            text += "."
    return text.strip()
