import { defineConfig } from 'vitest/config';

// The production build in Debian's Chromium. Files run one after another in one process:
// each starts its own browser, and ctest already runs the files side by side.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    // Several runs may share node_modules at once; keep them from sharing a results cache.
    cache: false,
    fileParallelism: false,
    // Generous limits: they catch a hang, not slowness, on a busy two-core machine.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // Polls are cheap reads of the page; a short interval keeps each wait close to its event.
    expect: { poll: { timeout: 20_000, interval: 10 } },
  },
});
