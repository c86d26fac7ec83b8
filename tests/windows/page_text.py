#!/usr/bin/env python3
"""Where the window's text stands, read from screenshots of its client area.

    page_text.py FORM.UI PAGE SCALE REFERENCE.png OTHER.png [TOLERANCE]

For every control of the form that shows text and is seen on page PAGE (0-3: the
notebook's page shown; the controls outside the notebook are on every page), the
dark pixels inside the control (its frame left out) are read as lines (rows with
dark pixels, one after another) and each line as runs (dark columns with gaps of
less than a few pixels between them, a word or words: the runs of spaces the window
lays its captions out with part them). The two shots must agree control by control:
the same lines and runs, each line's top and bottom and each run's ends within
TOLERANCE pixels (default 1). SCALE is the device pixel ratio both were taken at: the
form's geometry is multiplied by it. A group box's own title is left out: the
platform's style places it. Prints one line per control that differs and exits 1
when any does.
"""
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

DARK = 128  # grey level: below it a pixel is text (black, blue or red on the window's grey)
RUN_GAP = 5  # columns: a wider gap between dark pixels parts two runs
PAGE_ORIGIN = (9, 41)  # a page's top left in the window: the notebook at 8,8, its tabs, a border

# class: (left, top, right, bottom) left out of the control's rectangle, in form pixels: its
# frame, a check box's box, a spin field's arrows, a combo box's button.
INSETS = {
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
                # The tab rows: the captions of every page's tab.
                r = rect_of(child)
                found.append(("tabs", "tabs", (origin[0] + r[0], origin[1] + r[1], r[2],
                                               PAGE_ORIGIN[1] - r[1] - 1), []))
                walk(pages[page], PAGE_ORIGIN, True)
                continue
            r = rect_of(child)
            if r is None:
                continue
            place = (origin[0] + r[0], origin[1] + r[1], r[2], r[3])
            kids = [rect_of(k) for k in child.findall("widget")]
            kids = [(place[0] + k[0], place[1] + k[1], k[2], k[3]) for k in kids if k]
            if has_text(child):
                found.append((child.get("name"), cls, place, kids))
            walk(child, place[:2], in_page)

    walk(root, (0, 0), False)
    return found


class Shot:
    def __init__(self, path):
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.grey = subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8",
                                    "gray:-"], check=True, capture_output=True).stdout

    def dark(self, x, y):
        return (0 <= x < self.width and 0 <= y < self.height and
                self.grey[y * self.width + x] < DARK)


def text_of(shot, cls, place, kids, scale):
    """The lines of dark pixels in a control: [(top, bottom, [(left, right), ...]), ...]."""
    left, top, right, bottom = INSETS.get(cls, (2, 2, 2, 2))
    x0, y0 = round((place[0] + left) * scale), round((place[1] + top) * scale)
    x1 = round((place[0] + place[2] - right) * scale)
    y1 = round((place[1] + place[3] - bottom) * scale)
    hidden = [(round(k[0] * scale), round(k[1] * scale), round((k[0] + k[2]) * scale),
               round((k[1] + k[3]) * scale)) for k in kids]

    def seen(x, y):
        return (shot.dark(x, y) and
                not any(a <= x < c and b <= y < d for a, b, c, d in hidden))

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
            if runs and x - runs[-1][1] <= RUN_GAP * scale:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        result.append((first, last, [tuple(r) for r in runs]))
    return result


def differs(a, b, tolerance):
    if len(a) != len(b):
        return True
    for (ta, ba, ra), (tb, bb, rb) in zip(a, b):
        if abs(ta - tb) > tolerance or abs(ba - bb) > tolerance or len(ra) != len(rb):
            return True
        if any(abs(p - q) > tolerance for x, y in zip(ra, rb) for p, q in zip(x, y)):
            return True
    return False


def main():
    form, page, scale, reference, other = sys.argv[1:6]
    tolerance = float(sys.argv[6]) if len(sys.argv) > 6 else 1
    page, scale = int(page), float(scale)
    shots = Shot(reference), Shot(other)
    failed = 0
    for name, cls, place, kids in controls(form, page):
        a, b = (text_of(s, cls, place, kids, scale) for s in shots)
        if differs(a, b, tolerance):
            failed += 1
            print(f"{name}: {a} against {b}")
    print(f"page {page} at {scale}: {failed} controls differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
