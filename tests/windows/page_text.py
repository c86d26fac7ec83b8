#!/usr/bin/env python3
"""Where the window's text stands, read from screenshots of its client area.

    page_text.py FORM.UI PAGE SCALE REFERENCE.png OTHER.png [TOLERANCE]
    page_text.py --whole FORM.UI PAGE SCALE SHOT.png

For every control of the form that shows text and is seen on page PAGE (0-3: the
notebook's page shown; the controls outside the notebook are on every page), the
dark pixels inside the control (its frame left out) are read as lines (rows with
dark pixels, one after another) and each line as runs (dark columns with gaps of
less than a few pixels between them, a word or words: the runs of spaces the window
lays its captions out with part them). The two shots must agree control by control:
the same lines and runs, each line's top and bottom and each run's ends within
TOLERANCE pixels (default 1). SCALE is the device pixel ratio both were taken at: the
form's geometry is multiplied by it. A group box's own title is left out: the
platform's style places it; so does it the text in an edit field, a spin field and a
combo box, whose lines and runs must be as long and as high, wherever the field's frame
puts them. The other controls a caption's rectangle overlaps are left out of it.

With --whole, one shot: no caption is cut by a control it runs under (its line ending
against that control's left edge). Prints one line per control that differs and exits 1
when any does.
"""
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# A pixel of text: black or grey darker than DARK, or coloured (blue, red) with its least
# channel below INK; a disabled caption is lighter. Blue and red text is read by its least
# channel, where the edges' shades (which each platform blends with a gamma of its own)
# stay dark enough for a word to be whole.
DARK = 100
INK = 140
RUN_GAP = 5  # columns: a wider gap between dark pixels parts two runs
PAGE_ORIGIN = (9, 41)  # a page's top left in the window: the notebook at 8,8, its tabs, a border

# class: (left, top, right, bottom) left out of the control's rectangle, in form pixels: its
# frame, a check box's box, a spin field's arrows, a combo box's button.
# Text the platform's style places inside its frame.
FIELDS = {"LimitedEdit", "SpinEdit", "QComboBox"}
# Controls whose own drawing is left out of any caption they overlap.
DRAWN = FIELDS | {"QPushButton", "QCheckBox"}

INSETS = {
    "tab": (0, 0, 0, 0),
    "QLabel": (0, 0, 0, 0),
    "LiveLabel": (0, 0, 0, 0),
    "Panel": (3, 3, 3, 3),
    "QPushButton": (4, 4, 4, 4),
    "QCheckBox": (18, 0, 0, 0),
    "LimitedEdit": (3, 3, 3, 3),
    "SpinEdit": (3, 3, 18, 3),
    "QComboBox": (3, 3, 20, 3),
}


def rect_of(widget):
    rect = widget.find("./property[@name='geometry']/rect")
    if rect is None:
        return None
    return tuple(int(rect.find(k).text) for k in ("x", "y", "width", "height"))


def has_text(widget):
    cls = widget.get("class")
    if cls == "QLabel":
        return widget.find("./property[@name='pixmap']") is None
    return cls in INSETS


def controls(form, page):
    """(name, class, (x, y, w, h) in the window, [child rectangles]) of page PAGE."""
    root = ElementTree.parse(form).getroot().find("widget")
    found = []

    def walk(widget, origin, in_page):
        for child in widget.findall("widget"):
            cls = child.get("class")
            if cls == "TabbedNotebook":
                pages = child.findall("widget")
                # The tabs' captions, three tabs to a row, two rows: each tab's inside, away
                # from the frame a focused tab is drawn with.
                r = rect_of(child)
                width = r[2] / 3
                for row in range(2):
                    for column in range(3):
                        found.append((f"tab {row}.{column}", "tab",
                                      (round(origin[0] + r[0] + column * width) + 6,
                                       origin[1] + r[1] + 4 + 16 * row, round(width) - 12, 11),
                                      []))
                walk(pages[page], PAGE_ORIGIN, True)
                continue
            r = rect_of(child)
            if r is None or child.find("./property[@name='visible']/bool") is not None and \
                    child.find("./property[@name='visible']/bool").text == "false":
                continue  # not on the page when it is shown (the port panel, for one)
            place = (origin[0] + r[0], origin[1] + r[1], r[2], r[3])
            kids = [rect_of(k) for k in child.findall("widget")]
            kids = [(place[0] + k[0], place[1] + k[1], k[2], k[3]) for k in kids if k]
            if has_text(child):
                found.append((child.get("name"), cls, place, kids))
            walk(child, place[:2], in_page)

    walk(root, (0, 0), False)
    drawn = [place for _, cls, place, _ in found if cls in DRAWN]
    return [(name, cls, place, kids + [d for d in drawn if d != place])
            for name, cls, place, kids in found]


class Shot:
    def __init__(self, path):
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout

    def dark(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return False
        pixel = self.rgb[3 * (y * self.width + x):3 * (y * self.width + x) + 3]
        least, most = min(pixel), max(pixel)
        return least < DARK or (least < INK and most - least > 60)


def bounds(cls, place, kids, scale):
    """The rectangle read for a control and the rectangles left out of it, in pixels."""
    left, top, right, bottom = INSETS.get(cls, (2, 2, 2, 2))
    x0, y0 = round((place[0] + left) * scale), round((place[1] + top) * scale)
    x1 = round((place[0] + place[2] - right) * scale)
    y1 = round((place[1] + place[3] - bottom) * scale)
    hidden = [(round(k[0] * scale), round(k[1] * scale), round((k[0] + k[2]) * scale),
               round((k[1] + k[3]) * scale)) for k in kids]
    return (x0, y0, x1, y1), hidden


def text_of(shot, cls, place, kids, scale, gap):
    """The lines of dark pixels in a control: [(top, bottom, [(left, right), ...]), ...]."""
    (x0, y0, x1, y1), hidden = bounds(cls, place, kids, scale)

    def dotted(x, y):
        # A pixel of a dotted focus frame: light on both sides along a line of dots.
        d = shot.dark
        return ((not d(x - 1, y) and not d(x + 1, y) and d(x - 2, y) and d(x + 2, y)) or
                (not d(x, y - 1) and not d(x, y + 1) and d(x, y - 2) and d(x, y + 2)))

    def seen(x, y):
        return (shot.dark(x, y) and
                not any(a <= x < c and b <= y < d for a, b, c, d in hidden) and
                not (cls == "tab" and dotted(x, y)))

    lines, line = [], None
    for y in range(y0, y1):
        columns = [x for x in range(x0, x1) if seen(x, y)]
        if columns:
            if line is None:
                line = [y, y, set()]
            line[1] = y
            line[2].update(columns)
        elif line is not None:
            lines.append(line)
            line = None
    if line is not None:
        lines.append(line)
    result = []
    for first, last, columns in lines:
        runs = []
        for x in sorted(columns):
            if runs and x - runs[-1][1] <= gap:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        result.append((first, last, [tuple(r) for r in runs]))
    return result


def sizes(lines):
    """The lines and runs as heights and widths, wherever they stand."""
    return [(0, bottom - top, [(0, right - left) for left, right in runs])
            for top, bottom, runs in lines]


def differs(a, b, tolerance):
    if len(a) != len(b):
        return True
    for (ta, ba, ra), (tb, bb, rb) in zip(a, b):
        if abs(ta - tb) > tolerance or abs(ba - bb) > tolerance or len(ra) != len(rb):
            return True
        if any(abs(p - q) > tolerance for x, y in zip(ra, rb) for p, q in zip(x, y)):
            return True
    return False


def cut(lines, area, hidden):
    """Where a line of a control runs under a control it overlaps. (A caption that reaches
    its own right edge may be whole: the form's labels are as wide as their text.)"""
    for top, bottom, runs in lines:
        right = runs[-1][1]
        for a, b, c, d in hidden:
            if b <= bottom and top < d and a - 1 <= right < a + 1 and right < c:
                return f"the line at {top} ends against the control at {a},{b}"
    return None


def compare(form, page, scale, shots, tolerance):
    failed = 0
    gap = round(RUN_GAP * scale)
    for name, cls, place, kids in controls(form, page):
        # A gap as wide as the threshold give or take a pixel parts runs in one shot and not
        # in the other: the shots agree when they do at one of the three thresholds.
        agree, seen = False, None
        for g in (gap, gap - 1, gap + 1):
            a, b = (text_of(s, cls, place, kids, scale, g) for s in shots)
            if cls in FIELDS:
                a, b = sizes(a), sizes(b)
            seen = seen or (a, b)
            if not differs(a, b, tolerance):
                agree = True
                break
        if not agree:
            failed += 1
            print(f"{name}: {seen[0]} against {seen[1]}")
    print(f"page {page} at {scale}: {failed} controls differ")
    return failed


def whole(form, page, scale, shot):
    failed = 0
    for name, cls, place, kids in controls(form, page):
        if cls in FIELDS or cls == "tab":
            continue
        area, hidden = bounds(cls, place, kids, scale)
        where = cut(text_of(shot, cls, place, kids, scale, round(RUN_GAP * scale)), area, hidden)
        if where:
            failed += 1
            print(f"{name}: cut: {where}")
    print(f"page {page} at {scale}: {failed} controls cut")
    return failed


def main():
    if sys.argv[1] == "--whole":
        form, page, scale, shot = sys.argv[2:6]
        return 1 if whole(form, int(page), float(scale), Shot(shot)) else 0
    form, page, scale, reference, other = sys.argv[1:6]
    tolerance = float(sys.argv[6]) if len(sys.argv) > 6 else 1
    shots = Shot(reference), Shot(other)
    return 1 if compare(form, int(page), float(scale), shots, tolerance) else 0


if __name__ == "__main__":
    sys.exit(main())
