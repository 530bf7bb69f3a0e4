// The folders of the Settings view's Advanced rows: how a folder is written for people and as
// the file URL the program opens.

/** The folder with "~" for the home folder and a closing "/": "~/.config/Varnel/". */
export function folderLabel(path: string, home: string | null): string {
  let shown = path;
  if (home && home !== '/') {
    const base = home.replace(/\/+$/, '');
    if (path === base) shown = '~';
    else if (path.startsWith(`${base}/`)) shown = `~${path.slice(base.length)}`;
  }
  return shown.endsWith('/') ? shown : `${shown}/`;
}

// Besides what a path segment must escape, "%" (else a name holding "%41" would name another
// folder) and "\" (a separator in file URLs).
const KEEP = /[A-Za-z0-9\-._~!$&'()*+,;=:@[\]|]/;

function encodeSegment(segment: string): string {
  let out = '';
  for (const char of segment) {
    if (KEEP.test(char)) {
      out += char;
      continue;
    }
    for (const byte of new TextEncoder().encode(char)) out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

/** The file URL of an absolute folder path, ending in "/". */
export function folderUrl(path: string): string {
  const segments = path.split('/').filter((segment, index) => index === 0 || segment !== '');
  const encoded = segments.map(encodeSegment).join('/');
  return `file://${encoded.endsWith('/') ? encoded : `${encoded}/`}`;
}
