#!/usr/bin/env bash
# The varnel_config module under ansible-test's sanity checks, laid out as a collection of its own:
# every check that needs nothing beyond Debian's packages runs through ansible-test itself; the
# checks whose pinned requirements ansible-test installs from PyPI (which this machine does not
# reach) run as their own programs with Debian's packages: validate-modules (the documentation
# against the argument_spec, no_log on secrets) and ansible-doc.
set -euo pipefail
module=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home ANSIBLE_HOME=$work/ansible-home ANSIBLE_NOCOLOR=1
collection=$work/ansible_collections/varnel/station
mkdir -p "$HOME" "$collection/plugins/modules"
cp "$module" "$collection/plugins/modules/varnel_config.py"
printf 'namespace: varnel\nname: station\nversion: 1.0.0\nreadme: README.md\nauthors: [TarvexWebConfig developers]\n' \
  > "$collection/galaxy.yml"
cd "$collection"

# ansible-test's own, but those that install requirements from PyPI.
needs_pypi=(ansible-doc import pep8 pylint validate-modules yamllint)
skips=()
for test in "${needs_pypi[@]}"; do skips+=(--skip-test "$test"); done
ansible-test sanity --local --python 3.11 "${skips[@]}" > "$work/sanity.log" 2>&1 ||
  { cat "$work/sanity.log" >&2; echo "FAIL: ansible-test sanity" >&2; exit 1; }
ran=$(grep -c '^Running sanity test' "$work/sanity.log")
((ran >= 20)) || { cat "$work/sanity.log" >&2; echo "FAIL: only $ran sanity tests ran" >&2; exit 1; }

# validate-modules, as ansible-test runs it. Not taken: the GPLv3 header (the module is not under
# the GPL) and the GitHub account of the author (the project has none to name).
validate=$(/usr/bin/python3 -c 'import ansible_test, os; print(os.path.dirname(ansible_test.__file__))')/_util/controller/sanity/validate-modules/validate.py
rc=0
ANSIBLE_COLLECTIONS_PATH=$work /usr/bin/python3 "$validate" --format json --arg-spec \
  --collection ansible_collections/varnel/station plugins/modules/varnel_config.py > "$work/validate.json" || rc=$?
# 3: it found something, which is read below.
[ "$rc" = 0 ] || [ "$rc" = 3 ] || { cat "$work/validate.json" >&2; echo "FAIL: validate-modules did not run" >&2; exit 1; }
/usr/bin/python3 - "$work/validate.json" <<'EOF'
import json
import sys

accepted = {("missing-gplv3-license", ""), ("invalid-documentation", "DOCUMENTATION.author: Invalid author")}
found = []
for path, output in json.load(open(sys.argv[1])).items():
    for item in output["errors"] + output["warnings"]:
        if not any(item["code"] == code and item["msg"].startswith(prefix) for code, prefix in accepted):
            found.append("%s:%s: %s: %s" % (path, item.get("line", 0), item["code"], item["msg"]))
if found:
    sys.exit("FAIL: validate-modules:\n" + "\n".join(found))
EOF

# The documentation as ansible-doc reads it.
ansible-doc -t module -M plugins/modules varnel_config > "$work/doc.txt" 2>&1 ||
  { cat "$work/doc.txt" >&2; echo "FAIL: ansible-doc" >&2; exit 1; }
grep -q 'admin_password_new' "$work/doc.txt" || { cat "$work/doc.txt" >&2; echo "FAIL: ansible-doc lacks the options" >&2; exit 1; }
echo "$((ran + 2)) passed, 0 failed"
