"""Deterministic test documents for the markup benchmarks: a real-world-like HTML
page and a Markdown document, built from a fixed seed."""
import random

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but have an "
         "they you were her she there had been one all would their will we more when can said who do if about "
         "release version server client request response cache table index query module package function value "
         "performance latency throughput configuration deployment cluster network storage memory thread").split()


def _words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def _inline_html(rng):
    parts = []
    for _ in range(rng.randint(4, 9)):
        r = rng.random()
        if r < 0.12:
            parts.append(f'<a href="https://example.com/docs/{rng.randint(1, 999)}?ref=nav&amp;lang=en" '
                         f'class="link link-primary">{_words(rng, rng.randint(1, 4))}</a>')
        elif r < 0.20:
            parts.append(f"<strong>{_words(rng, rng.randint(1, 3))}</strong>")
        elif r < 0.28:
            parts.append(f"<em>{_words(rng, rng.randint(1, 3))}</em>")
        elif r < 0.34:
            parts.append(f"<code>{rng.choice(WORDS)}_{rng.choice(WORDS)}()</code>")
        elif r < 0.37:
            parts.append(f'<span class="badge badge-info" data-id="{rng.randint(1, 99999)}">{_words(rng, 1)}</span>')
        else:
            parts.append(_words(rng, rng.randint(4, 14)))
    return " ".join(parts) + "."


def _code_html(rng):
    lines = []
    for _ in range(rng.randint(4, 12)):
        indent = "    " * rng.randint(0, 2)
        lines.append(f'{indent}<span class="k">def</span> <span class="nf">{rng.choice(WORDS)}</span>'
                     f'(<span class="n">x</span>): <span class="k">return</span> x &lt; {rng.randint(1, 99)}')
    return '<pre class="highlight"><code class="language-python">' + "\n".join(lines) + "</code></pre>"


def _table_html(rng):
    cols = rng.randint(3, 6)
    head = "".join(f"<th>{_words(rng, 2)}</th>" for _ in range(cols))
    body = "".join("<tr>" + "".join(f"<td>{_words(rng, rng.randint(1, 4))}</td>" for _ in range(cols)) + "</tr>"
                   for _ in range(rng.randint(3, 10)))
    return f'<div class="table-wrapper"><table class="table table-striped"><thead><tr>{head}</tr></thead>' \
           f"<tbody>{body}</tbody></table></div>"


def _list_html(rng, depth=0):
    tag = rng.choice(["ul", "ol"])
    items = []
    for _ in range(rng.randint(2, 5)):
        inner = _inline_html(rng)
        if depth < 2 and rng.random() < 0.3:
            inner += _list_html(rng, depth + 1)
        items.append(f"<li>{inner}</li>")
    return f'<{tag} class="list">{"".join(items)}</{tag}>'


def _section_html(rng, n):
    out = [f'<section class="section" id="s{n}"><div class="container"><div class="row"><div class="col-md-8">',
           f'<h2 class="section-title">{_words(rng, rng.randint(2, 6))}</h2>']
    for _ in range(rng.randint(3, 7)):
        r = rng.random()
        if r < 0.5:
            out.append(f'<p class="lead">{_inline_html(rng)} {_inline_html(rng)}</p>')
        elif r < 0.62:
            out.append(_list_html(rng))
        elif r < 0.72:
            out.append(_table_html(rng))
        elif r < 0.82:
            out.append(_code_html(rng))
        elif r < 0.88:
            out.append(f"<blockquote><p>{_inline_html(rng)}</p></blockquote>")
        elif r < 0.94:
            out.append(f'<figure><img src="/img/{rng.randint(1, 500)}.png" alt="{_words(rng, 3)}" width="640">'
                       f"<figcaption>{_words(rng, 6)}</figcaption></figure>")
        else:
            out.append(f"<h3>{_words(rng, 4)}</h3>")
    out.append("</div></div></div></section>")
    return "\n".join(out)


def html_page(size, seed=7):
    """About `size` bytes of a documentation-style page."""
    rng = random.Random(seed)
    nav = "".join(f'<li class="nav-item"><a class="nav-link" href="/{w}">{w.title()}</a></li>'
                  for w in rng.sample(WORDS, 12))
    head = ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>Docs</title>'
            '<meta name="viewport" content="width=device-width, initial-scale=1">'
            '<link rel="stylesheet" href="/css/site.css"><style>body{margin:0}.k{color:#a00}</style>'
            '<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push(arguments)}</script>'
            f'</head><body><header class="navbar"><nav><ul class="nav">{nav}</ul></nav></header><main>')
    parts = [head]
    total = len(head)
    n = 0
    while total < size:
        section = _section_html(rng, n)
        parts.append(section)
        total += len(section) + 1
        n += 1
    parts.append('</main><footer class="footer"><p>&copy; Example</p></footer>'
                 '<script src="/js/site.js"></script></body></html>')
    return "\n".join(parts)


def _inline_md(rng):
    parts = []
    for _ in range(rng.randint(4, 9)):
        r = rng.random()
        if r < 0.12:
            parts.append(f"[{_words(rng, rng.randint(1, 3))}](https://example.com/{rng.randint(1, 999)})")
        elif r < 0.2:
            parts.append(f"**{_words(rng, 2)}**")
        elif r < 0.28:
            parts.append(f"*{_words(rng, 2)}*")
        elif r < 0.34:
            parts.append(f"`{rng.choice(WORDS)}()`")
        elif r < 0.36:
            parts.append(f"~~{_words(rng, 1)}~~")
        else:
            parts.append(_words(rng, rng.randint(4, 14)))
    return " ".join(parts) + "."


def markdown_document(size, seed=11):
    """About `size` bytes of a README-style Markdown document."""
    rng = random.Random(seed)
    parts = []
    total = 0
    n = 0
    while total < size:
        block = [f"## {_words(rng, 4)}", ""]
        for _ in range(rng.randint(3, 6)):
            r = rng.random()
            if r < 0.5:
                block += [_inline_md(rng) + " " + _inline_md(rng), ""]
            elif r < 0.65:
                block += [f"- {_inline_md(rng)}" for _ in range(rng.randint(2, 5))] + [""]
            elif r < 0.72:
                block += [f"- [{rng.choice(' x')}] {_words(rng, 5)}" for _ in range(3)] + [""]
            elif r < 0.82:
                cols = rng.randint(2, 5)
                block += ["| " + " | ".join(_words(rng, 1) for _ in range(cols)) + " |",
                          "|" + "---|" * cols]
                block += ["| " + " | ".join(_words(rng, 2) for _ in range(cols)) + " |" for _ in range(5)] + [""]
            elif r < 0.92:
                block += ["```python"] + [f"def f{i}(x):\n    return x < {i}" for i in range(4)] + ["```", ""]
            else:
                block += [f"> {_inline_md(rng)}", ""]
        text = "\n".join(block) + "\n"
        parts.append(text)
        total += len(text)
        n += 1
    return "".join(parts)
