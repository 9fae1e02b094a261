"""The Windows installer, run silently under Wine against fake Excel registries.

Each case prepares the registry an Excel installation leaves (its Options key
under HKCU, where Office records its bitness under HKLM, other add-ins' OPEN
values), then installs, checks every registry value and file the installer
added against what it should add, loads the add-in named by the OPEN value it
wrote through the stand-in host (the Wine driver of the add-in's own tests,
which loads an .xll from a path and runs its lifecycle and corpus), and
uninstalls, after which the registry and the files are as before.

Run by scripts/test_installer.sh, which makes the installer and a throw-away
Wine prefix and starts its server:

  check_installer.py SETUP.exe XLL32_TREE XLL64_TREE

The trees are the cross builds that made the add-ins, with their Wine driver
(addin_driver.exe), its stand-in host and corpus_expected.txt.
"""

import os
import re
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

OFFICE = r"Software\Microsoft\Office"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\BELVANE"
HKCU = "HKEY_CURRENT_USER"
HKLM = "HKEY_LOCAL_MACHINE"


def options(version):
    return rf"{HKCU}\{OFFICE}\{version}\Excel\Options"


def addin_manager(version):
    return rf"{HKCU}\{OFFICE}\{version}\Excel\Add-in Manager"


CLICK_TO_RUN = rf"{HKLM}\{OFFICE}\ClickToRun\Configuration"
# Where Office on 64-bit Windows records the bitness of an Office that is
# not installed by the subscription installer; a 32-bit Office writes it in
# the 32-bit view of the registry (Wow6432Node), which the case sets.
OUTLOOK_16 = rf"{HKLM}\{OFFICE}\16.0\Outlook"

# What the checks snapshot: all of the user's software settings, and where
# an installer could write for the whole machine.
SNAPSHOT_KEYS = [
    rf"{HKCU}\Software",
    rf"{HKLM}\Software\Microsoft\Office",
    rf"{HKLM}\Software\Wow6432Node\Microsoft\Office",
    rf"{HKLM}\Software\Microsoft\Windows\CurrentVersion\Uninstall",
]


@dataclass
class Seed:
    key: str
    name: str
    data: str
    view: int = 64  # the registry view it is written in
    type: str = "REG_SZ"


@dataclass
class Case:
    name: str
    seeds: list
    # Office version -> (the OPEN value's name, the add-in it opens)
    expected: dict
    install_dir: str = ""  # "" for the installer's default folder
    # Changes made before a second run of the installer, and what that run
    # should leave; empty for no second run.
    reinstall_seeds: list = field(default_factory=list)
    reinstall_expected: dict = field(default_factory=dict)
    # Before uninstalling, the add-in is unticked in Excel's Add-ins dialog:
    # Excel then moves its entry from the OPEN values to the Add-in Manager
    # key, a value named by the add-in's path, which uninstalling removes too.
    untick_before_uninstall: bool = False


OTHER_OPEN = r'/R "C:\Program Files\Other Add-in\other.xll"'
# As a deployment tool may write it: a string with a variable in it.
OTHER_OPEN1 = r'"%USERPROFILE%\Add-ins\tools.xlam"'
OTHER_OPEN3 = r'/R "C:\Add-ins\third.xll"'

CASES = [
    Case(
        "64-bit Excel 16.0 (subscription Platform x64), unticked in Excel before uninstalling",
        seeds=[Seed(options("16.0"), "Font", "Calibri,11"),
               Seed(addin_manager("16.0"), r"C:\Add-ins\unticked.xll", ""),
               Seed(CLICK_TO_RUN, "Platform", "x64")],
        expected={"16.0": ("OPEN", "belvane64.xll")},
        untick_before_uninstall=True,
    ),
    Case(
        "32-bit Excel 16.0 (Outlook Bitness x86, 32-bit registry view)",
        seeds=[Seed(options("16.0"), "Font", "Calibri,11"),
               Seed(OUTLOOK_16, "Bitness", "x86", view=32)],
        expected={"16.0": ("OPEN", "belvane.xll")},
    ),
    Case(
        "other add-ins' OPEN, OPEN1 (REG_EXPAND_SZ) and OPEN3, Excel 15.0 as well, "
        "no bitness recorded, "
        "a folder with spaces; re-installed after the Office became 32-bit",
        seeds=[Seed(options("16.0"), "OPEN", OTHER_OPEN),
               Seed(options("16.0"), "OPEN1", OTHER_OPEN1, type="REG_EXPAND_SZ"),
               Seed(options("16.0"), "OPEN3", OTHER_OPEN3),
               Seed(addin_manager("16.0"), r"C:\Add-ins\unticked.xll", ""),
               Seed(options("15.0"), "Font", "Arial,10")],
        install_dir=r"C:\Belvane Test\Add ins\BELVANE",
        expected={"16.0": ("OPEN2", "belvane64.xll"), "15.0": ("OPEN", "belvane64.xll")},
        reinstall_seeds=[Seed(CLICK_TO_RUN, "Platform", "x86")],
        reinstall_expected={"16.0": ("OPEN2", "belvane.xll"), "15.0": ("OPEN", "belvane64.xll")},
    ),
]

failures = 0


def fail(message):
    global failures
    failures += 1
    print(f"FAIL {message}")


def check(condition, message):
    if condition:
        print(f"ok   {message}")
    else:
        fail(message)
    return condition


def wine(*args, cwd=None):
    return subprocess.run(["wine", *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace")


def reg(*args):
    result = wine("reg", *args)
    if result.returncode != 0:
        raise RuntimeError(f"reg {' '.join(args)}: {result.stdout}{result.stderr}")


def reg_delete_tree(key, view):
    wine("reg", "delete", key, "/f", f"/reg:{view}")  # absent is fine


def unix_path(windows_path):
    return Path(wine("winepath", "-u", windows_path).stdout.strip())


def read_string(text, pos):
    """The quoted .reg string starting at text[pos]: (value, position after)."""
    assert text[pos] == '"'
    out, i = [], pos + 1
    while text[i] != '"':
        if text[i] == "\\":
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out), i + 1


def parse_reg(text):
    """A .reg export as {(key, value name or None for the key itself): data}."""
    entries, key = {}, None
    lines = text.replace("\r\n", "\n").split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        while line.endswith("\\") and i < len(lines):  # hex data goes on
            line = line[:-1] + lines[i].strip()
            i += 1
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            entries[(key, None)] = ""
        elif line.startswith("@="):
            entries[(key, "")] = line[2:]
        elif line.startswith('"'):
            name, after = read_string(line, 0)
            rest = line[after + 1:]
            entries[(key, name)] = read_string(rest, 0)[0] if rest.startswith('"') else rest
    return entries


def registry_snapshot():
    snapshot = {}
    for key in SNAPSHOT_KEYS:
        target = r"C:\registry_snapshot.reg"
        if wine("reg", "export", key, target, "/y").returncode != 0:
            continue  # the key does not exist
        path = unix_path(target)
        snapshot.update(parse_reg(path.read_bytes().decode("utf-16")))
        path.unlink()
    return snapshot


def registry_changes(before, after):
    """Sorted lines '+ key [name] = data', '- ...', '~ ...'."""
    lines = []
    for entry in sorted(set(before) | set(after), key=lambda e: (e[0], e[1] or "")):
        key, name = entry
        label = key if name is None else f"{key} [{name}]"
        if entry not in before:
            lines.append(f"+ {label}" + ("" if name is None else f" = {after[entry]}"))
        elif entry not in after:
            lines.append(f"- {label}")
        elif before[entry] != after[entry]:
            lines.append(f"~ {label} = {after[entry]} (was {before[entry]})")
    return lines


def file_snapshot(drive_c):
    """Every path below C:\\ but the system folder, with the files' sizes."""
    found = {}
    for root, dirs, files in os.walk(drive_c):
        if Path(root) == drive_c:
            dirs[:] = [d for d in dirs if d.lower() != "windows"]
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), drive_c) + "/"] = None
        for f in files:
            path = os.path.join(root, f)
            if not os.path.islink(path):
                found[os.path.relpath(path, drive_c)] = os.path.getsize(path)
    return found


def expected_registry_additions(install_dir, expected, version):
    uninstall = rf"{HKCU}\{UNINSTALL}"
    lines = [f"+ {uninstall}"]
    values = {
        "DisplayName": f"BELVANE {version} (Excel add-in)",
        "DisplayVersion": version,
        "InstallLocation": install_dir,
        "UninstallString": f'"{install_dir}\\uninstall.exe"',
        "QuietUninstallString": f'"{install_dir}\\uninstall.exe" /S',
        "NoModify": "dword:00000001",
        "NoRepair": "dword:00000001",
    }
    lines += [f"+ {uninstall} [{n}] = {d}" for n, d in values.items()]
    for office, (name, xll) in expected.items():
        lines.append(f'+ {options(office)} [{name}] = /R "{install_dir}\\{xll}"')
    return lines


def without_size(lines):
    # The size the list of programs shows is the build's business.
    return sorted(l for l in lines if "[EstimatedSize]" not in l)


def install(setup, install_dir):
    args = [setup, "/S"]
    if install_dir:
        # /D= takes the rest of the command line as it stands, unquoted:
        # given as one argument, Wine would quote a folder with spaces.
        args += f"/D={install_dir}".split(" ")
    return wine(*args).returncode


def load_through_host(data, trees):
    """Runs the Wine driver on the add-in an OPEN value's data names."""
    match = re.fullmatch(r'/R "(.*)"', data)
    if not check(match is not None, f"the value {data!r} is /R and a quoted path"):
        return
    path = match.group(1)
    tree = trees["belvane64.xll" if path.lower().endswith("belvane64.xll") else "belvane.xll"]
    started = time.monotonic()
    result = wine("addin_driver.exe", path, "corpus_expected.txt", cwd=tree)
    tail = result.stdout.strip().splitlines()[-1:] or ["(no output)"]
    check(result.returncode == 0 and tail[0].endswith("all checks passed"),
          f"the stand-in host loads {path} from the value and its checks pass "
          f"({time.monotonic() - started:.1f} s): {tail[0]}")
    if result.returncode != 0:
        print("\n".join(l for l in result.stdout.splitlines() if not l.startswith("ok ")))


def wait_for_uninstall(install_dir, timeout=60):
    """The uninstaller runs from a copy of itself and returns at once: waits
    until the folder and the uninstall key are gone."""
    folder = unix_path(install_dir)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        key_gone = wine("reg", "query", rf"{HKCU}\{UNINSTALL}").returncode != 0
        if key_gone and not folder.exists():
            return True
        time.sleep(0.2)
    return False


def seed_registry(seeds):
    for seed in seeds:
        reg("add", seed.key, "/v", seed.name, "/t", seed.type, "/d", seed.data, "/f",
            f"/reg:{seed.view}")


def open_values(install_dir, expected):
    return {(options(office), name): f'/R "{install_dir}\\{xll}"'
            for office, (name, xll) in expected.items()}


def check_files(what, drive_c, files_before, install_dir, built):
    files_after = file_snapshot(drive_c)
    folder = os.path.relpath(unix_path(install_dir), drive_c)
    added = {p for p in files_after if p not in files_before and not p.endswith("/")}
    names = {"belvane.xll", "belvane64.xll", "README.txt", "uninstall.exe"}
    if (built / "LICENSE.txt").exists():
        names.add("LICENSE.txt")
    wanted = {f"{folder}/{n}" for n in names}
    check(added == wanted,
          f"{what}: the files added are {', '.join(sorted(names))} in {install_dir}"
          + ("" if added == wanted else f" (got {sorted(added)})"))
    for name in sorted(names - {"uninstall.exe"}):
        installed = drive_c / folder / name
        check(installed.exists() and installed.read_bytes() == (built / name).read_bytes(),
              f"{what}: {name} is the file of the zip")


def check_changes(what, changes, want):
    if not check(without_size(changes) == sorted(want), what):
        print("   got:\n     " + "\n     ".join(changes))
        print("   wanted:\n     " + "\n     ".join(sorted(want)))


def describe(expected):
    return ", ".join(f"{o}\\{n} -> {x}" for o, (n, x) in expected.items())


def run_case(case, setup, trees, drive_c, default_dir, built, version):
    print(f"\n== {case.name}")
    for root in (rf"{HKCU}\{OFFICE}", rf"{HKLM}\{OFFICE}"):
        for view in (64, 32):
            reg_delete_tree(root, view)
    seed_registry(case.seeds)
    install_dir = case.install_dir or default_dir
    registry_before = registry_snapshot()
    files_before = file_snapshot(drive_c)

    # 1. The install: the uninstall key and one OPEN value per Excel.
    if not check(install(setup, case.install_dir) == 0, "silent install exits 0"):
        return
    after = registry_snapshot()
    check_changes("install: the registry gains the uninstall key and "
                  f"{describe(case.expected)}, and nothing else changes",
                  registry_changes(registry_before, after),
                  expected_registry_additions(install_dir, case.expected, version))
    check_files("install", drive_c, files_before, install_dir, built)
    # The add-ins the values written name, read back from the registry.
    loaded = {after.get(k, "") for k in open_values(install_dir, case.expected)}
    for data in sorted(loaded):
        load_through_host(data, trees)

    # 2. A re-install, after the registry changed: this add-in's values are
    #    replaced where they stand, never added a second time.
    if case.reinstall_expected:
        plain = registry_snapshot()
        seed_registry(case.reinstall_seeds)
        seeded = registry_snapshot()
        # What the seeds themselves added, for the comparison after uninstalling.
        registry_before.update({k: v for k, v in seeded.items() if plain.get(k) != v})
        if not check(install(setup, case.install_dir) == 0, "silent re-install exits 0"):
            return
        after = registry_snapshot()
        check_changes(f"re-install: {describe(case.reinstall_expected)}, nothing else changes",
                      registry_changes(seeded, after),
                      registry_changes(open_values(install_dir, case.expected),
                                       open_values(install_dir, case.reinstall_expected)))
        check_files("re-install", drive_c, files_before, install_dir, built)
        for data in sorted({after.get(k, "") for k in open_values(
                install_dir, case.reinstall_expected)} - loaded):
            load_through_host(data, trees)

    # 3. The uninstall: everything as before.
    if case.untick_before_uninstall:
        for office, (name, xll) in (case.reinstall_expected or case.expected).items():
            reg("delete", options(office), "/v", name, "/f")
            reg("add", addin_manager(office), "/v", f"{install_dir}\\{xll}", "/t", "REG_SZ",
                "/d", "", "/f")
    wine(f"{install_dir}\\uninstall.exe", "/S")
    if not check(wait_for_uninstall(install_dir), "silent uninstall finishes (folder and key gone)"):
        return
    changes = registry_changes(registry_before, registry_snapshot())
    check(changes == [], "after uninstalling, the registry is as before (other values untouched)"
          + ("" if not changes else ": " + "; ".join(changes)))
    files_after = file_snapshot(drive_c)
    # Left behind, as by every uninstaller of its kind: the copy of itself it
    # ran from, in the user's temporary folder (deleted at the next restart),
    # and the empty folders above the installation folder.
    folder = Path(os.path.relpath(unix_path(install_dir), drive_c))
    ancestors = {f"{p}/" for p in list(folder.parents)[:-1]}
    left = sorted(p for p in files_after if p not in files_before and p not in ancestors
                  and not re.fullmatch(r"users/[^/]+/Temp/(~nsu[^/]*\.tmp/(Un\.exe)?)?", p))
    removed = sorted(p for p in files_before if p not in files_after)
    check(left == [] and removed == [],
          "after uninstalling, the files are as before"
          + ("" if not left and not removed else f": left {left}, removed {removed}"))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    setup = sys.argv[1]
    trees = {"belvane.xll": sys.argv[2], "belvane64.xll": sys.argv[3]}
    for tree in trees.values():
        for needed in ("addin_driver.exe", "corpus_expected.txt", "host"):
            if not (Path(tree) / needed).exists():
                print(f"FAIL {tree}/{needed} is missing: run scripts/test_xll.sh first")
                return 1
    version = re.search(r"belvane-(.+)-windows-setup\.exe$", setup).group(1)
    # The files the installer should install: those of the zip made beside it.
    built = Path(setup).parent / f"belvane-{version}-windows-unpacked"
    subprocess.run(["rm", "-rf", str(built)], check=True)
    subprocess.run(["unzip", "-q", "-j", "-d", str(built),
                    str(Path(setup).parent / f"belvane-{version}-windows.zip")], check=True)
    drive_c = unix_path("C:\\")
    local = wine("cmd", "/c", "echo", "%LOCALAPPDATA%").stdout.strip()
    default_dir = local + r"\Programs\BELVANE"
    # The user's list of programs, which the installer adds its key to and
    # leaves when it takes the key away again: there before, as on a
    # Windows where anything was installed for the user.
    reg("add", rf"{HKCU}\Software\Microsoft\Windows\CurrentVersion\Uninstall", "/f")
    started = time.monotonic()
    for case in CASES:
        run_case(case, setup, trees, drive_c, default_dir, built, version)
    subprocess.run(["rm", "-rf", str(built)], check=True)
    print(f"\ninstaller checks: {len(CASES)} cases in {time.monotonic() - started:.0f} s, "
          f"{'all passed' if failures == 0 else f'{failures} failed'}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
