#!/usr/bin/env python3
"""Fails when a global symbol is defined in two of our libraries or modules.

The first argument, --modules=<a>,<b>..., names the loadable modules, each further
one is "<target>|<object>|<object>...". A symbol counts when nm lists it
as a strong global definition; weak and unique symbols (inline functions,
template instances, vtables and type data of vague linkage) may lawfully sit in
many objects and are left out. So may the entry that every loadable module
exports under one name: nothing links two modules together."""
import collections
import subprocess
import sys

STRONG = set("TDBRGSC")
MODULE_ENTRY = "varnel_module_entry"

owners = collections.defaultdict(set)
modules = set(sys.argv[1].removeprefix("--modules=").split(","))
for arg in sys.argv[2:]:
    target, *objects = arg.split("|")
    # The precompiled header is listed among the objects; it holds no code.
    objects = [o for o in objects if o.endswith(".o")]
    if not objects:
        sys.exit(f"{target}: no objects given")
    listing = subprocess.run(["nm", "--defined-only", "-C", *objects], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3 and fields[1] in STRONG:
            owners[fields[2]].add(target)

if owners[MODULE_ENTRY] <= modules:
    del owners[MODULE_ENTRY]
twins = sorted((symbol, sorted(targets)) for symbol, targets in owners.items() if len(targets) > 1)
for symbol, targets in twins:
    print(f"{symbol}\n    defined in {', '.join(targets)}")
if twins:
    sys.exit(f"{len(twins)} symbols have more than one definition")
print(f"{len(owners)} global symbols, each defined once")
