"""Peak resident memory of the image transforms, one process per run: files that
claim 8000 x 8000 pixels in 1 KB, a PNG bomb at the 64-megapixel cap, and a
12-megapixel photo. Truncated claims must fail within 64 MiB; a picture that
decodes may hold its decoded RGBA form once (4 bytes a pixel), a quarter more for
the work around it, the input, and 64 MiB for the program itself."""
import os
import random
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

BENCH_MEDIA = os.path.join(harness.BUILD, "bench", "bench_media")
MIB = 1024 * 1024
TRANSFORMS = ["image_web_optimize", "background_removal", "screenshot_to_social", "qr_to_text"]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(path, width, height, colour_type, rows):
    """Writes a PNG whose filtered rows come from the `rows` iterator."""
    deflate = zlib.compressobj(9)
    idat = bytearray()
    for row in rows:
        idat += deflate.compress(b"\0" + row)
    idat += deflate.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", bytes(idat)))
        f.write(chunk(b"IEND", b""))
    return path


def photo_rows(width, height):
    """Smooth gradients with a little noise, as a photo compresses."""
    random.seed(12)
    base = bytes(v for x in range(width) for v in (x * 255 // width, 128, 255 - x * 255 // width))
    base_int = int.from_bytes(base, "big")
    mask = int.from_bytes(b"\x0f" * len(base), "big")
    for y in range(height):
        noise = int.from_bytes(random.randbytes(len(base)), "big") & mask
        shade = int.from_bytes(bytes([y * 200 // height & 0x30]) * len(base), "big")
        yield (base_int ^ noise ^ shade).to_bytes(len(base), "big")


def files():
    made = {}
    made["photo 12 MP (PNG)"] = png(harness.scratch("photo-12mp.png"), 4000, 3000, 2, photo_rows(4000, 3000))
    flat = bytes([40, 90, 200, 255]) * 8000
    made["PNG bomb 64 MP"] = png(harness.scratch("bomb-64mp.png"), 8000, 8000, 6, (flat for _ in range(8000)))
    with open(made["PNG bomb 64 MP"], "rb") as f:
        head = f.read(1024)
    claim = harness.scratch("claim-8000.png")
    with open(claim, "wb") as f:
        f.write(head)
    made["truncated PNG claiming 8000x8000"] = claim
    gif = harness.scratch("claim-8000.gif")
    with open(gif, "wb") as f:
        f.write(b"GIF89a" + struct.pack("<HHBBB", 8000, 8000, 0xF7, 0, 0) + bytes(range(256)) * 3)
        f.write(b"," + struct.pack("<HHHHB", 0, 0, 8000, 8000, 0) + b"\x08")
        random.seed(8)
        for _ in range(4):
            f.write(b"\xff" + random.randbytes(255))
    made["truncated GIF claiming 8000x8000"] = gif
    pnm = harness.scratch("claim-8000.pnm")
    with open(pnm, "wb") as f:
        f.write(b"P6\n8000 8000\n255\n" + bytes(1000))
    made["truncated PNM claiming 8000x8000"] = pnm
    return made


def measure(transform, path):
    run = subprocess.run([BENCH_MEDIA, "--image", transform, path], capture_output=True, text=True)
    if run.returncode != 0:
        return f"exit {run.returncode}", 0.0
    outcome, kib = run.stdout.rstrip("\n").rsplit("\n", 1)
    return outcome, int(kib) / 1024


def main():
    for name, path in files().items():
        size = os.path.getsize(path)
        claim = "claiming" in name
        for transform in TRANSFORMS:
            outcome, peak = measure(transform, path)
            if claim:
                limit = 64.0
                ok = peak <= limit and outcome != "ok"
            else:
                with open(path, "rb") as f:
                    width, height = struct.unpack(">II", f.read(24)[16:24])
                limit = (width * height * 4 * 1.25 + size) / MIB + 64
                ok = peak <= limit
            short = outcome if len(outcome) < 90 else outcome[:87] + "..."
            harness._report(f"{transform} on {name}", ok,
                            f"peak {peak:.0f} MiB (limit {limit:.0f} MiB; input {size / 1024:.0f} KiB): {short}")


main()
