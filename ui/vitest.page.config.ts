import { defineConfig } from 'vitest/config';

// Page tests drive Debian's Chromium against the built bundle; one browser per file, files in turn.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/page/**/*.page.test.ts'],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
