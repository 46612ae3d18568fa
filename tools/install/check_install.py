#!/usr/bin/env python3
"""Installs a built tree into a temporary DESTDIR and checks the installed program from there.

The program answers --help, --version and a wrong option without a window and without writing into the home
folder; it opens a demo collection offscreen and writes the picture of its window; it reads its data from the
installed share/quillex5/ (a file taken away from there is named) and imports one file of every import format
through its window from there; the desktop entry, the AppStream metainfo, the manual page and the archive's
file type pass their validators, and the file type recognises an archive by its content. Every installed ELF
file is linked against the C library and looks for libraries only inside the installed tree, as Debian's
lintian requires, and `make run` builds every file that the install copies from the build folder.

    check_install.py --build build/main --source . --version 5.0.0 --program-data FILE... --probe PROBE
                     [--keep-picture FILE]

PROBE is the launch probe of the application's tests (Quillex5/tests/launch_probe), put beside the installed
program to drive its window. Standard library only; the validators and readers are Debian's (desktop-file-utils,
appstream, shared-mime-info, gio, man-db, binutils' readelf, ninja).
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import sqlite3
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
    # A screen with room for the window's default size, which a smaller one fits the window into.
    screens = folder / "screens.json"
    screens.write_text('{"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080, '
                       '"logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}', encoding="utf-8")
    wide = dict(env, QT_QPA_PLATFORM=f"offscreen:configfile={screens}")
    opened = run([program, "-dataRoot", data, "-demo", "20", "-windowPicture", picture], wide, timeout=120)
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
    # A file manager opens an archive with the program, which is given the file's path.
    lines = entry.read_text(encoding="utf-8").splitlines()
    checks.expect(f"MimeType={ARCHIVE_TYPE};" in lines and "Exec=quillex5 %f" in lines,
                  "the desktop entry does not open the archive's type with its file")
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


def check_program_data(checks, source, resources, files):
    """Each file of shared/app/ that the program opens lies, as it is in the tree, at its place in share/quillex5/."""
    for name in files:
        installed = resources / name
        checks.expect(installed.is_file() and installed.read_bytes() == (source / "shared" / "app" / name).read_bytes(),
                      f"share/quillex5/{name} is not installed as shared/app/{name}")


def dynamic_entries(path):
    """The NEEDED libraries and the RUNPATH/RPATH folders of an ELF file, as readelf gives them."""
    shown = run(["readelf", "-d", "-W", path], os.environ).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", shown)
    paths = [folder for found in re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]*)\]", shown)
             for folder in found.split(":")]
    return needed, paths


def check_elf_files(checks, root):
    """As lintian's library-not-linked-against-libc and custom-library-search-path: every ELF file needs libc,
    and each folder of its RUNPATH ($ORIGIN read as the file's own) lies inside the installed tree."""
    elf_files = [path for path in sorted(root.rglob("*"))
                 if path.is_file() and not path.is_symlink() and path.read_bytes()[:4] == b"\x7fELF"]
    checks.expect(len(elf_files) >= 5, f"only {len(elf_files)} ELF files installed")
    for path in elf_files:
        shown = path.relative_to(root)
        needed, folders = dynamic_entries(path)
        checks.expect("libc.so.6" in needed, f"{shown} is not linked against libc: NEEDED {needed}")
        for folder in folders:
            inside = folder.startswith(("$ORIGIN", "${ORIGIN}"))
            place = pathlib.Path(os.path.normpath(str(path.parent) + re.sub(r"^\$\{?ORIGIN\}?", "", folder))) \
                if inside else root / folder.lstrip("/")
            checks.expect(inside and place.is_relative_to(root) and place.is_dir(),
                          f"{shown} looks for libraries outside the package: RUNPATH {folder}")


def built_by(build, target):
    """Every node of the build that building `target` makes, walked through ninja's graph; object files and
    sources are not followed, as nothing is installed from them."""
    reached, pending = {target}, [target]
    while pending:
        answer = run(["ninja", "-C", build, "-t", "query", *pending], os.environ).stdout
        pending = []
        inputs = False
        for line in answer.splitlines():
            if line.startswith("  ") and not line.startswith("    "):
                inputs = line.strip().startswith("input:")
                continue
            node = line.strip().removeprefix("|| ").removeprefix("| ")
            if inputs and node not in reached and not node.startswith("/") and \
                    not node.endswith((".o", ".cxx", ".cpp", ".hpp", ".h", ".c")):
                pending.append(node)
                reached.add(node)
    return reached


def check_run_builds_what_is_installed(checks, build, source):
    """The README's install line comes after `make run` as well as after `make test`: the target `make run`
    builds makes every file that the install rules take from the build folder."""
    recipe = re.search(r"^run:.*\n((?:\t.*\n)+)", (source / "Makefile").read_text(encoding="utf-8"), re.M)
    target = re.search(r"--target (\S+)", recipe.group(1)) if recipe else None
    if not checks.expect(target, "make run names no target"):
        return
    build = build.resolve()
    made = {build / node for node in built_by(build, target.group(1))}
    copied = set()
    for script in build.rglob("cmake_install.cmake"):
        for files in re.findall(r'file\(INSTALL DESTINATION .*? FILES ((?:"[^"]+" ?)+)', script.read_text()):
            copied.update(pathlib.Path(name) for name in re.findall(r'"([^"]+)"', files))
    from_build = sorted(path for path in copied if path.is_relative_to(build))
    checks.expect(len(from_build) >= 5, f"the install rules take only {from_build} from the build folder")
    for path in from_build:
        checks.expect(path in made or any(node.is_relative_to(path) for node in made),
                      f"make run does not build {path.relative_to(build)}, which the install copies")


# One collection of each import format, as the programs that write them leave them.
FIRST_EDITION_MASK = ('<mask><items><OBJECT class="MaskLayoutFieldStringData"><field_code val="title"/>'
                      '<geometry><pos val="0,0"/><size val="150,20"/></geometry></OBJECT></items></mask>')
FOURTH_EDITION_PROJECT = """<?xml version="1.0" encoding="UTF-8"?>
<project><mask_data_set><masks><ITEM class="MaskData"><name val="book"/><items>
 <ITEM class="MaskItem_String_Data"><db_name val="title"/></ITEM>
 <ITEM class="MaskItem_Image_Data"><db_name val="cover"/></ITEM>
</items></ITEM></masks></mask_data_set></project>"""
OLDER_BOOKS = """CREATE TABLE book (id INTEGER PRIMARY KEY, title TEXT, reserved_trash_tag INTEGER,
  reserved_date_creation INTEGER);
INSERT INTO book VALUES (1, 'Dune', 0, 86400), (2, 'Emma', 0, 86400);"""
DELICIOUS_STORE = """
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
INSERT INTO Z_PRIMARYKEY VALUES (1, 'AbstractMedium', 0, 0), (2, 'PhysicalMedium', 1, 0),
  (3, 'WishlistMedium', 1, 0), (8, 'YourShelf', 7, 0);
CREATE TABLE ZABSTRACTMEDIUM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZTYPE VARCHAR, ZCREATIONDATE TIMESTAMP,
  ZCOVERIMAGEDATAHOLDER INTEGER, ZUSERSYNOPSIS INTEGER, ZTITLE VARCHAR, ZCREATORSCOMPOSITESTRING VARCHAR);
CREATE TABLE ZCOVERIMAGEDATAHOLDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCOMPRESSEDIMAGEDATA BLOB);
INSERT INTO ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZCOVERIMAGEDATAHOLDER, ZTITLE, ZCREATORSCOMPOSITESTRING) VALUES
  (1, 2, 'Book', 1, 'Dune', 'Frank Herbert'), (2, 3, 'Movie', NULL, 'Alien', NULL);
"""


def write_base(path, script, cover=None, cover_insert=None):
    path.parent.mkdir(parents=True, exist_ok=True)
    base = sqlite3.connect(path)
    base.executescript(script)
    if cover_insert:
        base.execute(cover_insert, (cover,))
    base.commit()
    base.close()


def zip_folder(folder, archive, inside):
    with zipfile.ZipFile(archive, "w") as out:
        for path in sorted(folder.rglob("*")):
            if path.is_file():
                out.write(path, str(pathlib.Path(inside) / path.relative_to(folder)))


def import_samples(folder, source):
    """One file of each format of the catalogue, by format id; the older editions' and Delicious Library's with a
    cover, which the installed image codec prepares."""
    samples = folder / "imports"
    cover = (source / "Quillex5/fuzz/corpus/image_codec/small.jpg").read_bytes()
    samples.mkdir()
    shutil.copy(source / "core/fuzz/corpus/archive/whole.quillex", samples / "Whole.quillex")
    (samples / "Books.csv").write_text("Title,Author\nDune,Frank Herbert\nEmma,Jane Austen\n", encoding="utf-8")
    fourth = folder / "fourth"
    (fourth / "datas" / "book" / "1").mkdir(parents=True)
    (fourth / "quillex_project.xml").write_text(FOURTH_EDITION_PROJECT, encoding="utf-8")
    write_base(fourth / "datas" / "db.sqlite3", OLDER_BOOKS)
    (fourth / "datas" / "book" / "1" / "cover").write_bytes(cover)
    zip_folder(fourth, samples / "Comics.qlx", "")
    first = folder / "first"
    (first / "mask").mkdir(parents=True)
    (first / "mask" / "book.xml").write_text(FIRST_EDITION_MASK, encoding="utf-8")
    (first / "interface.xml").write_text("<interface/>", encoding="utf-8")
    write_base(first / "datas" / "db.sqlite3", OLDER_BOOKS)
    zip_folder(first, samples / "Music.quillex.zip", "Music.quillex")
    write_base(samples / "Home Items.deliciouslibrary3", DELICIOUS_STORE, cover,
               "INSERT INTO ZCOVERIMAGEDATAHOLDER VALUES (1, 1, ?)")
    return {"quillex5": samples / "Whole.quillex", "csv": samples / "Books.csv", "quillex4": samples / "Comics.qlx",
            "quillex1": samples / "Music.quillex.zip", "deliciouslibrary3": samples / "Home Items.deliciouslibrary3"}


# What the window says once each sample is imported: the new collection open under its name, or for the archive
# the report of the one image whose bytes that sample spoils on purpose.
IMPORTED = {"quillex5": "\u201cFilms\u201d has been imported, with some things missing.", "csv": "opened Books",
            "quillex4": "opened Comics", "quillex1": "opened Music", "deliciouslibrary3": "opened Home"}


def check_imports(checks, probe, usr, source, env, folder):
    """The installed program, its window driven by the launch probe put beside it, imports one file of every
    format of the installed catalogue, each through its menu, the open panel and the preview's Import."""
    beside = usr / "bin" / probe.name
    shutil.copy(probe, beside)
    catalogue = json.loads((usr / "share" / "quillex5" / "import-formats.json").read_text(encoding="utf-8"))
    samples = import_samples(folder, source)
    formats = [entry["id"] for entry in catalogue["formats"] if "linux" in entry.get("platforms", [])]
    checks.expect(sorted(formats) == sorted(samples), f"the catalogue's formats {formats} are not {sorted(samples)}")
    listed = folder / "imports.txt"
    listed.write_text("".join(f"{format}\t{samples[format]}\n" for format in formats if format in samples))
    report = folder / "imported.txt"
    # The probe is linked in the build folder and finds the core's library there by its RUNPATH; the loader
    # reads LD_LIBRARY_PATH first, so the installed library is the one it runs, as the program's own is.
    libraries = next(usr.glob("lib/**/quillex5/libquillex.so")).parent
    probe_env = dict(env, QUILLEX_PROBE_IMPORT=str(listed), QUILLEX_PROBE_REPORT=str(report),
                     LD_LIBRARY_PATH=str(libraries))
    probe_env.update(LANG="en_US.UTF-8", LANGUAGE="en")
    loaded = run([beside], dict(probe_env, LD_TRACE_LOADED_OBJECTS="1"))
    core = re.search(r"^\s*libquillex\.so => (\S+)", loaded.stdout, re.M)
    checks.expect(core is not None and pathlib.Path(core.group(1)).resolve().is_relative_to(usr.resolve()),
                  f"the probe loads the core's library from outside the installed tree: "
                  f"{core.group(1) if core else loaded.stdout}")
    ran = run([beside, "-dataRoot", folder / "imported-data", "-demo", "5"], probe_env, timeout=240)
    beside.unlink()
    checks.expect(ran.returncode == 0, f"the imports through the window: exit {ran.returncode}: {ran.stderr}")
    said = dict(line.split("\t", 1) for line in report.read_text(encoding="utf-8").splitlines()) \
        if report.is_file() else {}
    for format in samples:
        checks.expect(said.get(format, "").startswith(IMPORTED[format]),
                      f"the import of a {format} file through the window: {said.get(format, 'no notice')!r}")


def check_manual(checks, usr, program, env, build, folder):
    """The manual pages read without a warning; the program's describes every launch argument that --help lists
    and names the data folder under the prefix it was installed to, whichever that is."""
    for name in ("quillex5.1", "quillex_account_service.1"):
        page = usr / "share" / "man" / "man1" / name
        if checks.expect(page.is_file(), f"no manual page {name}"):
            read = run(["man", "--warnings", "-E", "UTF-8", "-l", page], dict(env, MANWIDTH="120"))
            checks.expect(read.returncode == 0 and not read.stderr.strip(), f"man {name}: {read.stderr}")
    page = usr / "share" / "man" / "man1" / "quillex5.1"
    if not page.is_file():
        return
    shown = run(["man", "-E", "UTF-8", "-l", page], dict(env, MANWIDTH="120"))
    checks.expect("/usr/share/quillex5" in shown.stdout, "man quillex5 does not name /usr/share/quillex5")
    local = folder / "local-root"
    installed = run(["cmake", "--install", build, "--prefix", "/usr/local", "--component", "application"],
                    dict(os.environ, DESTDIR=str(local)), timeout=120)
    local_page = local / "usr" / "local" / "share" / "man" / "man1" / "quillex5.1"
    checks.expect(installed.returncode == 0 and local_page.is_file()
                  and "/usr/local/share/quillex5" in local_page.read_text(encoding="utf-8"),
                  f"installed under /usr/local, the manual page does not name /usr/local/share/quillex5: "
                  f"{installed.stderr}")
    listed = re.findall(r"^  (-{1,2}[A-Za-z]+)", run([program, "--help"], env).stdout, re.M)
    described = set(re.findall(r"^ {7}(-{1,2}[A-Za-z]+)", shown.stdout, re.M))
    checks.expect(len(listed) >= 12 and set(listed) <= described,
                  f"the manual page lacks {sorted(set(listed) - described)} of --help's {listed}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--source", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--program-data", required=True, nargs="+")
    parser.add_argument("--probe", required=True, type=pathlib.Path)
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
        check_program_data(checks, arguments.source, resources, arguments.program_data)
        check_elf_files(checks, root)
        check_run_builds_what_is_installed(checks, arguments.build, arguments.source)
        check_manual(checks, usr, program, env, arguments.build, folder)
        check_imports(checks, arguments.probe, usr, arguments.source, env, folder)
        picture = check_window(checks, program, env, folder, resources)
        if arguments.keep_picture and picture.is_file():
            arguments.keep_picture.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(picture, arguments.keep_picture)
    for failure in checks.failures:
        print("FAILED:", failure)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
