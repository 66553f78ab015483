#!/usr/bin/env python3
"""The winget manifests the build wrote, checked as the package manager's own
validation would (its published JSON schemas), and for what no schema can see: the
digest is that of the installer beside them, and every exit code the installer
defines is listed with its response or documented as generic, the same in the
README, the usage text (/?) and the manifest.

Usage: tests/winget/check.py REPO SCHEMA-DIR
Prints one line a check and "winget: N passed, N failed"."""
import hashlib
import json
import pathlib
import re
import sys

import jsonschema
import yaml

repo = pathlib.Path(sys.argv[1])
schemas = pathlib.Path(sys.argv[2])
passed = failed = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print(f"  ok   {name}")
    else:
        failed += 1
        print(f"  FAIL {name}")
        if detail:
            print(f"       {detail}")


# The installer's exit codes, as the code defines them (src/app/run_options.h).
header = (repo / "src/app/run_options.h").read_text(encoding="utf-8")
defined = {int(n) for n in re.findall(r"inline constexpr int kExit\w+ = (\d+);", header)}
check("the installer defines its exit codes (run_options.h)", len(defined) >= 5, f"found {sorted(defined)}")

# The README's table: | code | meaning | what a tool does | winget response or "generic" |.
readme = (repo / "README.md").read_text(encoding="utf-8")
section = readme.split("### Exit codes", 1)[-1].split("\n## ", 1)[0]
rows = re.findall(r"^\| (\d+) \|[^\n]*\| ([^|\n]+) \|$", section, re.M)
readme_codes = {int(code): response.strip().strip("`") for code, response in rows}
check("the README's exit-code table lists exactly the codes the installer defines (and 0)",
      set(readme_codes) == defined | {0}, f"README {sorted(readme_codes)}, code {sorted(defined | {0})}")

# The usage text shown for /?.
source = (repo / "src/app/run_options.cpp").read_text(encoding="utf-8")
usage = source.split("std::string usage_text()", 1)[-1]
usage_codes = {int(n) for n in re.findall(r"[\s\"](\d+) [a-zA-ZáéíóúñÁÉÍÓÚ]", usage.split("Códigos de salida", 1)[-1])}
check("the usage text (/?) names every exit code", usage_codes >= defined,
      f"missing {sorted(defined - usage_codes)}")

schema_files = {
    "version": "manifest.version.1.10.0.json",
    "defaultLocale": "manifest.defaultLocale.1.10.0.json",
    "installer": "manifest.installer.1.10.0.json",
}
products = sorted((repo / "build/dist/winget").glob("*/"))
check("the build wrote a manifest for each product (x86 and x64)",
      {p.name for p in products} >= {"kestrune-setup-x86", "kestrune-setup-x64"}, f"found {[p.name for p in products]}")

for folder in products:
    files = sorted(folder.glob("*.yaml"))
    by_type = {}
    for path in files:
        document = yaml.safe_load(path.read_text(encoding="utf-8"))
        kind = document.get("ManifestType")
        by_type[kind] = document
        schema_file = schemas / schema_files.get(kind, f"(no schema for ManifestType {kind!r})")
        if not schema_file.is_file():
            check(f"{folder.name}/{path.name} validates against the published {kind} schema", False,
                  f"the schema {schema_file} is missing: give the folder of winget's published schemas")
            continue
        schema = json.loads(schema_file.read_text(encoding="utf-8"))
        errors = [e.message for e in jsonschema.Draft7Validator(schema).iter_errors(document)]
        check(f"{folder.name}/{path.name} validates against the published {kind} schema", not errors, "; ".join(errors))
    check(f"{folder.name}: version, defaultLocale and installer manifests",
          set(by_type) == set(schema_files), f"found {sorted(by_type)}")
    installer = by_type.get("installer", {})
    if not installer:
        continue
    exe = repo / "build/dist" / f"{folder.name}.exe"
    digest = hashlib.sha256(exe.read_bytes()).hexdigest().upper() if exe.exists() else "no installer"
    listed = installer["Installers"][0]
    check(f"{folder.name}: InstallerSha256 is the digest of {exe.name}", listed["InstallerSha256"] == digest,
          f"manifest {listed['InstallerSha256']}, file {digest}")
    identities = {(d.get("PackageIdentifier"), str(d.get("PackageVersion"))) for d in by_type.values()}
    entry = installer["AppsAndFeaturesEntries"][0]
    check(f"{folder.name}: one identity and version across the three files, the entry's DisplayVersion that version",
          len(identities) == 1 and entry["DisplayVersion"] == str(installer["PackageVersion"]), f"{identities} {entry}")
    manifest_codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer.get("ExpectedReturnCodes", [])}
    with_response = {code: response for code, response in readme_codes.items() if code != 0 and response != "generic"}
    check(f"{folder.name}: the manifest's ExpectedReturnCodes are the README's codes with a response",
          manifest_codes == with_response, f"manifest {manifest_codes}, README {with_response}")
    switches = installer["InstallerSwitches"]
    # winget puts the log path in verbatim; unquoted, a space in it ends the switch.
    check(f"{folder.name}: the log switch quotes <LOGPATH>", switches.get("Log") == '/LOG="<LOGPATH>"',
          f"Log: {switches.get('Log')}")
    check(f"{folder.name}: the location switch takes the rest of the line", switches.get("InstallLocation") ==
          "/D=<INSTALLPATH>", f"InstallLocation: {switches.get('InstallLocation')}")

print(f"winget: {passed} passed, {failed} failed")
