// Drives the production build in Debian's Chromium through playwright-core (no browser
// download). Each page gets a stub of the host's bridge, installed before the page's own
// script runs: it records every call and leaves it pending until the test answers it, in
// any order. The stub also records content-security-policy violations and page errors.
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type ConsoleMessage, type Page } from 'playwright-core';
import { startPageServer } from './page-server.mjs';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';

const HERE = fileURLToPath(new URL('.', import.meta.url));
export const DIST_DIR = process.env.VARNEL_UI_DIST ?? join(HERE, '..', '..', 'dist');
export const SHOTS_DIR = process.env.VARNEL_UI_SHOTS ?? join(HERE, '..', '..', 'screenshots');
export const FIXTURES_DIR = join(HERE, '..', 'fixtures');
const CHROMIUM = process.env.VARNEL_CHROMIUM ?? '/usr/bin/chromium';

export type Scheme = 'dark' | 'light';

export interface Call {
  id: number;
  name: string;
  args: Record<string, unknown>;
}

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Keep the scrollbars the host's engine shows: they take room from the layout.
    ignoreDefaultArgs: ['--hide-scrollbars'],
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/** Runs in the page before any of its scripts: the host's bridge, held by the test. */
function installStub() {
  type Pending = { resolve(value: unknown): void; reject(error: unknown): void };
  const calls: Array<{ id: number; name: string; args: unknown }> = [];
  const pending = new Map<number, Pending>();
  const violations: string[] = [];
  const errors: string[] = [];
  // Every hotkeyRecording(active) call, in order.
  const recordings: boolean[] = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(`unhandled rejection: ${String(e.reason)}`));
  const settle = (id: number, ok: boolean, value: unknown) => {
    const call = pending.get(id);
    if (!call) throw new Error(`call ${id} is not pending`);
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  };
  // Tells the test that a call was made, so that it waits for calls without polling.
  const called = (window as unknown as { __varnelCalled?: () => void }).__varnelCalled;
  (window as unknown as { varnel: unknown }).varnel = {
    invoke(name: string, args: unknown) {
      const id = calls.length;
      calls.push({ id, name, args: JSON.parse(JSON.stringify(args)) });
      called?.();
      return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
    },
    hotkeyRecording(active: boolean) {
      recordings.push(active);
    },
  };
  (window as unknown as { __stub: unknown }).__stub = {
    calls,
    recordings,
    violations,
    errors,
    settle,
    pending: () => [...pending.keys()],
  };
}

export interface PageOptions {
  width?: number;
  height?: number;
  scheme?: Scheme;
  path?: string;
  /** Installs Playwright's fake clock before the page loads; time runs until a test pauses it. */
  clock?: boolean;
}

const MODIFIERS = ['Alt', 'Control', 'Meta', 'Shift'];

/** A browser tab with the stub installed in every document it loads. */
interface Tab {
  context: BrowserContext;
  page: Page;
}

/** Where each tab's signal of a call goes: the page under test that the tab shows now. */
const listeners = new WeakMap<Page, () => void>();

async function newTab(browser: Browser, options: PageOptions): Promise<Tab> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 900, height: options.height ?? 650 },
    colorScheme: options.scheme ?? 'dark',
  });
  await context.exposeBinding('__varnelCalled', ({ page }) => listeners.get(page)?.());
  await context.addInitScript(installStub);
  if (options.clock) await context.clock.install();
  return { context, page: await context.newPage() };
}

export class PageUnderTest {
  /** What the page wrote to the developer console with console.error, as the console shows it. */
  readonly consoleErrors: string[] = [];
  private readonly onConsole = (message: ConsoleMessage) => {
    if (message.type() === 'error') this.consoleErrors.push(message.text());
  };
  /** Counts the page's calls; a waiter wakes when it moves. */
  private callCount = 0;
  private wake: (() => void) | undefined;
  private closed = false;

  private constructor(
    readonly context: BrowserContext,
    readonly page: Page,
    private readonly release: () => Promise<void>,
  ) {
    page.on('console', this.onConsole);
    listeners.set(page, () => {
      this.callCount++;
      this.wake?.();
    });
  }

  /**
   * Loads the page in `tab`, or in a new tab when none is given. A tab that showed an earlier
   * page is brought back to a fresh state first: keys up, the pointer outside the window (the
   * element under it would otherwise stay hovered in the new document), its size and scheme.
   */
  static async open(
    browser: Browser,
    baseUrl: string,
    options: PageOptions = {},
    tab?: { tab: Tab; used: boolean; release(): void },
  ): Promise<PageUnderTest> {
    let ui: PageUnderTest;
    if (tab) {
      const { page } = tab.tab;
      if (tab.used) {
        await Promise.all(MODIFIERS.map((key) => page.keyboard.up(key)));
        await page.mouse.move(-1, -1);
        await page.setViewportSize({ width: options.width ?? 900, height: options.height ?? 650 });
        await page.emulateMedia({ colorScheme: options.scheme ?? 'dark', media: null, reducedMotion: null, forcedColors: null });
      }
      ui = new PageUnderTest(tab.tab.context, page, async () => tab.release());
    } else {
      const fresh = await newTab(browser, options);
      ui = new PageUnderTest(fresh.context, fresh.page, () => fresh.context.close());
    }
    await ui.page.goto(baseUrl + (options.path ?? '/'));
    // The document has loaded; wait for the shell (or the gallery) to be drawn.
    await ui.page.locator('.app').waitFor();
    return ui;
  }

  async close(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    this.page.off('console', this.onConsole);
    listeners.delete(this.page);
    await this.release();
  }

  calls(): Promise<Call[]> {
    return this.page.evaluate(() => (window as unknown as { __stub: { calls: Call[] } }).__stub.calls);
  }

  /** The page's hotkeyRecording(active) calls so far, in order. */
  recordings(): Promise<boolean[]> {
    return this.page.evaluate(() => (window as unknown as { __stub: { recordings: boolean[] } }).__stub.recordings);
  }

  /** The calls of one command so far, in order. */
  async callsOf(name: string): Promise<Call[]> {
    return (await this.calls()).filter((c) => c.name === name);
  }

  /**
   * Waits until the `nth` call (0-based) of command `name` has been made and returns it.
   * Woken by the stub's signal of each call rather than by the page's timers, which a test
   * may have paused.
   */
  async waitForCall(name: string, nth = 0): Promise<Call> {
    const deadline = Date.now() + 60_000;
    for (;;) {
      // Taken before the look, so that a call made while it runs is not missed.
      const seen = this.callCount;
      const call = (await this.callsOf(name))[nth];
      if (call) return call;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no call ${nth} of ${name}; calls: ${JSON.stringify(await this.calls())}`);
      if (this.callCount === seen) await this.nextCall(left);
    }
  }

  /** Resolves at the page's next call, or after `ms` at the latest. */
  private nextCall(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        if (this.wake === done) this.wake = undefined;
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.wake = done;
    });
  }

  resolve(call: Call, value: unknown): Promise<void> {
    return this.settle(call, true, value);
  }

  /** Rejects the way the host does: with the plain error value given (normally a string). */
  reject(call: Call, error: unknown): Promise<void> {
    return this.settle(call, false, error);
  }

  private async settle(call: Call, ok: boolean, value: unknown): Promise<void> {
    await this.page.evaluate(
      ([id, success, answer]) =>
        (window as unknown as { __stub: { settle(i: number, o: boolean, v: unknown): void } }).__stub.settle(
          id as number,
          success as boolean,
          answer,
        ),
      [call.id, ok, value] as const,
    );
  }

  /** Policy violations and script errors seen so far; a sound page has none. */
  problems(): Promise<{ violations: string[]; errors: string[] }> {
    return this.page.evaluate(() => {
      const stub = (window as unknown as { __stub: { violations: string[]; errors: string[] } }).__stub;
      return { violations: [...stub.violations], errors: [...stub.errors] };
    });
  }

  async screenshot(name: string): Promise<void> {
    mkdirSync(SHOTS_DIR, { recursive: true });
    await this.page.screenshot({ path: join(SHOTS_DIR, `${name}.png`), animations: 'disabled' });
  }
}

export function fixture<T>(name: string): T {
  return JSON.parse(readFileSync(join(FIXTURES_DIR, name), 'utf8')) as T;
}

/** One server and one browser for a test file. The server also offers /gallery.html: static
 *  markup of the other views' controls, linked to the built style sheet.
 *
 *  Pages share one tab, loaded afresh for each: a new tab starts a renderer process, which on
 *  a small machine takes a good part of a short test. A page with a fake clock gets a tab of
 *  its own, since the clock stays installed in a tab; so does a page opened while another is
 *  still open. */
export async function startSuite() {
  const sheet = readdirSync(join(DIST_DIR, 'assets')).find((f) => f.endsWith('.css'));
  const gallery = readFileSync(join(FIXTURES_DIR, 'gallery.html'), 'utf8').replace('STYLESHEET', `/assets/${sheet}`);
  const server = await startPageServer(DIST_DIR, { '/gallery.html': gallery });
  const browser = await launchBrowser();
  let shared: Tab | undefined;
  let sharedInUse = false;
  return {
    server,
    browser,
    async open(options: PageOptions = {}) {
      if (options.clock || sharedInUse) return PageUnderTest.open(browser, server.url, options);
      const used = shared !== undefined;
      shared ??= await newTab(browser, options);
      sharedInUse = true;
      const release = () => {
        sharedInUse = false;
      };
      try {
        return await PageUnderTest.open(browser, server.url, options, { tab: shared, used, release });
      } catch (error) {
        // A tab left half-loaded is not used again.
        const broken = shared;
        shared = undefined;
        release();
        await broken.context.close().catch(() => undefined);
        throw error;
      }
    },
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}

/**
 * One browser and page server for a test file, with its hooks registered: after each test
 * the page it opened last must have run without a policy violation or a page error, and is
 * closed.
 */
export function pageSuite() {
  let suite: Awaited<ReturnType<typeof startSuite>> | undefined;
  // The pages the running test opened; the last one is checked.
  let opened: PageUnderTest[] = [];
  beforeAll(async () => {
    suite = await startSuite();
  });
  afterAll(async () => {
    await suite?.stop();
  });
  afterEach(async () => {
    const pages = opened;
    opened = [];
    const page = pages.at(-1);
    if (!page) return;
    try {
      expect(await page.problems()).toEqual({ violations: [], errors: [] });
    } finally {
      for (const p of pages) await p.close();
    }
  });
  const started = () => {
    if (!suite) throw new Error('the page suite has not started');
    return suite;
  };
  return {
    async open(options?: PageOptions) {
      const page = await started().open(options);
      opened.push(page);
      return page;
    },
    get server() {
      return started().server;
    },
  };
}
