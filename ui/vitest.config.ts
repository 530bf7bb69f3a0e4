import { defineConfig } from 'vitest/config';

// Pure helpers only: plain Node, no DOM.
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  test: {
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    environment: 'node',
    // Several runs may share node_modules at once; keep them from sharing a results cache.
    cache: false,
    // Pure helpers that leave no state behind (the one bridge a test installs is removed after
    // it): worker threads run the files without a fresh process and module graph for each.
    pool: 'threads',
    isolate: false,
  },
});
