"""Media transforms side by side: QR making against qrencode, QR reading against
zbarimg, and the chart's time on a 1,000-row table against a 10-row one."""
import json
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

BENCH_MEDIA = os.path.join(harness.BUILD, "bench", "bench_media")

# QR making: the same 1 KB text at level M; qrencode draws the same picture size
# (80 px per module, a 4-module quiet zone), so both write the same number of pixels.
random.seed(1)
alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,"
text_path = harness.scratch("qr-1k.txt")
with open(text_path, "w") as f:
    f.write("".join(random.choice(alphabet) for _ in range(1024)))
# With --raw the tool makes the whole PNG but prints nothing for an image outcome;
# the JSON form adds printing 400 KB as an array of numbers, shown for reference.
harness.compare("text_to_qr 1 KB vs qrencode -s 80 -m 4 -l M", harness.transform_cmd("text_to_qr"),
                ["qrencode", "-l", "M", "-s", "80", "-m", "4", "-o", harness.scratch("qrencode.png")],
                text_path, within=2.0)
as_json = harness.time_command(harness.transform_cmd("text_to_qr", raw=False), text_path)
small = harness.time_command(["qrencode", "-o", harness.scratch("qrencode-small.png")], text_path)
print(f"info  text_to_qr with the JSON outcome printed: {as_json*1000:.1f} ms; "
      f"qrencode -o with its defaults (3 px modules, level L, a 351 px picture): {small*1000:.1f} ms", flush=True)

# QR reading: a PNG made by text_to_qr, read by one process each.
url_path = harness.scratch("qr-url.txt")
with open(url_path, "w") as f:
    f.write("https://example.com/varnel/download?release=1.0&channel=stable")
png_path = harness.scratch("qr-url.png")
made = subprocess.run(harness.transform_cmd("text_to_qr", raw=False), stdin=open(url_path, "rb"),
                      capture_output=True, check=True)
with open(png_path, "wb") as f:
    f.write(bytes(json.loads(made.stdout)["content"]["image"]))
harness.compare("qr_to_text vs zbarimg (same PNG)", [BENCH_MEDIA, "--qr-to-text", png_path],
                ["zbarimg", "-q", "--raw", png_path], None, at_least_faster=1.0)


# Chart: a 1,000-row table under 100 ms, and how that grows from 10 rows.
def table(rows, path):
    random.seed(rows)
    with open(path, "w") as f:
        f.write("Item,Sales,Cost\n")
        for i in range(rows):
            f.write(f"Product {i},{random.randint(0, 1000)},{random.randint(0, 500)}\n")
    return path


t10 = table(10, harness.scratch("chart-10.csv"))
t1000 = table(1000, harness.scratch("chart-1000.csv"))
chart = harness.transform_cmd("tabular_to_chart", raw=False)
t_small = harness.time_command(chart, t10)
t_large = harness.time_command(chart, t1000)
harness._report("tabular_to_chart 1,000 rows under 100 ms", t_large < 0.1,
                f"10 rows {t_small*1000:.1f} ms, 1,000 rows {t_large*1000:.1f} ms (x{t_large/t_small:.1f} for 100x the rows)")

# In process (images cannot be fed through run-transform): the image transforms,
# QR making and reading, and the chart at three table sizes.
timings = subprocess.run([BENCH_MEDIA, "--benchmark_format=csv"], capture_output=True, text=True, check=True)
for line in timings.stdout.splitlines()[1:]:
    fields = line.split(",")
    name, real, unit = fields[0].strip('"'), float(fields[2]), fields[4]
    print(f"info  in process {name}: {real:.1f} {unit}", flush=True)
