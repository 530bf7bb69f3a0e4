"""Realistic generated documents for the data-conversion scenarios (deterministic)."""
import csv
import json
import os
import random

WORDS = ("invoice payment refund customer order shipment delayed approved pending review urgent "
         "warehouse Zürich São Paulo café naïve résumé 東京 données straße").split()


def _sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def _issue(rng, i):
    """One record shaped like an issue-tracker API answer."""
    created = f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}T{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00Z"
    return {
        "id": 100000 + i,
        "number": i,
        "title": _sentence(rng, rng.randint(3, 9)).capitalize(),
        "state": rng.choice(["open", "closed"]),
        "locked": rng.random() < 0.05,
        "comments": rng.randint(0, 40),
        "score": round(rng.uniform(0, 1), 4),
        "created_at": created,
        "closed_at": None if rng.random() < 0.5 else created,
        "user": {"login": f"user{rng.randint(1, 5000)}", "id": rng.randint(1, 10**7), "site_admin": False,
                 "type": "User"},
        "labels": [{"name": rng.choice(["bug", "enhancement", "question", "wontfix", "yes", "null", "1.0"]),
                    "color": f"{rng.randint(0, 0xFFFFFF):06x}", "default": rng.random() < 0.3}
                   for _ in range(rng.randint(0, 3))],
        "milestone": None if rng.random() < 0.7 else {"title": f"v{rng.randint(1, 9)}.{rng.randint(0, 20)}",
                                                        "due_on": created, "open_issues": rng.randint(0, 99)},
        "body": "\n".join(_sentence(rng, rng.randint(5, 15)) for _ in range(rng.randint(1, 4))),
        "reactions": {"+1": rng.randint(0, 50), "-1": rng.randint(0, 5), "heart": rng.randint(0, 9),
                      "total_count": rng.randint(0, 64)},
        "url": f"https://tracker.example.com/acme/widgets/issues/{i}",
    }


def json_document(path, megabytes):
    """A JSON array of issue records of about `megabytes` MB."""
    if os.path.exists(path) and os.path.getsize(path) >= megabytes * 1_000_000:
        return path
    rng = random.Random(1)
    items, size, i = [], 0, 0
    while size < megabytes * 1_000_000:
        item = _issue(rng, i)
        # As written below: indented, one level deeper inside the array.
        text = json.dumps(item, ensure_ascii=False, indent=2)
        size += len(text.encode()) + 2 * (text.count("\n") + 1) + 2
        items.append(item)
        i += 1
    with open(path, "w", encoding="utf-8") as f:
        json.dump(items, f, ensure_ascii=False, indent=2)
    return path


def csv_document(path, megabytes):
    """A CSV of order lines of about `megabytes` MB, with quoted fields, blanks and mixed types."""
    if os.path.exists(path) and os.path.getsize(path) >= megabytes * 1_000_000:
        return path
    rng = random.Random(2)
    with open(path, "w", encoding="utf-8", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["order_id", "customer", "city", "sku", "quantity", "unit_price", "discount", "paid",
                      "shipped_at", "note"])
        i = 0
        while f.tell() < megabytes * 1_000_000:
            i += 1
            out.writerow([
                i,
                f"{rng.choice(['Ada', 'Grace', 'José', 'Zoë', 'Łukasz', 'Nguyễn'])} "
                f"{rng.choice(['Lovelace', 'Hopper', 'García', 'Müller', 'O Brien'])}",
                rng.choice(["London", "Zürich", "São Paulo", "Paris, France", "Tokyo"]),
                f"SKU-{rng.randint(1000, 99999)}",
                rng.randint(1, 20),
                f"{rng.uniform(0.5, 999):.2f}",
                rng.choice(["", "0.1", "0.25", "null"]),
                rng.choice(["true", "false", "TRUE"]),
                f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}",
                rng.choice(["", "leave at door", "call first, then ring", "fragile"]),
            ])
    return path


def _yaml_scalar(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    plain = (value and value[0].isalpha() and all(c.isalnum() or c in " .-_/" for c in value)
             and value.lower() not in ("true", "false", "null", "yes", "no", "on", "off", "y", "n"))
    return value if plain else json.dumps(value, ensure_ascii=False)


def _yaml_lines(value, indent, out):
    """Block style as people write it: nested mappings and sequences, literal blocks for multi-line text."""
    pad = " " * indent
    items = value.items() if isinstance(value, dict) else enumerate(value)
    for key, item in items:
        lead = f"{pad}{key}:" if isinstance(value, dict) else f"{pad}-"
        if isinstance(item, (dict, list)) and item:
            if isinstance(value, dict):
                out.append(lead)
                _yaml_lines(item, indent + 2, out)
            else:
                inner = []
                _yaml_lines(item, indent + 2, inner)
                out.append(f"{pad}- " + inner[0][indent + 2:])
                out.extend(inner[1:])
        elif isinstance(item, (dict, list)):
            out.append(f"{lead} {'{}' if isinstance(item, dict) else '[]'}")
        elif isinstance(item, str) and "\n" in item:
            out.append(f"{lead} |")
            out.extend(f"{pad}  {line}" for line in item.split("\n"))
        else:
            out.append(f"{lead} {_yaml_scalar(item)}")


def yaml_document(path, megabytes):
    """A YAML sequence of issue records of about `megabytes` MB, in block style."""
    if os.path.exists(path) and os.path.getsize(path) >= megabytes * 1_000_000:
        return path
    rng = random.Random(3)
    size, i = 0, 0
    with open(path, "w", encoding="utf-8") as f:
        while size < megabytes * 1_000_000:
            out = []
            _yaml_lines([_issue(rng, i)], 0, out)
            text = "\n".join(out) + "\n"
            f.write(text)
            size += len(text.encode())
            i += 1
    return path
