#!/usr/bin/python3
"""Checks what `cmake --install` put under a prefix: the files a desktop looks for, under the
names it looks for, all naming one program.

    check-install.py PREFIX APP_ID VERSION
"""
import configparser
import os
import struct
import sys
import xml.etree.ElementTree as ET

prefix, app_id, version = sys.argv[1:4]
problems = []


def check(ok, what):
    print(f"package: {'ok' if ok else 'FAILED'}: {what}")
    if not ok:
        problems.append(what)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


files = sorted(
    os.path.relpath(os.path.join(d, name), prefix)
    for d, _, names in os.walk(prefix)
    for name in names
)

# Every file belongs to one of these places; anything else (a test program, a static library,
# a header) is an install rule too many.
allowed = (
    "bin/halvorine",
    f"share/applications/{app_id}.desktop",
    f"share/metainfo/{app_id}.metainfo.xml",
    "share/man/man1/halvorine.1.gz",
    "share/doc/halvorine/copyright",
    "share/doc/halvorine/changelog.gz",
)
icons = [f for f in files if f.startswith("share/icons/")]
strays = [f for f in files if f not in allowed and f not in icons]
check(not strays, "nothing is installed beyond the program and its desktop files" + (f": {strays}" if strays else ""))
missing = [f for f in allowed if f not in files]
check(not missing, "every expected file is installed" + (f"; missing: {missing}" if missing else ""))
check(os.access(os.path.join(prefix, "bin/halvorine"), os.X_OK), "bin/halvorine is executable")

# Icons: hicolor/<N>x<N>[@<scale>]/apps/<id>.png, and the image is that size.
sizes = set()
for icon in icons:
    parts = icon.split("/")
    ok = len(parts) == 6 and parts[2] == "hicolor" and parts[4] == "apps" and parts[5] == f"{app_id}.png"
    size_dir, _, scale = parts[3].partition("@") if ok else ("", "", "")
    w, _, h = size_dir.partition("x")
    expected = (int(w) * int(scale or 1), int(h) * int(scale or 1)) if ok and w.isdigit() and h.isdigit() else None
    actual = png_size(os.path.join(prefix, icon))
    check(expected is not None and actual == expected,
          f"{icon}: a {actual[0]} x {actual[1]} PNG in its size's folder" if actual else f"{icon}: not a PNG")
    sizes.add(parts[3] if len(parts) > 3 else icon)
want = {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256", "128x128@2"}
check(sizes == want, f"icons for every size of the icon set: {sorted(sizes)}")

# The desktop entry.
entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(os.path.join(prefix, f"share/applications/{app_id}.desktop"))
de = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
for key, value in [("Name", "Halvorine"), ("Exec", "halvorine"), ("Icon", app_id),
                   ("StartupWMClass", app_id), ("StartupNotify", "true"), ("Terminal", "false")]:
    check(de.get(key) == value, f"desktop entry {key}={de.get(key)} (want {value})")

# The AppStream metadata names the same program, entry and version.
meta = ET.parse(os.path.join(prefix, f"share/metainfo/{app_id}.metainfo.xml")).getroot()
text = lambda path: (meta.findtext(path) or "").strip()
check(meta.get("type") == "desktop-application", "metainfo is a desktop-application component")
check(text("id") == app_id, f"metainfo id {text('id')} is the identifier")
check(text("name") == de.get("Name"), f"metainfo name {text('name')} is the desktop entry's Name")
launchable = meta.find("launchable")
check(launchable is not None and launchable.get("type") == "desktop-id"
      and launchable.text == f"{app_id}.desktop", "metainfo launches the installed desktop entry")
releases = [r.get("version") for r in meta.findall("releases/release")]
check(releases[:1] == [version], f"metainfo's newest release {releases[:1]} is the project version {version}")
check(text("project_license") and text("metadata_license"), "metainfo states both licence fields")
check(text("screenshots/screenshot/image").startswith("https://"), "metainfo has a screenshot")

sys.exit(1 if problems else 0)
