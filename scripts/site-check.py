#!/usr/bin/env python3
"""The website in a real browser: each page below is opened in headless
Chromium, which must render it (a screenshot that is not blank), load every
image on it, and find every internal link it holds (the file, and the
anchor where the link names one).

Usage: python3 scripts/site-check.py SITE_DIR

The images and links are read by a small script added, in a copy of the
site, to each page checked: when the page has loaded it writes what it
found into the page, and Chromium's --dump-dom prints the page as it then
stands. The screenshots are taken of the site itself.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import zlib

PAGES = [
    "index.html",
    "reference/index.html",
    "reference/coherence.html",
    "reference/scalogram.html",
    "reference/autoplot.html",
    "articles/talvo.html",
]

CHECKER = """<script>
window.addEventListener("load", function () {
  setTimeout(function () {
    var images = Array.prototype.slice.call(document.images);
    var bad = images.filter(function (i) {
      return !(i.complete && i.naturalWidth > 0);
    }).map(function (i) { return i.src; });
    var links = Array.prototype.slice.call(
      document.querySelectorAll("a[href]")).map(function (a) {
        return a.href;
      });
    var out = document.createElement("pre");
    out.id = "talvo-site-check";
    out.textContent = JSON.stringify({images: images.length, bad: bad,
                                      links: links});
    document.body.appendChild(out);
  }, 200);
});
</script>"""


def chromium_command():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("site-check: no chromium found")


def browser(profile, *args):
    """Headless Chromium on its own fresh profile, offline; as root it
    cannot use its sandbox."""
    cmd = [chromium_command(), "--headless", "--disable-gpu", "--disable-quic",
           "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")
    return subprocess.run(cmd + list(args), capture_output=True, text=True,
                          timeout=120)


def png_pixels(path):
    """The rows of an 8-bit RGB or RGBA non-interlaced PNG, as bytes per
    row (filters undone)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(
                ">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("a PNG of another kind")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for r in range(height):
        f = raw[r * (stride + 1)]
        line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return rows, channels


def not_blank(path):
    """The share of pixels that differ from the commonest colour, and the
    number of colours."""
    rows, channels = png_pixels(path)
    counts = {}
    for row in rows[::2]:
        for i in range(0, len(row), channels * 2):
            px = row[i:i + 3]
            counts[px] = counts.get(px, 0) + 1
    total = sum(counts.values())
    return 1 - max(counts.values()) / total, len(counts)


def anchors(path, cache={}):
    if path not in cache:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        cache[path] = set(re.findall(r'\b(?:id|name)="([^"]+)"', text))
    return cache[path]


def main():
    site = os.path.abspath(sys.argv[1])
    failures = []
    work = tempfile.mkdtemp(prefix="talvo-site-")
    try:
        copy = os.path.join(work, "site")
        shutil.copytree(site, copy)
        for page in PAGES:
            path = os.path.join(copy, page)
            if not os.path.exists(path):
                failures.append(f"{page}: not built")
                continue
            with open(path, encoding="utf-8") as f:
                html = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(html.replace("</body>", CHECKER + "</body>", 1))
        for k, page in enumerate(PAGES):
            if not os.path.exists(os.path.join(site, page)):
                continue
            # The rendering, of the site as built.
            shot = os.path.join(work, f"page{k}.png")
            browser(os.path.join(work, f"profile-shot{k}"),
                    "--window-size=1280,1600", "--hide-scrollbars",
                    "--screenshot=" + shot,
                    "file://" + os.path.join(site, page))
            if not os.path.exists(shot):
                failures.append(f"{page}: no screenshot")
            else:
                share, colours = not_blank(shot)
                if share < 0.02 or colours < 8:
                    failures.append(f"{page}: the screenshot is blank "
                                    f"({100 * share:.1f}% drawn, {colours} colours)")
            # The images and links, from the copy with the checker.
            run = browser(os.path.join(work, f"profile-dom{k}"),
                          "--virtual-time-budget=15000", "--dump-dom",
                          "file://" + os.path.join(copy, page))
            found = re.search(r'<pre id="talvo-site-check">(.*?)</pre>',
                              run.stdout, re.S)
            if not found:
                failures.append(f"{page}: the page's own check did not run")
                continue
            text = (found.group(1).replace("&quot;", '"').replace("&lt;", "<")
                    .replace("&gt;", ">").replace("&amp;", "&"))
            report = json.loads(text)
            for src in report["bad"]:
                failures.append(f"{page}: the image {src or '(no source)'} "
                                "did not load")
            internal = 0
            for href in report["links"]:
                url = urllib.parse.urlparse(href)
                if url.scheme != "file":
                    continue
                internal += 1
                target = urllib.parse.unquote(url.path)
                if os.path.isdir(target):
                    target = os.path.join(target, "index.html")
                shown = os.path.relpath(target, copy)
                if not os.path.exists(target):
                    failures.append(f"{page}: a link to {shown} finds nothing")
                elif url.fragment and target.endswith(".html") and \
                        urllib.parse.unquote(url.fragment) not in anchors(target):
                    failures.append(f"{page}: a link to {shown}#{url.fragment} "
                                    "finds no such anchor")
            print(f"site-check: {page}: rendered, {report['images']} images "
                  f"loaded, {internal} internal links found")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join("site-check: " + f for f in failures))
        sys.exit(1)
    print(f"site-check: {len(PAGES)} pages rendered in headless Chromium: "
          "every image loads, no internal link is broken")


if __name__ == "__main__":
    main()
