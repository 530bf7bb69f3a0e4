// A loopback server for the built page that answers the way the settings window's host does:
// files from the build output only, unknown paths fall back to the entry document, and every
// HTML answer carries the composed content security policy as the first element of its head
// (the host's engine takes no policy header from a custom scheme).
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

/** The window's policy, before the build's script hashes are added to script-src. */
export const BASE_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: https:; connect-src 'self' https: http:; font-src 'self' data:";

const MIME = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript' };

function filesUnder(dir, prefix = '/') {
  const files = new Map();
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      for (const [key, bytes] of filesUnder(path, `${prefix}${name}/`)) files.set(key, bytes);
    } else {
      files.set(`${prefix}${name}`, readFileSync(path));
    }
  }
  return files;
}

/** The policy with a 'sha256-…' source per script bundle added to script-src. */
export function composePolicy(files) {
  const hashes = [...files]
    .filter(([key]) => key.endsWith('.js'))
    .map(([, bytes]) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`);
  return BASE_POLICY.replace("script-src 'self'", ["script-src 'self'", ...hashes].join(' '));
}

function withPolicy(html, policy) {
  const meta = `<meta http-equiv="Content-Security-Policy" content="${policy.replace(/"/g, '&quot;')}">`;
  return html.replace(/<head[^>]*>/i, (head) => head + meta);
}

/**
 * Serves `distDir` (plus `extra`, a map of further paths to their content, such as test
 * fixtures) on 127.0.0.1 at a free port. Resolves with { url, policy, close }.
 */
export async function startPageServer(distDir, extra = {}) {
  const files = filesUnder(distDir);
  for (const [key, content] of Object.entries(extra)) files.set(key, Buffer.from(content));
  const policy = composePolicy(files);

  const server = createServer((request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url ?? '/', 'http://page').pathname);
    } catch {
      path = '/';
    }
    if (path.length > 1 && path.endsWith('/')) path = path.slice(0, -1);
    const key = [path, `${path}.html`, `${path}/index.html`, '/index.html'].find((k) => files.has(k));
    if (!key) {
      response.writeHead(404).end();
      return;
    }
    const extension = key.slice(key.lastIndexOf('.'));
    let body = files.get(key);
    if (extension === '.html') body = Buffer.from(withPolicy(body.toString('utf8'), policy));
    response.writeHead(200, {
      'Content-Type': MIME[extension] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    response.end(body);
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    policy,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
