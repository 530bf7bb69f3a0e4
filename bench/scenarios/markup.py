"""Markup transforms against the tools a user would otherwise run."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))
from harness import compare, scratch, transform_cmd  # noqa: E402
from markup_pages import html_page, markdown_document  # noqa: E402


def write(name, text):
    path = scratch(name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


page = write("page-1500k.html", html_page(1_500_000))
compare("html_to_markdown vs pandoc -t gfm (1.5 MB page)", transform_cmd("html_to_markdown"),
        ["pandoc", "-f", "html", "-t", "gfm"], page, at_least_faster=40, runs=5)

doc = write("doc-1m.md", markdown_document(1_000_000))
compare("markdown_to_html vs cmark-gfm (1 MB document)", transform_cmd("markdown_to_html"),
        ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "tasklist", "-e", "footnotes"], doc,
        within=1.3, runs=9)
