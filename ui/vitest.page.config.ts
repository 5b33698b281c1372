import { defineConfig } from 'vitest/config';

// Page tests drive Debian's Chromium against the built bundle; one browser per file, files in turn.
// FENK_SCREENSHOTS=1 runs the screenshot script instead.
export default defineConfig({
  test: {
    environment: 'node',
    include: process.env.FENK_SCREENSHOTS
      ? ['tests/page/screenshots.run.ts']
      : ['tests/page/**/*.page.test.ts'],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
