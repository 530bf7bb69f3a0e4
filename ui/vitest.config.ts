import { defineConfig } from 'vitest/config';

// Pure helpers only: plain Node, no DOM.
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  test: {
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    environment: 'node',
    // Several runs may share node_modules at once; keep them from sharing a results cache.
    cache: false,
  },
});
