#!/usr/bin/env python3
"""Contrast of a light or dark text on a screenshot, as WCAG 2 defines it, measured on the pixels alone.

    scripts/text-contrast.py IMAGE X Y W H

X Y W H is the rectangle the text is drawn in (window pixels). Prints "RATIO TEXT BACKGROUND GLYPHS": the
contrast ratio, the luminance of the text and of its background, and the number of glyph pixels.

With no rendering of the screen without the text, the glyphs are told from their surroundings by
luminance. The ground is the median of the rectangle's border; the text stands apart from it towards the
lightest or the darkest pixel of the rectangle, whichever is farther. Pixels a fifth of the way or more
towards that extreme are the glyphs (their anti-aliased edges included); of those three fifths of the way
or more, the mean of the more extreme half is the text's luminance. The background is what lies 2 or 3 pixels from a glyph; its
luminance is that of the background pixel least distinct from the text, the 5% least distinct left out.
Reads the picture through ImageMagick's convert.
"""
import subprocess
import sys


def luminance(r, g, b):
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def read_crop(image, x, y, w, h):
    ppm = subprocess.run(["convert", image, "-strip", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maximum, each followed by one whitespace character; "#" comments.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace() or ppm[at:at + 1] == b"#":
            if ppm[at:at + 1] == b"#":
                at = ppm.index(b"\n", at)
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    at += 1
    width, height = int(fields[1]), int(fields[2])
    data = ppm[at:]
    return width, height, [[luminance(*data[(row * width + col) * 3:(row * width + col) * 3 + 3])
                            for col in range(width)] for row in range(height)]


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: text-contrast.py IMAGE X Y W H")
    image = sys.argv[1]
    x, y, w, h = (int(v) for v in sys.argv[2:])
    margin = 4
    width, height, lum = read_crop(image, max(0, x - margin), max(0, y - margin), w + 2 * margin, h + 2 * margin)
    ox, oy = min(margin, x), min(margin, y)
    inner = [(c, r) for r in range(oy, min(height, oy + h)) for c in range(ox, min(width, ox + w))]
    border = [lum[r][c] for r in range(height) for c in range(width)
              if r in (0, height - 1) or c in (0, width - 1)]
    if not inner or not border:
        sys.exit("text-contrast: the rectangle lies outside the picture")
    border.sort()
    ground = border[len(border) // 2]
    values = [lum[r][c] for c, r in inner]
    lightest, darkest = max(values), min(values)
    light = lightest - ground >= ground - darkest
    extreme = lightest if light else darkest
    def beyond(value, share):  # `value` at least `share` of the way from the ground to the extreme
        level = ground + share * (extreme - ground)
        return value >= level if light else value <= level

    # Every pixel the text reaches (its anti-aliased edge too) counts as glyph; its solid core gives its colour.
    glyphs = {(c, r) for c, r in inner if beyond(lum[r][c], 0.2)}
    core = [lum[r][c] for c, r in glyphs if beyond(lum[r][c], 0.6)]
    if not core:
        print("1.00 0 0 0")
        return

    def distance(c, r):
        best = 99
        for dr in range(-3, 4):
            for dc in range(-3, 4):
                if (c + dc, r + dr) in glyphs:
                    best = min(best, max(abs(dc), abs(dr)))
        return best

    background = sorted((lum[r][c] for r in range(height) for c in range(width)
                         if (c, r) not in glyphs and 2 <= distance(c, r) <= 3), reverse=light)
    core.sort(reverse=light)
    solid = core[:max(1, len(core) // 2)]
    text = sum(solid) / len(solid)
    if not background:
        sys.exit("text-contrast: no background around the text")
    near = background[len(background) // 20]
    ratio = (max(text, near) + 0.05) / (min(text, near) + 0.05)
    print(f"{ratio:.2f} {text:.3f} {near:.3f} {len(glyphs)}")


if __name__ == "__main__":
    main()
