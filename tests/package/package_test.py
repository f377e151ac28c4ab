#!/usr/bin/env python3
"""What a user or packager installs, checked as their tools check it.

usage: package_test.py BUILD_DIR

- `cmake --install` into a fresh prefix chosen only now: the desktop entry starts the
  executable under that prefix, `bin/vesko` runs, every icon size is where the hicolor theme
  looks and of its size; the uninstall script then leaves no file behind.
- The Debian package (packaging/make-deb.sh): lintian finds no error, and its desktop entry and
  AppStream metainfo pass desktop-file-validate and appstreamcli.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENTRY = "share/applications/app.vesko.wallpaper.desktop"
METAINFO = "share/metainfo/app.vesko.wallpaper.metainfo.xml"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
TOOLS = {"lintian": "lintian", "appstreamcli": "appstream", "desktop-file-validate": "desktop-file-utils",
         "dpkg-deb": "dpkg", "dpkg-shlibdeps": "dpkg-dev"}


class Failure(Exception):
    pass


def run(argv, what, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise Failure(f"{what} failed with status {done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise Failure(f"{path} is no PNG")
    return struct.unpack(">II", head[16:24])


def exec_of(entry):
    for line in open(entry, encoding="utf-8"):
        if line.startswith("Exec="):
            return line[len("Exec="):].strip().strip('"')
    raise Failure(f"{entry} has no Exec line")


def check_install(build, work):
    prefix = os.path.join(work, "prefix")
    manifest = os.path.join(build, "install_manifest.txt")
    saved = os.path.join(work, "saved-manifest")
    if os.path.exists(manifest):
        shutil.copy2(manifest, saved)
    try:
        run(["cmake", "--install", build, "--prefix", prefix], "cmake --install")
        ours = os.path.join(work, "manifest")
        shutil.copy2(manifest, ours)
    finally:
        if os.path.exists(saved):
            shutil.move(saved, manifest)
        elif os.path.exists(manifest):
            os.remove(manifest)
    executable = os.path.join(prefix, "lib", "vesko", "Vesko.app", "Contents", "Linux", "vesko")
    if exec_of(os.path.join(prefix, ENTRY)) != executable:
        raise Failure(f"the installed desktop entry starts {exec_of(os.path.join(prefix, ENTRY))}, "
                      f"not {executable}")
    version = run([os.path.join(prefix, "bin", "vesko"), "--version"], "bin/vesko --version").strip()
    if not version.startswith("Vesko "):
        raise Failure(f"bin/vesko --version prints {version!r}")
    icons = os.path.join(prefix, "share", "icons", "hicolor")
    for size in SIZES:
        path = os.path.join(icons, f"{size}x{size}", "apps", "app.vesko.wallpaper.png")
        if not os.path.exists(path) or png_size(path) != (size, size):
            raise Failure(f"no {size}x{size} icon at {path}")
    for path in ("scalable/apps/app.vesko.wallpaper.svg", "symbolic/apps/app.vesko.wallpaper-symbolic.svg"):
        if not os.path.exists(os.path.join(icons, path)):
            raise Failure(f"no icon at {path}")
    scenes = os.path.join(work, "scenes")
    listed = run([os.path.join(prefix, "bin", "nimbrel-pack"), "list", "--scenes", scenes],
                 "bin/nimbrel-pack list")
    if listed.strip():
        raise Failure(f"bin/nimbrel-pack lists scenes in an empty folder: {listed!r}")
    for path in ("share/man/man1/vesko.1", "share/man/man1/nimbrel-pack.1", METAINFO, "share/doc/vesko/copyright",
                 "share/gnome-shell/extensions/wallpaper-cover@app.vesko/extension.js"):
        if not os.path.exists(os.path.join(prefix, path)):
            raise Failure(f"nothing installed at {path}")
    run(["cmake", f"-DMANIFEST={ours}", "-P", os.path.join(SOURCE, "packaging", "uninstall.cmake")],
        "the uninstall")
    left = []
    for folder, folders, files in os.walk(prefix):
        left += [os.path.join(folder, name) for name in files]
        left += [os.path.join(folder, name) for name in folders if name not in ("bin", "lib", "share")]
    if left:
        raise Failure(f"the uninstall left {left}")
    print(f"install into {prefix} and uninstall: ok")


def check_package(build, work):
    package = run([os.path.join(SOURCE, "packaging", "make-deb.sh"), build, os.path.join(work, "deb")],
                  "making the package").strip()
    report = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", package], "lintian")
    print(f"lintian {os.path.basename(package)}: no errors" + (f"\n{report}" if report.strip() else ""))
    unpacked = os.path.join(work, "unpacked")
    run(["dpkg-deb", "-x", package, unpacked], "dpkg-deb -x")
    usr = os.path.join(unpacked, "usr")
    print(run(["desktop-file-validate", os.path.join(usr, ENTRY)], "desktop-file-validate").strip()
          or "desktop-file-validate: ok")
    print(run(["appstreamcli", "validate", "--no-net", os.path.join(usr, METAINFO)], "appstreamcli validate")
          .strip())
    fields = run(["dpkg-deb", "-f", package, "Depends"], "dpkg-deb -f").strip()
    for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6"):
        if library not in fields:
            raise Failure(f"the package's Depends names no {library}: {fields}")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    missing = [f"{tool} (Debian: {package})" for tool, package in TOOLS.items() if not shutil.which(tool)]
    try:
        if missing:
            raise Failure("missing: " + ", ".join(missing))
        with tempfile.TemporaryDirectory(prefix="vesko-package-") as work:
            check_install(build, work)
            check_package(build, work)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
