// Checks the page build for what the host relies on and prints its sizes.
// Usage: node scripts/check-dist.mjs DIST_DIR
// Fails when the output is not exactly one document, one script and one style sheet, or when
// the style sheet uses CSS that Chromium 102 (the host's engine) does not know.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

const dist = process.argv[2];
if (!dist) {
  console.error('usage: check-dist.mjs DIST_DIR');
  process.exit(2);
}

function filesUnder(dir, prefix = '') {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path, `${prefix}${name}/`) : [`${prefix}${name}`];
  });
}

const files = filesUnder(dist);
const scripts = files.filter((f) => f.endsWith('.js'));
const sheets = files.filter((f) => f.endsWith('.css'));
const problems = [];
if (!files.includes('index.html')) problems.push('no index.html');
if (scripts.length !== 1) problems.push(`expected one script bundle, found ${scripts.length}`);
if (sheets.length !== 1) problems.push(`expected one style sheet, found ${sheets.length}`);
if (files.length !== 3) problems.push(`expected three files, found: ${files.join(', ')}`);

for (const sheet of sheets) {
  const css = readFileSync(join(dist, sheet), 'utf8');
  for (const [pattern, what] of [
    [/color-mix\(/, 'color-mix()'],
    [/:has\(/, ':has()'],
    [/\{[^{}]*&/, 'CSS nesting'],
    [/@container/, 'container queries'],
  ]) {
    if (pattern.test(css)) problems.push(`${sheet} uses ${what}, unknown to Chromium 102`);
  }
}

const KB = 1000;
const budgets = [
  ['script bundle', scripts[0], 230 * KB],
  ['style sheet', sheets[0], 65 * KB],
];
for (const [what, file, budget] of budgets) {
  if (!file) continue;
  const size = statSync(join(dist, file)).size;
  const over = size > budget ? '  OVER BUDGET' : '';
  console.log(`page ${what}: ${file} ${(size / KB).toFixed(1)} KB (budget ${budget / KB} KB)${over}`);
}

if (problems.length > 0) {
  for (const p of problems) console.error(`page build: ${p}`);
  process.exit(1);
}
