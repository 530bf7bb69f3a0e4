import { describe, expect, it } from 'vitest';
import { folderLabel, folderUrl } from '../../src/folders';

describe('folderLabel', () => {
  it.each([
    ['/home/ann/.config/Varnel', '/home/ann', '~/.config/Varnel/'],
    ['/home/ann/.config/Varnel/plugins', '/home/ann', '~/.config/Varnel/plugins/'],
    ['/home/ann/.config/Varnel/', '/home/ann/', '~/.config/Varnel/'],
    // Only a whole folder name is the home folder.
    ['/home/anna/.config/Varnel', '/home/ann', '/home/anna/.config/Varnel/'],
    ['/srv/conf/Varnel', '/home/ann', '/srv/conf/Varnel/'],
    ['/home/ann', '/home/ann', '~/'],
    // Unknown home, or home "/", leaves the path whole.
    ['/home/ann/.config/Varnel', null, '/home/ann/.config/Varnel/'],
    ['/etc/Varnel', '/', '/etc/Varnel/'],
  ])('%s with home %s', (path, home, label) => {
    expect(folderLabel(path, home)).toBe(label);
  });
});

describe('folderUrl', () => {
  it.each([
    ['/home/ann/.config/Varnel', 'file:///home/ann/.config/Varnel/'],
    ['/home/ann/.config/Varnel/plugins/', 'file:///home/ann/.config/Varnel/plugins/'],
    ['/home/ann/My Files/Varnel', 'file:///home/ann/My%20Files/Varnel/'],
    ['/home/zoë/日本', 'file:///home/zo%C3%AB/%E6%97%A5%E6%9C%AC/'],
    // What would end the path or start a query or fragment, and what a parser would decode.
    ['/tmp/a#b?c%41', 'file:///tmp/a%23b%3Fc%2541/'],
    ['/tmp/"<>`{}^', 'file:///tmp/%22%3C%3E%60%7B%7D%5E/'],
    ['/tmp/back\\slash', 'file:///tmp/back%5Cslash/'],
    ['/tmp/tab\there\x7f', 'file:///tmp/tab%09here%7F/'],
    // Kept as they are: the rest of the printable ASCII that a path segment allows.
    ["/tmp/a-b_c.d~e!$&'()*+,;=:@[]|", "file:///tmp/a-b_c.d~e!$&'()*+,;=:@[]|/"],
    ['/', 'file:///'],
  ])('%s', (path, url) => {
    expect(folderUrl(path)).toBe(url);
    // The browser's own parser reads it back to the same path.
    expect(decodeURIComponent(new URL(url).pathname)).toBe(path.endsWith('/') ? path : `${path}/`);
  });
});
