"""Base64 against coreutils on 50 MB of text, redaction against sed, and redaction
growth on adversarial texts.

Base64: encoding and decoding must stay within 1.5x of `base64 -w0` and `base64 -d`, on
mostly-English text and on text mixing many scripts. Redaction: each redactor on
10 MB of ordinary text within 2x of `sed -E` running the same rules in the same
order (the patterns written in POSIX syntax: [0-9] for \d, [[:space:]] for \s, plain
groups). For every pattern, texts built to provoke backtracking must cost at most
12x the time at 10x the size.
"""
import base64
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MIXED = os.path.join(ROOT, "tests", "fixtures", "encoding", "mixed-scripts.txt")
MB = 1024 * 1024


def fill(unit, size):
    """`unit` repeated to exactly `size` bytes, cut at a character boundary."""
    data = unit * (size // len(unit) + 1)
    return data[:size].decode("utf-8", "ignore").encode()


def write(name, data):
    path = harness.scratch(name)
    if not os.path.exists(path) or os.path.getsize(path) != len(data):
        with open(path, "wb") as f:
            f.write(data)
    return path


def base64_inputs():
    with open(MIXED, "rb") as f:
        mixed = f.read() + b"\n"
    licences = [open(p, "rb").read() for p in sorted(glob.glob("/usr/share/common-licenses/*")) if os.path.isfile(p)]
    english = b"\n".join(licences) + b"\n" + mixed if licences else mixed
    return {"English": fill(english, 50 * MB), "mixed scripts": fill(mixed, 50 * MB)}


def run_base64():
    for label, data in base64_inputs().items():
        slug = label.replace(" ", "-")
        text = write(f"b64-{slug}.txt", data)
        encoded = write(f"b64-{slug}.b64", base64.b64encode(data))
        # Our output is one line, so the peer writes one line too.
        harness.compare(f"base64_encode_text vs base64 -w0, 50 MB {label}", harness.transform_cmd("base64_encode_text"),
                        ["base64", "-w0"], text, within=1.5, runs=9)
        harness.compare(f"base64_decode_text vs base64 -d, 50 MB {label}", harness.transform_cmd("base64_decode_text"),
                        ["base64", "-d"], encoded, within=1.5, runs=9)


def long_run(prefix, unit, suffix):
    """One run of `unit` that grows with the text, between a fixed prefix and suffix."""
    return lambda size: prefix + fill(unit, size - len(prefix) - len(suffix)) + suffix


def repeated(unit):
    return lambda size: fill(unit, size)


def mixed_shapes(*shapes):
    """Several shapes, each taking an equal share of the text."""
    def build(size):
        share = size // len(shapes)
        return b"".join(shape(share) for shape in shapes)
    return build


# For each pattern, texts full of near-matches and single runs that grow with the input.
ADVERSARIAL = [
    ("SSN", "pii_redactor", mixed_shapes(repeated(b"123-45-678 12-345-6789 1234-56-789 "),
                                         long_run(b" ", b"1", b" "), long_run(b" ", b"12-", b"x"))),
    ("phone", "phi_redactor", mixed_shapes(repeated(b"+1 (555) 555-55 1.555.555.555 (12) 1-1 "),
                                           long_run(b" ", b"1 ", b""), long_run(b" ", b"(555)", b""))),
    ("e-mail", "pii_redactor", mixed_shapes(long_run(b" ", b"a.", b"@a-b.c "), long_run(b"x@", b"a.a-", b"_ "),
                                            long_run(b" ", b"a%b+", b"@x.y "), repeated(b"a.b@c.d@e "),
                                            long_run(b"a@b.", b"c|", b"_ "))),
    ("date", "phi_redactor", mixed_shapes(repeated(b"12/12/12/12/12-1-1-1 2024-1-2024/1/ "),
                                          long_run(b" ", b"1/", b""), long_run(b" ", b"2024-", b""))),
    ("MRN", "phi_redactor", mixed_shapes(long_run(b"MRN", b" ", b"x "), long_run(b"MR#", b": ", b"x "),
                                         repeated(b"MRN 1234 MR#:1234 Medical Record MR MRN "),
                                         long_run(b"Medical Record", b":", b"1234 "))),
    ("credit card", "pii_redactor", mixed_shapes(repeated(b"4111 1111 1111 111 5512-3456-7890-123 6011 "),
                                                 long_run(b" ", b"4111 ", b""), long_run(b" ", b"5", b"x"))),
    ("account", "pii_redactor", mixed_shapes(long_run(b"account", b" #:", b"x "), repeated(b"acct 1234567 account# "),
                                             long_run(b"acct", b" ", b"1234567 "))),
    ("routing", "pii_redactor", mixed_shapes(long_run(b"routing", b" #:", b"x "), repeated(b"ABA12345678 routing # "),
                                             long_run(b"ABA", b"#", b"12345678 "))),
    ("driver's licence", "pii_redactor", mixed_shapes(long_run(b"Driver's", b" ", b"Licens "),
                                                      long_run(b"DL", b" #:", b"ab "), repeated(b"DL ::: ABCD Drivers "),
                                                      long_run(b"Driver's License ", b"A", b"_ "))),
]

# Ordinary text with some of everything to redact.
ORDINARY = (b"Patient John Smith (MRN: 1234567, DOB 04/12/1961) was seen on 2024-01-15. Call (555) 123-4567 or "
            b"write to john.smith@example.org. SSN 123-45-6789, card 4111 1111 1111 1111, account 12345678901, "
            b"routing 021000021, DL A1234567.\n" + b"Nothing to hide in this sentence, only words and commas. " * 4 + b"\n")


# The rules of both redactors for sed, in their order of application.
SSN = (r"\b[0-9]{3}-?[0-9]{2}-?[0-9]{4}\b", "[SSN REDACTED]")
PHONE = (r"\b(\+?1[-.[:space:]]?)?(\(?[0-9]{3}\)?[-.[:space:]]?)?[0-9]{3}[-.[:space:]]?[0-9]{4}\b", "[PHONE REDACTED]")
EMAIL = (r"\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b", "[EMAIL REDACTED]")
SED_RULES = {
    "phi_redactor": [
        SSN, PHONE, EMAIL,
        (r"\b([0-9]{1,2}[-/][0-9]{1,2}[-/][0-9]{2,4}|[0-9]{4}[-/][0-9]{1,2}[-/][0-9]{1,2})\b", "[DATE REDACTED]"),
        (r"\b(MRN|MR#?|Medical Record)[[:space:]:]*[0-9]{5,12}\b", "[MRN REDACTED]"),
    ],
    "pii_redactor": [
        SSN,
        (r"\b(4[0-9]{12}([0-9]{3})?|5[1-5][0-9]{14}|3[47][0-9]{13}|6(011|5[0-9]{2})[0-9]{12}"
         r"|([0-9]{4}[-[:space:]]?){3}[0-9]{4})\b", "[CREDIT CARD REDACTED]"),
        (r"\b(account|acct)[[:space:]#:]*[0-9]{8,17}\b", "[ACCOUNT REDACTED]"),
        (r"\b(routing|ABA)[[:space:]#:]*[0-9]{9}\b", "[ROUTING REDACTED]"),
        EMAIL, PHONE,
        (r"\b(DL|Driver'?s?[[:space:]]*License)[[:space:]#:]*[A-Z0-9]{5,15}\b", "[DL REDACTED]"),
    ],
}


def sed_script(transform):
    path = harness.scratch(f"{transform}.sed")
    with open(path, "w") as f:
        for pattern, marker in SED_RULES[transform]:
            delimited = pattern.replace("/", "\\/")
            f.write(f"s/{delimited}/{marker}/g\n")
    return path


def run_redaction_vs_sed():
    for transform in SED_RULES:
        text = write(f"redact-{transform}-ordinary-text-10.txt", repeated(ORDINARY)(10 * MB))
        harness.compare(f"{transform} vs sed -E, 10 MB ordinary text", harness.transform_cmd(transform),
                        ["sed", "-E", "-f", sed_script(transform)], text, within=2)


def run_redaction():
    small, large = 1 * MB, 10 * MB
    cases = ADVERSARIAL + [("ordinary text", "phi_redactor", repeated(ORDINARY)),
                           ("ordinary text", "pii_redactor", repeated(ORDINARY))]
    for label, transform, build in cases:
        slug = f"{transform}-{label}".replace(" ", "-").replace("'", "")
        small_path = write(f"redact-{slug}-1.txt", build(small))
        large_path = write(f"redact-{slug}-10.txt", build(large))
        harness.growth(f"{transform} growth, {label}, 1 MB -> 10 MB", lambda _path: harness.transform_cmd(transform),
                       small_path, large_path, max_ratio=12.0)


if __name__ == "__main__":
    # `encoding_and_redaction.py base64` runs the Base64 rows alone.
    run_base64()
    if sys.argv[1:] != ["base64"]:
        run_redaction_vs_sed()
        run_redaction()
