#!/usr/bin/env python3
"""Installs a built tree into a temporary DESTDIR and checks the installed program from there.

The program answers --help, --version and a wrong option without a window and without writing into the home
folder; it opens a demo collection offscreen and writes the picture of its window; it reads its data from the
installed share/quillex5/ (a file taken away from there is named); the desktop entry, the AppStream metainfo
and the archive's file type pass their validators, and the file type recognises an archive by its content.

    check_install.py --build build/main --source . --version 5.0.0 [--keep-picture FILE]

Standard library only; the validators are Debian's (desktop-file-utils, appstream, shared-mime-info, gio).
"""
import argparse
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

ARCHIVE_TYPE = "application/vnd.lanternwick.quillex-collection+zip"
APP_ID = "com.lanternwick.quillex5"


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition


def run(command, env, timeout=60):
    """The command's outcome; one that outlasts `timeout` (a window that opened and stays) is killed and fails."""
    command = [str(part) for part in command]
    try:
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as late:
        return subprocess.CompletedProcess(command, -1, late.stdout or "", f"still running after {timeout} s")


def fresh_environment(folder: pathlib.Path) -> dict:
    """A home of its own, empty, with the offscreen platform: what the program writes there shows."""
    home = folder / "home"
    runtime = folder / "runtime"
    home.mkdir()
    runtime.mkdir(mode=0o700)
    env = {key: value for key, value in os.environ.items() if not key.startswith(("XDG_", "QT_"))}
    env.update(HOME=str(home), XDG_RUNTIME_DIR=str(runtime), QT_QPA_PLATFORM="offscreen")
    return env


def files_under(folder: pathlib.Path) -> list:
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*"))


def png_size(path: pathlib.Path):
    head = path.read_bytes()[:24] if path.is_file() else b""
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_command_line(checks, program, env, home, version, resources):
    cases = [
        # arguments, exit code, the stream that answers, what it must say
        (["--help"], 0, "stdout", "-dataRoot FOLDER"),
        (["--help"], 0, "stdout", f"texts): {resources}\n"),
        (["-demo", "5", "-h"], 0, "stdout", "-cloudAuthority FILE"),
        (["--version"], 0, "stdout", f"Quillex {version}\n"),
        (["--no-such-option"], 2, "stderr", "quillex5: unknown option --no-such-option\n"),
        (["-dataRoot"], 2, "stderr", "quillex5: -dataRoot needs a value\n"),
    ]
    for arguments, code, stream, said in cases:
        answer = run([program, *arguments], env, timeout=30)
        shown = " ".join(arguments)
        checks.expect(answer.returncode == code, f"{shown}: exit {answer.returncode}, not {code}")
        checks.expect(said in getattr(answer, stream), f"{shown}: {stream} lacks {said!r}: {answer.stdout}{answer.stderr}")
    checks.expect(files_under(home) == [], f"the command line wrote into the home folder: {files_under(home)}")


def check_window(checks, program, env, folder, resources):
    picture = folder / "window.png"
    data = folder / "data"
    opened = run([program, "-dataRoot", data, "-demo", "20", "-windowPicture", picture], env, timeout=120)
    checks.expect(opened.returncode == 0, f"the demo window: exit {opened.returncode}: {opened.stderr}")
    checks.expect("quillex5:" not in opened.stderr, f"the installed program complained: {opened.stderr}")
    checks.expect(png_size(picture) == (1200, 760), f"the window's picture: {png_size(picture)}, not 1200x760")
    # Taken away from the installed places, a model index and the image codec's module are missed there: that
    # is where the program reads them, not from the build folder beside.
    (resources / "models" / "index.json").unlink()
    codec = next(program.parents[1].glob("lib/**/quillex5/libquillex_vips_codec.so"))
    codec.unlink()
    again = run([program, "-dataRoot", data, "-reportFirstPaint", "yes"], env, timeout=120)
    for said in [f"quillex5: the program's data in {resources} lacks models/index.json\n",
                 f"quillex5: the image codec's module {codec} is missing\n"]:
        checks.expect(said in again.stderr, f"not said: {said!r}: {again.stderr}")
    return picture


def check_desktop_files(checks, share, folder, source):
    entry = share / "applications" / f"{APP_ID}.desktop"
    validated = run(["desktop-file-validate", entry], os.environ)
    checks.expect(validated.returncode == 0 and not validated.stdout.strip(),
                  f"desktop-file-validate: {validated.stdout}{validated.stderr}")
    checks.expect((share / "icons" / "hicolor" / "scalable" / "apps" / f"{APP_ID}.svg").is_file(), "no icon")
    metainfo = run(["appstreamcli", "validate", "--no-net", "--pedantic",
                    share / "metainfo" / f"{APP_ID}.metainfo.xml"], os.environ)
    checks.expect(metainfo.returncode == 0, f"appstreamcli validate: {metainfo.stdout}{metainfo.stderr}")

    # The file type, compiled as the system's trigger compiles it, then asked of GLib as a file manager does.
    mime = folder / "mime"
    shutil.copytree(share / "mime", mime)
    compiled = run(["update-mime-database", mime], os.environ)
    checks.expect(compiled.returncode == 0 and "rror" not in compiled.stderr, f"update-mime-database: {compiled.stderr}")
    samples = folder / "samples"
    samples.mkdir()
    shutil.copy(source / "core/fuzz/corpus/archive/whole.quillex", samples / "no-extension")
    with zipfile.ZipFile(samples / "other", "w") as other:
        other.writestr("notes.txt", "not a collection")
    with zipfile.ZipFile(samples / "named.zip", "w") as named:
        named.writestr("notes.txt", "a zip")
    env = dict(os.environ, XDG_DATA_HOME=str(folder), XDG_DATA_DIRS="/usr/share")
    for name, expected in [("no-extension", ARCHIVE_TYPE), ("other", "application/zip"),
                           ("named.zip", "application/zip")]:
        found = run(["gio", "info", "-a", "standard::content-type", samples / name], env)
        checks.expect(f"standard::content-type: {expected}\n" in found.stdout,
                      f"{name}: {found.stdout.strip()} {found.stderr.strip()}, not {expected}")


def check_versions(checks, source, share, version):
    changelog = (source / "debian" / "changelog").read_text(encoding="utf-8")
    package = re.match(r"quillex5 \(([^)]+)\)", changelog)
    checks.expect(package and package.group(1).split("-")[0] == version,
                  f"debian/changelog's version {package and package.group(1)} is not {version}")
    metainfo = (share / "metainfo" / f"{APP_ID}.metainfo.xml").read_text(encoding="utf-8")
    release = re.search(r'<release version="([^"]+)"', metainfo)
    checks.expect(release and release.group(1) == version,
                  f"the metainfo's latest release {release and release.group(1)} is not {version}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--source", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--keep-picture", type=pathlib.Path)
    arguments = parser.parse_args()
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="quillex-install-") as temporary:
        folder = pathlib.Path(temporary)
        root = folder / "root"
        installed = run(["cmake", "--install", arguments.build, "--prefix", "/usr"],
                        dict(os.environ, DESTDIR=str(root)), timeout=120)
        if not checks.expect(installed.returncode == 0, f"cmake --install: {installed.stderr}"):
            print("\n".join(checks.failures))
            return 1
        usr = root / "usr"
        share = usr / "share"
        resources = share / "quillex5"
        program = usr / "bin" / "quillex5"
        checks.expect((usr / "bin" / "quillex_account_service").is_file(), "the account service is not installed")
        env = fresh_environment(folder)
        check_command_line(checks, program, env, pathlib.Path(env["HOME"]), arguments.version, resources)
        check_versions(checks, arguments.source, share, arguments.version)
        check_desktop_files(checks, share, folder, arguments.source)
        picture = check_window(checks, program, env, folder, resources)
        if arguments.keep_picture and picture.is_file():
            arguments.keep_picture.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(picture, arguments.keep_picture)
    for failure in checks.failures:
        print("FAILED:", failure)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
