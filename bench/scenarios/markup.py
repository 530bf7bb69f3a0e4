"""Markup transforms against the tools a user would otherwise run."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, compare, growth, scratch, transform_cmd  # noqa: E402
from markup_pages import html_page, markdown_document  # noqa: E402


def write(name, text):
    path = scratch(name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


page = write("page-1500k.html", html_page(1_500_000))
compare("html_to_markdown vs pandoc -t gfm (1.5 MB page)", transform_cmd("html_to_markdown"),
        ["pandoc", "-f", "html", "-t", "gfm"], page, at_least_faster=40, runs=5)

# markdown_to_html against cmark-gfm with the same extensions, on a 1.5 MB book and
# on 9 MB (just under the transform's input cap). In process: a runner that loads
# only the transform's own libraries (see bench/markdown_runner.cpp). Whole process:
# run-transform, start-up included.
CMARK = ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "tasklist", "-e", "footnotes"]
RUNNER = [os.path.join(BUILD, "bench", "bench_markdown_runner")]
book = write("book-1500k.md", markdown_document(1_500_000))
large_book = write("book-9mb.md", markdown_document(9_000_000))
compare("markdown_to_html in process vs cmark-gfm (1.5 MB book)", RUNNER, CMARK, book, within=1.1, runs=9)
compare("markdown_to_html in process vs cmark-gfm (9 MB book)", RUNNER, CMARK, large_book, within=1.1, runs=5)
compare("markdown_to_html run-transform vs cmark-gfm (9 MB book)", transform_cmd("markdown_to_html"), CMARK,
        large_book, within=1.1, runs=5)
compare("markdown_to_html run-transform vs cmark-gfm (1.5 MB book)", transform_cmd("markdown_to_html"), CMARK, book,
        within=1.1, runs=9)


# Linearity: ten times the input may cost at most twelve times the time. Inputs are
# large enough that process start-up does not hide the growth.
def grows_linearly(name, transform_id, small_text, large_text, raw=True):
    small = write(f"{transform_id}-{name}-small", small_text)
    large = write(f"{transform_id}-{name}-large", large_text)
    growth(f"{transform_id} linear: {name}", lambda _path: transform_cmd(transform_id, raw), small, large, runs=3)


def scaled(make, small_size):
    return make(small_size), make(small_size * 10)


def repeated(unit, small_size):
    n = max(1, small_size // len(unit))
    return unit * n, unit * (n * 10)


MB = 1_000_000
grows_linearly("page", "html_to_markdown", *scaled(html_page, 2 * MB))
grows_linearly("deep-divs", "html_to_markdown", *[("<div>" * n + "x" + "</div>" * n) for n in (200_000, 2_000_000)])
grows_linearly("unclosed-formatting", "html_to_markdown",
               *["<p>" + "".join(f"<p><b id={i}></p>x" for i in range(n)) for n in (50_000, 500_000)])
grows_linearly("many-attributes", "html_to_markdown",
               *["<p " + "".join(f"a{i}=x " for i in range(n)) + ">x</p>" for n in (200_000, 2_000_000)])
grows_linearly("document", "markdown_to_html", *scaled(markdown_document, 2 * MB))
# The library's slow paths: refused (a failed outcome, so the JSON form) in time proportional to the text.
grows_linearly("unterminated-openers", "markdown_to_html", *repeated("a <? b <![CDATA[ ", 2 * MB), raw=False)
grows_linearly("wide-rows", "markdown_to_html", *["|a|b|\n|-|-|\n" + ("|x" * 2000 + "|\n") * n for n in (500, 5000)],
               raw=False)
grows_linearly("page", "paste_plain_text", *scaled(html_page, 2 * MB))
grows_linearly("script-blocks", "paste_plain_text", *repeated("<scr<script>x</script>ipt>y</script>z ", 2 * MB))
grows_linearly("unclosed-script", "paste_plain_text", *repeated("<p>a</p><script", 2 * MB))
grows_linearly("page", "html_to_jsx", *scaled(html_page, 2 * MB))
# One adversarial input for each regular expression and for the void-element scan.
grows_linearly("class-words", "html_to_jsx", *repeated("class", 2 * MB))
grows_linearly("for-words", "html_to_jsx", *repeated("xfor=for", 2 * MB))
grows_linearly("unclosed-img", "html_to_jsx", *repeated("<img", 2 * MB))
grows_linearly("img-slash", "html_to_jsx", *[("<img/" * n + ">") for n in (400_000, 4_000_000)])
grows_linearly("style-openers", "html_to_jsx", *repeated('style="', 2 * MB))
grows_linearly("unclosed-style", "html_to_jsx", *['<p style="' + "a: b; " * n for n in (300_000, 3_000_000)])
grows_linearly("distinct-styles", "html_to_jsx",
               *["".join(f'<p style="w: {i}px">' for i in range(n)) for n in (100_000, 1_000_000)])
css_rule = ".card {\n  color: red;\n  margin-top: -1.5rem;\n  width: 50%;\n  float: left;\n  display: Flex;\n}\n"
grows_linearly("rules", "css_to_tailwind", *repeated(css_rule, 2 * MB))
text = "\u201cSmart\u201d quotes \u2014 dashes\u2026\ttabs  \r\n\r\n\r\n  trailing   \n"
grows_linearly("typography", "clean_text", *repeated(text, 2 * MB))
grows_linearly("words", "thread_splitter", *repeated("lorem ipsum dolor sit amet, consectetur \n", 2 * MB))
grows_linearly("bullets", "bullets_to_actions", *repeated("- buy milk\n  2) call Bob\n\u2022 12. plan\n\n", 2 * MB))
