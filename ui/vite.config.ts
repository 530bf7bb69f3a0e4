import { defineConfig } from 'vite';

// The page runs in Qt WebEngine 6.4, whose engine is Chromium 102: syntax and CSS are
// lowered to that, and everything ships as one document, one script and one style sheet
// (the host embeds exactly what lands in the output folder).
export default defineConfig({
  base: '/',
  esbuild: { jsx: 'automatic' },
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
});
